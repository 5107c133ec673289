// The leaves of a parsed page template: literal text and "$" references.
//
// A template is parsed once into a tree of nodes (see CTemplateBlock); each
// node is owned by the block that holds it. CTemplateNode holds a piece of
// literal text exactly as it is written to the page. CVariableNode holds the
// name of a reference (without its "$"), whose value is written in its place.
//
// Run carries a node out on the page template it belongs to and answers a
// run result: 0 go on, 1 "exit", 2 "continue", 3 "break". A list of nodes
// runs in order and stops at the first result that is not 0, which it
// passes up. A loop ends on 1 and on 3 and answers 0: "break" names what
// an "exit" inside a loop already did.
#ifndef FRAMEWORK_TEMPLATES_TEMPLATE_NODE_H_
#define FRAMEWORK_TEMPLATES_TEMPLATE_NODE_H_

#include <cstdint>
#include <string>

#include "store/base/small_blocks.h"

class CTemplate;

enum RunResult : int32_t {
  kRunGoOn = 0,
  kRunExit = 1,
  kRunContinue = 2,
  kRunBreak = 3,
};

// Whether a loop body's result ends the loop.
inline bool EndsLoop(int32_t result) { return result == kRunExit || result == kRunBreak; }

class CTemplateNode {
 public:
  // A page's tree is made afresh by every request, node by node: its nodes
  // come from the small blocks, as the store's records do.
  STORE_SMALL_BLOCK_ALLOCATED

  explicit CTemplateNode(std::string text = std::string()) : text_(std::move(text)) {}
  CTemplateNode(const CTemplateNode&) = delete;
  CTemplateNode& operator=(const CTemplateNode&) = delete;
  virtual ~CTemplateNode();

  // Writes the text unchanged.
  virtual int32_t Run(CTemplate& page);

  // The literal text; the reference name of a CVariableNode; the file name
  // of an include node; empty for statements and blocks.
  const std::string& GetText() const { return text_; }

 protected:
  std::string text_;
};

class CVariableNode : public CTemplateNode {
 public:
  explicit CVariableNode(std::string name) : CTemplateNode(std::move(name)) {}
  ~CVariableNode() override;

  // Writes the value of the name: a name that begins with "_" writes the
  // value of the rest unescaped (markup the system made); any other name
  // through the output mode (HTML-escaped unless CSV or file mode is on).
  int32_t Run(CTemplate& page) override;
};

#endif  // FRAMEWORK_TEMPLATES_TEMPLATE_NODE_H_
