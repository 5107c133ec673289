// CStatement: a statement line of a template ("'" followed by tokens) that
// opens no block.
//
// The constructor checks the line against the statement rules and throws the
// integer error 301 for a line it does not recognise or whose required
// tokens are missing; tokens after the required ones stay for the run. The
// statement owns its token list. The kind selects what the line does when
// it runs; the same kind field holds the block kind of CTemplateBlock.
//
// Running a statement: assignments and calls ("'$x = ...", "'$obj.Method
// args"), "set" (object variables), "init", "inc", "toggle", "call",
// "options", "view", "exit" (result 1), "continue" (result 2) and "break"
// (result 3, which ends the innermost loop). A method
// call tries the built-in list operations of collections, maps and records
// first (InvokeMethod) and otherwise calls the object's Invoke with the
// evaluated arguments.
#ifndef FRAMEWORK_TEMPLATES_STATEMENT_H_
#define FRAMEWORK_TEMPLATES_STATEMENT_H_

#include <cstdint>
#include <memory>
#include <string>

#include "framework/templates/template_node.h"
#include "framework/templates/token_list.h"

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
  kStatementBreak = 11,     // ends the innermost loop; elsewhere ends what "exit" ends
};

class CScriptObject;
class CSubStatement;
class CValue;

class CStatement : public CTemplateNode {
 public:
  // A statement line; throws 301 when the statement rules refuse it.
  explicit CStatement(std::unique_ptr<CTokenList> tokens);
  ~CStatement() override;

  int32_t GetKind() const { return kind_; }
  const CTokenList& GetTokens() const { return *tokens_; }

  int32_t Run(CTemplate& page) override;

  // The value of an argument token: "$name" resolved (an object reference
  // when the name gives no value but an object); a token without "$" read
  // as a literal; any other token a text whose "$" names are replaced by
  // their values' texts.
  static void EvaluateArgument(CTemplate& page, const std::string& token, CValue& out);
  // "$a.b.c" as the object "a.b" and the member "c"; null (and no member)
  // when the token has no "." past its first byte or ends in one.
  static CScriptObject* SplitObjectMember(CTemplate& page, const std::string& token,
                                          std::string* member);

  // A method of an object ("$obj.Name args") or a sub ("$name args") called
  // with the tokens from `first_argument` on; the method's result, else
  // CValue::Null.
  const CValue& CallNamed(CTemplate& page, const std::string& name, int32_t first_argument);
  // The built-in list operations, else the object's Invoke.
  const CValue& InvokeMethod(CTemplate& page, CScriptObject* object, const std::string& name,
                             int32_t first_argument);
  // Binds the arguments from `first_argument` on to the sub's parameters
  // and runs its body; "exit" inside the sub ends only the sub.
  void CallSub(CTemplate& page, CSubStatement& sub, int32_t first_argument);

 protected:
  // For blocks: the kind is decided by the subclass.
  CStatement(std::unique_ptr<CTokenList> tokens, int32_t kind);

  std::unique_ptr<CTokenList> tokens_;
  int32_t kind_;

 private:
  void RunReference(CTemplate& page);
  void RunSet(CTemplate& page);
  void RunInit(CTemplate& page);
  void RunInc(CTemplate& page);
  void RunToggle(CTemplate& page);
  void RunCall(CTemplate& page);
  void RunOptions(CTemplate& page);
  void RunView(CTemplate& page);
  // The two forms of "options".
  void RunOptionList(CTemplate& page);
  void RunOptionRange(CTemplate& page);
  // The integer of EvaluateToken of token n.
  int32_t IntOfToken(CTemplate& page, int32_t n);
  // The built-in operation of a method call; false when none applies.
  bool InvokeBuiltin(CTemplate& page, CScriptObject* object, const std::string& name,
                     int32_t first_argument, const CValue** result);
  const CValue& InvokeGeneric(CTemplate& page, CScriptObject* object, const std::string& name,
                              int32_t first_argument);
};

#endif  // FRAMEWORK_TEMPLATES_STATEMENT_H_
