// The leaves of a parsed page template: literal text and "$" references.
//
// A template is parsed once into a tree of nodes (see CTemplateBlock); each
// node is owned by the block that holds it. CTemplateNode holds a piece of
// literal text exactly as it is written to the page. CVariableNode holds the
// name of a reference (without its "$"), whose value is written in its place.
#ifndef FRAMEWORK_TEMPLATE_NODE_H_
#define FRAMEWORK_TEMPLATE_NODE_H_

#include <string>

class CTemplateNode {
 public:
  explicit CTemplateNode(std::string text = std::string()) : text_(std::move(text)) {}
  CTemplateNode(const CTemplateNode&) = delete;
  CTemplateNode& operator=(const CTemplateNode&) = delete;
  virtual ~CTemplateNode();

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
};

#endif  // FRAMEWORK_TEMPLATE_NODE_H_
