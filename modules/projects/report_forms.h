// The report form and who manages it.
//
// The form is the "Report" root's "Form": one "Object" per fixed field
// (by name: the pages use "Partner" and "Time") with "Disable" and
// "Necessary", and "Items", the form items in order. An item is an
// "Object" whose id is the number of the report field holding its value;
// by "Type" it keeps:
//   "String"  "Name", "Default", "Necessary"
//   "Text"    "Name", "Default", "Necessary", "Cols", "Rows" (integers)
//   "Select"  "Name", "Necessary", "Menu" ("Items": one text per choice)
//   "Check"   "Name", "Default"
//   "File"    "Name" (the report field holds the id of a file object)
//
// Managers: with the root's "Authorize" empty everybody manages; set, only
// the user ids of "Managers". The form and the manager list decide what
// every report holds and who manages, so every change here needs a
// logged-in user (10102) who is a manager or the office administrator
// (16701), checked before anything changes. IsReportManager itself
// answers from the stored list alone.
#ifndef MODULES_PROJECTS_REPORT_FORMS_H_
#define MODULES_PROJECTS_REPORT_FORMS_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;

// With `disable`: "Disable" true, "Necessary" null; else "Disable" null
// and "Necessary" true or null. 10204 for a blank name.
void SetReportFixedItem(const char* name, bool disable, bool necessary);
// A new item at the end of the form, from the parameters "Type", "Name"
// and the type's own; answers its id. 10204 without "Name", 16704 for an
// unknown type.
int32_t AddReportFormItem(const CNameValueList& parameters);
// Rewrites the item with its stored type (501 for an unknown id).
void ModifyReportFormItem(int32_t item_id, const CNameValueList& parameters);
// Nothing for an unknown id. Deleting a "File" item deletes the file
// object it names in every report and queues the removal of its stored
// file; the values of other items stay in the reports.
void DeleteReportFormItem(int32_t item_id);
// The item's "Name" and its type's properties, then "Type"; shared by add
// and modify. 10204 and 16704 as AddReportFormItem.
void SetReportFormItemProperties(CScriptObject* item, const char* type,
                                 const CNameValueList& parameters);

// True while "Authorize" is empty, else when "Managers" holds the current
// user's id (false with nobody logged in).
bool IsReportManager();
// 10102 without a user; 16701 unless a manager or the office administrator.
void RequireReportManager();
// Empties "Managers"; `authorize` 0 clears "Authorize", otherwise sets it
// and adds each "Managers" parameter's id once.
void SetReportManagers(int32_t authorize, const CNameValueList& parameters);

#endif  // MODULES_PROJECTS_REPORT_FORMS_H_
