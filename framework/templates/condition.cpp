/*
 * Parses the tokens of a condition by recursive descent, one CCondition for the top level and one
 * for each parenthesis, and evaluates the resulting tree through virtual calls. All nested Parse
 * calls advance one shared position, so an outer node resumes right after the inner ")". Operand
 * values come from the engine as references that may lie in its single result slot, so a value
 * must be used or copied before the next operand is evaluated.
 */
#include "framework/templates/condition.h"

#include "framework/templates/keyword_table.h"
#include "framework/templates/token_list.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

const KeywordEntry ConditionOperators[] = {
    {"!", kConditionNot, true},           {"=", kConditionEqual, true},
    {"==", kConditionEqual, true},        {"!=", kConditionNotEqual, true},
    {"<", kConditionLess, true},          {"<=", kConditionLessEqual, true},
    {">", kConditionGreater, true},       {">=", kConditionGreaterEqual, true},
    {"and", kConditionAnd, false},        {"or", kConditionOr, false},
    {"+", kConditionPlus, true},          {"-", kConditionMinus, true},
    {"(", kConditionOpen, true},          {")", kConditionClose, true},
    {nullptr, kConditionOperand, true},
};

int32_t LookupConditionCode(const std::string& token) {
  // Every operator is one to three bytes long; the operands, most of them
  // "$" references, are mostly longer.
  if (token.size() > 3) return kConditionOperand;
  // The default code makes any text outside the table an operand; the code in the null entry is
  // not read.
  return LookupKeyword(ConditionOperators, token.c_str(), kConditionOperand, -1);
}

namespace {

[[noreturn]] void Malformed() { throw kErrorTemplate; }

// Relies on the six comparison codes being contiguous, 1 to 6.
bool IsComparison(int32_t code) { return code >= kConditionEqual && code <= kConditionGreaterEqual; }

// Whether a value counts as true in a test.
bool IsTrue(const CValue& value) {
  switch (value.GetType()) {
    case CValue::kInt:
    case CValue::kTimeStamp:
      return value.AsInt() != 0;
    case CValue::kDouble:
      return value.AsDouble() != 0.0;
    case CValue::kDate:
      return value.AsDate().IsValid();
    case CValue::kTime:
      return value.AsTime().IsValid();
    case CValue::kDateTime:
      return value.AsDateTime().IsValid();
    case CValue::kUString:
      // Only emptiness counts for wide text, so the text "0" is true.
      return !value.IsEmpty();
    case CValue::kObjectRef:
      return true;
    default:  // null and narrow text
      return false;
  }
}

}  // namespace

CConditionOperand::~CConditionOperand() = default;

const CValue& CConditionOperand::GetValue(CTokenEvaluator& engine) const {
  const CValue& value = engine.EvaluateToken(*token_);
  if (value.GetType() != CValue::kNull) return value;
  // For an empty token, c_str() + 1 below would point past the terminator.
  if (token_->empty()) return CValue::Null;
  CScriptObject* object = engine.ResolveObject(token_->c_str() + 1);
  if (object == nullptr) return CValue::Null;
  // The reference is written to the engine's shared slot and holds only until that slot is next
  // set.
  CValue& result = engine.GetResult();
  result.SetObjectRef(object);
  return result;
}

int32_t CConditionOperand::Evaluate(CTokenEvaluator& engine) const {
  bool truth = IsTrue(GetValue(engine));
  return (mode_ == kModeNegated ? !truth : truth) ? 1 : 0;
}

int32_t CConditionOperand::EvaluateInt(CTokenEvaluator& engine) const {
  const CValue& value = GetValue(engine);
  int32_t n = value.GetType() == CValue::kInt ? value.AsInt() : 0;
  // Sums wrap as 32-bit integers do, never with undefined behaviour.
  return mode_ == kModeSubtracted ? static_cast<int32_t>(0u - static_cast<uint32_t>(n)) : n;
}

CCondition::~CCondition() = default;

// Alternates between expecting an operand and an operator. The first operator fixes code_, and
// later ones must agree with it. For "$a - ($b + 1)" the outer node becomes a sum, "-" sets the
// mode of the next child to subtracted, and "(" hands that mode to a nested node which reads "$b +
// 1" and its ")".
void CCondition::Parse(const CTokenList& tokens, int32_t* position) {
  enum class Expect { kOperand, kOperator, kClose };
  if (*position >= tokens.GetCount()) Malformed();
  Expect expect = Expect::kOperand;
  int32_t next_mode = kModePlain;
  int32_t last_mode = kModePlain;
  // Set by a comparison, "+" or "-" and not reset, so "!" is refused for the rest of the node;
  // "and" and "or" leave it clear.
  bool not_allowed = false;
  while (*position < tokens.GetCount()) {
    const std::string& token = tokens.GetToken(*position);
    int32_t code = LookupConditionCode(token);
    ++*position;
    if (expect == Expect::kClose) {
      if (code != kConditionClose) Malformed();
      return;
    }
    if (expect == Expect::kOperand) {
      if (code == kConditionNot) {
        if (not_allowed) Malformed();
        next_mode = next_mode == kModeNegated ? kModePlain : kModeNegated;
        continue;
      }
      if (code == kConditionOperand) {
        children_.push_back(std::make_unique<CConditionOperand>(&token, next_mode));
      } else if (code == kConditionOpen) {
        // The inner node carries the pending mode itself: in "! ($a = 1)" the negation belongs to
        // the parenthesis, not to $a.
        auto child = std::make_unique<CCondition>(next_mode, 1);
        CCondition* inner = child.get();
        children_.push_back(std::move(child));
        inner->Parse(tokens, position);
      } else {
        Malformed();
      }
      last_mode = next_mode;
      next_mode = kModePlain;
      expect = Expect::kOperator;
      // code_ is still unset after the first operand, so this holds only after the second one.
      if (code_ == kConditionEqual || code_ == kConditionNotEqual) {
        // An equality is complete with its second operand.
        if (parenthesised_ != 0) {
          expect = Expect::kClose;
        } else if (*position < tokens.GetCount()) {
          Malformed();
        }
      }
      continue;
    }
    // Expecting an operator.
    if (IsComparison(code)) {
      // A comparison must be the node's first operator, and its left side may not be negated: "!
      // $a = 1" is refused, "! ($a = 1)" is accepted.
      if (code_ != kConditionNone || last_mode == kModeNegated) Malformed();
      code_ = code;
      not_allowed = true;
    } else if (code == kConditionAnd || code == kConditionOr) {
      if (code_ != kConditionNone && code_ != code) Malformed();
      code_ = code;
    } else if (code == kConditionPlus || code == kConditionMinus) {
      if (code_ != kConditionNone && code_ != kConditionSum) Malformed();
      if (last_mode == kModeNegated) Malformed();
      code_ = kConditionSum;
      next_mode = code == kConditionPlus ? kModePlain : kModeSubtracted;
      not_allowed = true;
    } else if (code == kConditionClose && parenthesised_ != 0) {
      return;
    } else {
      Malformed();
    }
    expect = Expect::kOperand;
  }
  // A trailing operator leaves an operand expected, and a parenthesised node that gets here has
  // run out of tokens before its ")".
  if (expect != Expect::kOperator || parenthesised_ != 0) Malformed();
}

int32_t CCondition::EvaluateComparison(CTokenEvaluator& engine) const {
  if (children_.size() < 2) return 0;
  // Copies: both values may live in the engine's shared result.
  CValue left(children_[0]->GetValue(engine));
  CValue right(children_[1]->GetValue(engine));
  // Equality uses the result of Compare alone, so values of different types can still be told
  // unequal. The ordering operators need equal types: with the text "5" in $five, both "$five <
  // 10" and "$five > 10" are false.
  int compare = left.Compare(right);
  switch (code_) {
    case kConditionEqual:
      return compare == 0;
    case kConditionNotEqual:
      return compare != 0;
    default:
      break;
  }
  if (left.GetType() != right.GetType()) return 0;
  switch (code_) {
    case kConditionLess:
      return compare < 0;
    case kConditionLessEqual:
      return compare <= 0;
    case kConditionGreater:
      return compare > 0;
    default:
      return compare >= 0;
  }
}

int32_t CCondition::Evaluate(CTokenEvaluator& engine) const {
  int32_t truth = 0;
  // A single child applies its own negation first; this node's mode is applied once, at the end.
  if (code_ == kConditionNone) {
    truth = children_.empty() ? 0 : children_[0]->Evaluate(engine);
  } else if (code_ == kConditionAnd) {
    truth = 1;
    for (const auto& child : children_) {
      if (child->Evaluate(engine) == 0) {
        truth = 0;
        break;
      }
    }
  } else if (code_ == kConditionOr) {
    for (const auto& child : children_) {
      if (child->Evaluate(engine) != 0) {
        truth = 1;
        break;
      }
    }
  } else if (code_ == kConditionSum) {
    truth = EvaluateInt(engine) != 0;
  } else {
    truth = EvaluateComparison(engine);
  }
  return mode_ == kModeNegated ? !truth : truth;
}

int32_t CCondition::EvaluateInt(CTokenEvaluator& engine) const {
  if (code_ != kConditionNone && code_ != kConditionSum) return 0;
  uint32_t sum = 0;
  // Unsigned addition wraps without undefined behaviour. With $a = 5 and $b = 7, "$a - ($b + 1)"
  // adds 5 and the nested node's -8, giving -3.
  for (const auto& child : children_) sum += static_cast<uint32_t>(child->EvaluateInt(engine));
  if (mode_ == kModeSubtracted) sum = 0u - sum;
  return static_cast<int32_t>(sum);
}

const CValue& CCondition::GetValue(CTokenEvaluator& engine) const {
  // The child's value passes through unchanged, whatever the modes: "! $kind" gives the value of
  // $kind, and only Evaluate applies the "!".
  if (code_ == kConditionNone && children_.size() == 1) return children_[0]->GetValue(engine);
  if (code_ == kConditionSum) {
    // Summed before the slot is fetched, since evaluating the operands may write to the same slot.
    int32_t sum = EvaluateInt(engine);
    CValue& result = engine.GetResult();
    result.SetInt(sum);
    return result;
  }
  return Evaluate(engine) != 0 ? CValue::True : CValue::False;
}
