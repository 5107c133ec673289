// Search conditions: one value of a record tested against a comparison
// value under one of twelve operators. The address search builds them from
// a saved query and tests every card with them; the report search builds
// the same records for its own. The caller fetches the tested value (a
// named property or a numbered field) and hands it to Evaluate, which
// knows nothing of where it came from, changes nothing and throws nothing:
// a value of an unsuitable type is simply no match.
//
// Operator codes: 1 contains, 2 does not contain, 3 equals, 4 does not
// equal (text, date or timestamp), 5 on or after, 6 on or before (date or
// timestamp), 7 greater than, 8 at least, 9 less than, 10 at most
// (numbers), 11 set, 12 not set. Any other code never matches.
//
// Texts are the values' text forms in the locale's encoding: "contains"
// finds the condition's text with ASCII letters folded (other bytes
// compared exactly), "equals" compares whole texts the same way. Dates are
// compared by date (a timestamp converted in the server's zone),
// timestamps by date and time. The numeric operators read wide text that
// holds a decimal number as a double and compare integers as integers
// when both sides are integers, else as doubles (a comparison value that
// is no number counts as 0).
#ifndef MODULES_ADDRESS_SEARCH_CONDITION_H_
#define MODULES_ADDRESS_SEARCH_CONDITION_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "store/objects/u_string.h"
#include "store/objects/value.h"

struct CSearchCondition {
  // The record property tested when the item id is 0.
  CUString item_name;
  // The record's numbered field tested; 0 means the item name is used.
  int32_t item_id = 0;
  int32_t op = 0;
  CValue value;

  // Non-zero when the tested value satisfies the condition: code 11
  // answers the value's integer itself, every other code 0 or 1.
  int32_t Evaluate(const CValue& tested) const;
};

// The conditions of one search, owned: removing them or destroying the
// list destroys them.
class CSearchConditionList {
 public:
  CSearchConditionList() = default;
  virtual ~CSearchConditionList();
  CSearchConditionList(const CSearchConditionList&) = delete;
  CSearchConditionList& operator=(const CSearchConditionList&) = delete;

  // A new blank condition at the end of the list.
  CSearchCondition& Append();
  void RemoveAll() { conditions_.clear(); }

  bool IsEmpty() const { return conditions_.empty(); }
  int32_t GetCount() const { return static_cast<int32_t>(conditions_.size()); }
  const std::vector<std::unique_ptr<CSearchCondition>>& conditions() const { return conditions_; }

 private:
  std::vector<std::unique_ptr<CSearchCondition>> conditions_;
};

#endif  // MODULES_ADDRESS_SEARCH_CONDITION_H_
