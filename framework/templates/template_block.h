// CTemplateBlock: a node that holds other nodes: the root of a template
// file, and every block a statement line opens ("for", "if", "select", "sub")
// with the branches that follow it ("elif", "else", "case", "default").
//
// ParseLines reads lines from a CTemplateReader into the block until the
// end of the file (result 0) or a line that IsEndLine accepts as this
// block's end (result 1); nested blocks parse their own lines. Line kinds:
// "''" starts a comment; "'" a statement line; in a page file (include flag
// 1) "<!--#include file=\"name\"" and "<!--#include files=\"prefix\"" are
// include lines; everything else is text, in which "$" references and
// catalog texts are found. A syntax error throws the integer error 301 at
// once; the reader's line number then names the line.
//
// An "if" block holds its "elif" chain through its else branch: each "elif"
// is an if-block in the else branch of the block before it, and the one
// "endif" closes the whole chain. A "select" keeps its "case" blocks in the
// case list and its "default" block in the else branch. End of file inside
// an open block ends every open block, as if its end line had come.
//
// A block owns its nodes, its else branch, its cases and its condition. A
// "sub" block is owned by the template's list of subs, not by the block
// whose lines hold it.
#ifndef FRAMEWORK_TEMPLATES_TEMPLATE_BLOCK_H_
#define FRAMEWORK_TEMPLATES_TEMPLATE_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/templates/condition.h"
#include "framework/templates/statement.h"
#include "store/base/owning_ptr_list.h"

class CCatalogTexts;
class CScriptObject;
class CTemplate;
class CTemplateReader;

enum BlockKind : int32_t {
  kBlockList = 0,     // the root of a page or of an included file
  kBlockForTo = 2,    // 'for $i = A to B
  kBlockForEach = 3,  // 'for each $x in $c [filter]
  kBlockIf = 4,       // 'if and each 'elif
  kBlockElse = 5,
  kBlockSelect = 6,
  kBlockCase = 7,
  kBlockDefault = 8,
  kBlockSub = 9,
};

class CTemplateBlock : public CStatement {
 public:
  // A root block (kind 0) without tokens.
  CTemplateBlock();
  // A block head line ("for", "if", "select"); throws 301 when the head
  // rules refuse it or its condition is malformed.
  explicit CTemplateBlock(std::unique_ptr<CTokenList> tokens);
  // A block of the given kind made from its line: "if"/"elif" (4), "select"
  // (6) and "case" (7) parse the condition after the keyword.
  CTemplateBlock(std::unique_ptr<CTokenList> tokens, int32_t kind);
  ~CTemplateBlock() override;

  // Result 0 at the end of the file, 1 when an end line closed the block.
  // The include flag (1 page file, 0 included file) says whether include
  // lines are honoured; it is passed to every nested block.
  virtual int32_t ParseLines(CTemplateReader& reader, int32_t include);
  // 1 when the statement line ends this block; for an "if" or a "select" it
  // has then also parsed the branches that follow, taking the line's tokens
  // when a branch is made from them. 0 for an ordinary statement.
  virtual int32_t IsEndLine(std::unique_ptr<CTokenList>& tokens, CTemplateReader& reader,
                            int32_t include);

  // Runs the block by its kind: a list of nodes, a branch of an "if" or a
  // "select", a counting loop or a "for each" loop; a sub definition does
  // nothing. Loops answer 0 (an "exit" in the body ends the loop only).
  int32_t Run(CTemplate& page) override;
  // Runs the node list in order up to the first result that is not 0.
  int32_t RunNodes(CTemplate& page);

  // Appends a text node. A piece that reaches the end of its line and ends
  // in two backslashes and the line end loses them, so the line joins the
  // next without a break.
  void AddText(const char* text, size_t length, bool reaches_line_end);
  // Deletes the nodes, branches, cases and condition.
  void RemoveAll();

  const COwningPtrList<CTemplateNode>& GetNodes() const { return nodes_; }
  const CTemplateBlock* GetElse() const { return else_.get(); }
  const CCondition* GetCondition() const { return condition_.get(); }
  const COwningPtrList<CTemplateBlock>& GetCases() const { return cases_; }

 private:
  void ParseCondition();
  int32_t RunIf(CTemplate& page);
  int32_t RunSelect(CTemplate& page);
  int32_t RunForTo(CTemplate& page);
  int32_t RunForEach(CTemplate& page);
  // "for each" over the request parameters named `collection`.
  void RunForEachParameter(CTemplate& page, const char* variable, const char* collection);
  void RunForEachValue(CTemplate& page, const char* variable, CScriptObject* source);
  void RunForEachObject(CTemplate& page, const char* variable, CScriptObject* source);
  // Parses a statement line that no end line claimed; false at the end of
  // the file inside a block it opened.
  bool ParseStatementLine(std::unique_ptr<CTokenList> tokens, CTemplateReader& reader,
                          int32_t include);
  // Adds the include nodes of an include line; false when it is none.
  bool ParseIncludeLine(const std::string& line, CTemplate& owner);
  void ParseTextLine(std::string& line, CCatalogTexts& catalog);
  // The branches of a "select" from its first "case", "default" or
  // "endselect" line on.
  void ParseBranches(std::unique_ptr<CTokenList> line, CTemplateReader& reader, int32_t include);

  COwningPtrList<CTemplateNode> nodes_;
  std::unique_ptr<CTemplateBlock> else_;
  std::unique_ptr<CCondition> condition_;
  COwningPtrList<CTemplateBlock> cases_;
};

#endif  // FRAMEWORK_TEMPLATES_TEMPLATE_BLOCK_H_
