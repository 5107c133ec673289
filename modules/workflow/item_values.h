// Form items and work items: the nine item types, how the request fills an
// item definition, how a definition is copied into a work (taking the
// filer's value from the request) or into another form, how work values
// are checked, how calculated items are computed, and how numbers and date
// pairs are shown and checked.
//
// An item's input is the request parameter named by the decimal item id;
// date inputs are read as the running page resolves names, so composite
// date fields count as well. Errors are thrown as plain int: 10201 an
// unknown type, 10204 a blank name or a required value missing (checked
// mode), 10401 an invalid date where one is needed, 16307 a number input
// that is no number (checked mode), 501 a missing record or sum list.
#ifndef MODULES_WORKFLOW_ITEM_VALUES_H_
#define MODULES_WORKFLOW_ITEM_VALUES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CDate;
class CNameValueList;
class CScriptObject;
class CValue;

enum ItemType : int32_t {
  kItemString = 0,
  kItemText = 1,
  kItemDate = 2,
  kItemBoolean = 3,
  kItemRadio = 4,
  kItemSelect = 5,
  kItemFile = 6,
  kItemNumber = 7,
  kItemCalculation = 8,
};

// The type's code by its name without regard to case; -1 for others.
int32_t GetItemTypeCode(const CValue& type);

// Whether a flag property is set: a non-zero integer, or any other value
// that is not empty.
bool IsFlagSet(const CValue& flag);

// Fills a definition item from the request; `type` (when not empty) is
// stored as its "Type", else the item's own is used.
void SetItemDefinition(CScriptObject* form_items, CScriptObject* item,
                       const CNameValueList& parameters, const CValue& type);
// Copies a definition item into a new item. With a work, the value comes
// from the request (checked when `check`) and "IID" names the definition.
// Answers the type code.
int32_t CopyItemToWork(CScriptObject* item, CScriptObject* definition,
                       const CNameValueList& parameters, CScriptObject* work, bool check);
// Takes the value of every item of the work from the request.
void SetWorkItemValues(CScriptObject* work, bool check, const CNameValueList& parameters);

// Computes the work's calculated items in list order.
void RecalculateWorkItems(CScriptObject* definitions, CScriptObject* work_items);
void CalculateItems(CScriptObject* definitions, CScriptObject* work_items,
                    const std::vector<int32_t>& ids);
void CalculateItem(CScriptObject* work_items, CScriptObject* item, CScriptObject* definition);

// Old item id to new item id, for copied calculations.
using ItemIdMap = std::vector<std::pair<int32_t, int32_t>>;
void RemapCalculationOperands(CScriptObject* item, const ItemIdMap& map);
// The new id of an old one; 0 when the map does not hold it.
int32_t FindMappedId(int32_t old_id, const ItemIdMap& map);

// A number with `decimals` places (below 0: as many as it has), with
// thousands commas when asked; other values in their text form.
void FormatNumberValue(const CValue& value, int32_t decimals, bool commas, std::string& out);

// Copies file `file_id` of work `work_id` into the target's "Files"; its
// stored file is copied at the commit. 501 when the work or file is missing.
CScriptObject* CopyWorkFile(CScriptObject* target, int32_t work_id, int32_t file_id);

// The value a date input of that name has: resolved as the running page
// does, or the request parameter when no page runs.
const CValue& ResolveInputValue(const char* name, const CNameValueList& parameters);
// A date value (type 5) holding a valid date.
bool IsValidDateValue(const CValue& value);

namespace WorkFlow {

void ValueToString(const CValue& value, int32_t decimals, bool commas, std::string& out);
// Each date empty or valid (10402, 10403); the first not after the second
// (10411).
void DateCheck(const CDate& first, const CDate& second);

}  // namespace WorkFlow

#endif  // MODULES_WORKFLOW_ITEM_VALUES_H_
