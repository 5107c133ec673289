/*
 * Finds a repeat pattern's index by scanning one of two parallel tables from the front; both
 * public lookups share that scan and differ only in the table.
 */
#include "modules/schedule/base/repeat_type.h"

#include "store/objects/script_object.h"

const char* const kRepeatTypeNames[kRepeatTypeCount] = {
    "day", "week", "twoweek", "1stweek", "2ndweek", "3rdweek", "4thweek", "lastweek", "month",
    "weekday"};

// Each code sits at the index of its name above: "t" at 2 pairs with "twoweek", so reordering one
// table alone mismatches them.
const char* const kRepeatTypeCodes[kRepeatTypeCount] = {"d", "w", "t", "1", "2",
                                                        "3", "4", "l", "m", "n"};

namespace {

int32_t IndexIn(const char* const (&table)[kRepeatTypeCount], const char* text) {
  if (!text) return -1;
  for (int32_t i = 0; i < kRepeatTypeCount; ++i) {
    if (NameEquals(table[i], text)) return i;
  }
  return -1;
}

}  // namespace

int32_t RepeatTypeFromName(const char* text) { return IndexIn(kRepeatTypeNames, text); }

int32_t RepeatTypeFromCode(const char* text) { return IndexIn(kRepeatTypeCodes, text); }
