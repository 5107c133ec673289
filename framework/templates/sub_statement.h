// CSubStatement: a "sub" block, a named list of nodes that runs only when a
// template line calls it.
//
// Its line is *'sub name $p1 $p2 ...*: token 1 is the name and the tokens
// from 2 on name the parameters. Subs are kept in the template's
// request-wide list of subs in the order their lines were parsed, not in
// the block whose lines hold them.
#ifndef FRAMEWORK_TEMPLATES_SUB_STATEMENT_H_
#define FRAMEWORK_TEMPLATES_SUB_STATEMENT_H_

#include <memory>
#include <string>

#include "framework/templates/template_block.h"

class CSubStatement : public CTemplateBlock {
 public:
  explicit CSubStatement(std::unique_ptr<CTokenList> tokens);
  ~CSubStatement() override;

  const std::string& GetName() const { return name_; }

  // A sub's definition does nothing where it stands; its body runs only
  // when it is called (CStatement::CallSub runs RunNodes).
  int32_t Run(CTemplate& page) override;

 private:
  std::string name_;
};

#endif  // FRAMEWORK_TEMPLATES_SUB_STATEMENT_H_
