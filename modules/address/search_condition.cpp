#include "modules/address/search_condition.h"

#include <string>

#include "store/base/byte_text.h"
#include "store/objects/date_time.h"
#include "store/time/date.h"

namespace {

enum Operator : int32_t {
  kContains = 1,
  kNotContains = 2,
  kEquals = 3,
  kNotEquals = 4,
  kOnOrAfter = 5,
  kOnOrBefore = 6,
  kGreater = 7,
  kAtLeast = 8,
  kLess = 9,
  kAtMost = 10,
  kSet = 11,
  kNotSet = 12,
};

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool TextsEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool IsDateOrTimeStamp(const CValue& value) {
  return value.GetType() == CValue::kDate || value.GetType() == CValue::kTimeStamp;
}

// The order of the tested value against a date or timestamp comparison
// value, through `order`; false when the comparison value is neither or the
// tested value does not fit it.
bool CompareMoment(const CValue& tested, const CValue& comparison, int* order) {
  switch (comparison.GetType()) {
    case CValue::kDate:
      if (!IsDateOrTimeStamp(tested)) return false;
      *order = tested.AsDate().Compare(comparison.AsDate());
      return true;
    case CValue::kTimeStamp:
      if (tested.GetType() != CValue::kTimeStamp) return false;
      *order = tested.AsDateTime().Compare(comparison.AsDateTime());
      return true;
    default:
      return false;
  }
}

bool IsMoment(const CValue& comparison) {
  return comparison.GetType() == CValue::kDate || comparison.GetType() == CValue::kTimeStamp;
}

// Numbers: wide text holding a decimal number counts as a double (a narrow
// text is made wide by the copy first); anything else that is no integer
// or double does not match.
bool CompareNumbers(const CValue& tested, const CValue& comparison, int* order) {
  CValue number;
  number.Assign(tested);
  number.ConvertToDouble();
  if (number.GetType() == CValue::kInt && comparison.GetType() == CValue::kInt) {
    const int32_t a = number.AsInt();
    const int32_t b = comparison.AsInt();
    *order = a < b ? -1 : (a > b ? 1 : 0);
    return true;
  }
  if (number.GetType() != CValue::kInt && number.GetType() != CValue::kDouble) return false;
  const double a = number.AsDouble();
  const double b = comparison.AsDouble();
  *order = a < b ? -1 : (a > b ? 1 : 0);
  return true;
}

}  // namespace

int32_t CSearchCondition::Evaluate(const CValue& tested) const {
  int order = 0;
  switch (op) {
    case kContains:
    case kNotContains: {
      const std::string text = tested.AsText();
      const std::string pattern = value.AsText();
      const bool found =
          pattern.empty() ? text.empty() : FindText(text.c_str(), pattern.c_str(), -1, -1) >= 0;
      return (op == kContains) == found ? 1 : 0;
    }
    case kEquals:
    case kNotEquals: {
      bool equal = false;
      if (IsMoment(value)) {
        // A value of the wrong kind is neither equal nor unequal.
        if (!CompareMoment(tested, value, &order)) return 0;
        equal = order == 0;
      } else {
        equal = TextsEqual(tested.AsText(), value.AsText());
      }
      return (op == kEquals) == equal ? 1 : 0;
    }
    case kOnOrAfter:
      return CompareMoment(tested, value, &order) && order >= 0 ? 1 : 0;
    case kOnOrBefore:
      return CompareMoment(tested, value, &order) && order <= 0 ? 1 : 0;
    case kGreater:
      return CompareNumbers(tested, value, &order) && order > 0 ? 1 : 0;
    case kAtLeast:
      return CompareNumbers(tested, value, &order) && order >= 0 ? 1 : 0;
    case kLess:
      return CompareNumbers(tested, value, &order) && order < 0 ? 1 : 0;
    case kAtMost:
      return CompareNumbers(tested, value, &order) && order <= 0 ? 1 : 0;
    case kSet:
      return tested.AsInt();
    case kNotSet:
      return tested.AsInt() == 0 ? 1 : 0;
    default:
      return 0;
  }
}

CSearchConditionList::~CSearchConditionList() = default;

CSearchCondition& CSearchConditionList::Append() {
  conditions_.push_back(std::make_unique<CSearchCondition>());
  return *conditions_.back();
}
