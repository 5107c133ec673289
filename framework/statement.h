// CStatement: a statement line of a template ("'" followed by tokens) that
// opens no block.
//
// The constructor checks the line against the statement rules and throws the
// integer error 301 for a line it does not recognise or whose required
// tokens are missing; tokens after the required ones stay for the run. The
// statement owns its token list. The kind selects what the line does when
// it runs; the same kind field holds the block kind of CTemplateBlock.
#ifndef FRAMEWORK_STATEMENT_H_
#define FRAMEWORK_STATEMENT_H_

#include <cstdint>
#include <memory>

#include "framework/template_node.h"
#include "framework/token_list.h"

enum StatementKind : int32_t {
  kStatementEmpty = 0,      // a line without tokens; does nothing
  kStatementReference = 1,  // '$x = ... or '$obj.Method args: assignment or call
  kStatementSet = 2,
  kStatementInit = 3,
  kStatementToggle = 4,
  kStatementInc = 5,
  kStatementOptions = 6,
  kStatementView = 7,
  kStatementCall = 8,
  kStatementExit = 9,
  kStatementContinue = 10,
};

class CStatement : public CTemplateNode {
 public:
  // A statement line; throws 301 when the statement rules refuse it.
  explicit CStatement(std::unique_ptr<CTokenList> tokens);
  ~CStatement() override;

  int32_t GetKind() const { return kind_; }
  const CTokenList& GetTokens() const { return *tokens_; }

 protected:
  // For blocks: the kind is decided by the subclass.
  CStatement(std::unique_ptr<CTokenList> tokens, int32_t kind);

  std::unique_ptr<CTokenList> tokens_;
  int32_t kind_;
};

#endif  // FRAMEWORK_STATEMENT_H_
