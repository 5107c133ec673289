// Template conditions: the heads of "if", "elif", "select" and "case" lines,
// and the arithmetic of an assignment that holds a lone "+" or "-".
//
// CCondition::Parse turns a token sequence into a small tree: leaves
// (CConditionOperand) refer to the tokens of the line, inner nodes
// (CCondition) hold one kind of operator each. The language is flat: a
// comparison takes exactly two operands and is the whole of its node, "and"
// and "or" are not mixed in one node, and parentheses combine kinds:
// "$a < $b and $c" is refused, "($a < $b) and $c" accepted. Every malformed
// sequence throws the integer error 301.
//
// A tree is evaluated as a truth (Evaluate), a value (GetValue) or an
// integer sum (EvaluateInt), with the operands' values taken from a
// CTokenEvaluator. Leaves point into the token list they were parsed from,
// which must outlive the tree.
#ifndef FRAMEWORK_TEMPLATES_CONDITION_H_
#define FRAMEWORK_TEMPLATES_CONDITION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/templates/token_evaluator.h"
#include "store/base/small_blocks.h"

class CTokenList;
class CValue;
struct KeywordEntry;

// Codes of the operator table; a token that is none of them is an operand.
enum ConditionCode : int32_t {
  kConditionNone = -1,  // an inner node with one child and no operator
  kConditionNot = 0,
  kConditionEqual = 1,
  kConditionNotEqual = 2,
  kConditionLess = 3,
  kConditionLessEqual = 4,
  kConditionGreater = 5,
  kConditionGreaterEqual = 6,
  kConditionAnd = 7,
  kConditionOr = 8,
  kConditionSum = 9,  // node code only: no token has it
  kConditionPlus = 10,
  kConditionMinus = 11,
  kConditionOpen = 12,
  kConditionClose = 13,
  kConditionOperand = 14,
};

// Modes of a node: plain or negated in a truth, added or subtracted in a sum.
enum ConditionMode : int32_t {
  kModeNegated = 0,
  kModePlain = 1,
  kModeSubtracted = 2,
};

// The operator table, ended by a null entry; "and" and "or" ignore case.
extern const KeywordEntry ConditionOperators[];

// The code of a token in the operator table (kConditionOperand for others).
int32_t LookupConditionCode(const std::string& token);

class CConditionOperand {
 public:
  // Parsed with the page, as its nodes are.
  STORE_SMALL_BLOCK_ALLOCATED

  CConditionOperand(const std::string* token, int32_t mode) : token_(token), mode_(mode) {}
  CConditionOperand(const CConditionOperand&) = delete;
  CConditionOperand& operator=(const CConditionOperand&) = delete;
  virtual ~CConditionOperand();

  // The truth of the value (see the .cpp for the table), inverted for mode 0.
  virtual int32_t Evaluate(CTokenEvaluator& engine) const;
  // The value's integer when it is an integer, else 0; negated for mode 2.
  virtual int32_t EvaluateInt(CTokenEvaluator& engine) const;
  // The token's value; when that is null, a reference to the object the
  // token names (without its first byte); else CValue::Null.
  virtual const CValue& GetValue(CTokenEvaluator& engine) const;

  // The token of a leaf; null for an inner node.
  const std::string* GetToken() const { return token_; }
  int32_t GetMode() const { return mode_; }

 protected:
  const std::string* token_;
  int32_t mode_;
};

class CCondition : public CConditionOperand {
 public:
  // A top-level node (mode 1, not parenthesised), or a node opened by "(".
  explicit CCondition(int32_t mode = kModePlain, int32_t parenthesised = 0)
      : CConditionOperand(nullptr, mode), parenthesised_(parenthesised) {}
  ~CCondition() override;

  // Parses tokens from `*position` to the end of the list, or for a
  // parenthesised node to its ")", and moves the position past them.
  // Throws 301 on a malformed sequence, an empty one included.
  void Parse(const CTokenList& tokens, int32_t* position);

  int32_t Evaluate(CTokenEvaluator& engine) const override;
  int32_t EvaluateInt(CTokenEvaluator& engine) const override;
  const CValue& GetValue(CTokenEvaluator& engine) const override;

  int32_t GetCode() const { return code_; }
  int32_t IsParenthesised() const { return parenthesised_; }
  const std::vector<std::unique_ptr<CConditionOperand>>& GetChildren() const {
    return children_;
  }

 private:
  int32_t EvaluateComparison(CTokenEvaluator& engine) const;

  std::vector<std::unique_ptr<CConditionOperand>> children_;
  int32_t parenthesised_;
  int32_t code_ = kConditionNone;
};

#endif  // FRAMEWORK_TEMPLATES_CONDITION_H_
