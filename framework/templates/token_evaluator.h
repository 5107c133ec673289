// CTokenEvaluator: what a condition needs of the template engine to give its
// operands values.
//
// The engine (the page template object) implements it: EvaluateToken gives
// the value of a token ("$name" resolved by the engine's name rules, any
// other token read as a literal), ResolveObject finds the object a path
// names, and GetResult is the engine's shared result value, in which
// object references and sums are built. Results are references to values the
// engine keeps; they are valid until its next resolution.
#ifndef FRAMEWORK_TEMPLATES_TOKEN_EVALUATOR_H_
#define FRAMEWORK_TEMPLATES_TOKEN_EVALUATOR_H_

#include <string>

class CScriptObject;
class CValue;

class CTokenEvaluator {
 public:
  virtual ~CTokenEvaluator() = default;

  virtual const CValue& EvaluateToken(const std::string& token) = 0;
  // The object named by a path without its "$" ("Command.Calendar"), or null.
  virtual CScriptObject* ResolveObject(const char* path) = 0;
  virtual CValue& GetResult() = 0;
};

#endif  // FRAMEWORK_TEMPLATES_TOKEN_EVALUATOR_H_
