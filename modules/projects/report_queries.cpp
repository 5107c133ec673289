/*
 * Turns numbered request parameters into stored search conditions, for saved queries and for the
 * personal search. Both ways meet in WriteReportConditions, which empties the old list and
 * rebuilds it, passing each comparison value through ConditionText first. The commands on saved
 * queries check the user before they touch a query, and adding or modifying one also checks the
 * name before writing.
 */
#include "modules/projects/report_queries.h"

#include <algorithm>
#include <string>

#include "framework/office/record_stamps.h"
#include "modules/address/address_queries.h"
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_store.h"
#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/date.h"
#include "store/values/date_parse.h"

namespace {

// Numbered("IID", 0) gives "IID0", the first parameter of the first condition.
std::string Numbered(const char* name, int32_t i) { return name + std::to_string(i); }

// An integer "IID" is a form item's id and names no property, so it is ruled out before the texts
// are compared.
bool IsItem(const CValue& iid, const char* name) {
  return iid.GetType() != CValue::kInt && NameEquals(iid.AsText(), name);
}

// A date the user typed, valid as a calendar date.
bool ReadDate(const std::string& text, CDate* date) {
  return ParseDate(text, *date) && date->IsValid();
}

// The comparison value as the operator wants it.
CValue ConditionText(const CValue& iid, int32_t op, const CValue& text) {
  CValue stored;
  // Numbers pass as they are, and other values are converted in place: "2.5" becomes the double
  // 2.5, while "abc" is refused.
  if (op >= 7 && op <= 10) {
    stored.Assign(text);
    if (stored.GetType() != CValue::kInt && stored.GetType() != CValue::kDouble &&
        !stored.ConvertToDouble()) {
      throw kErrorReportConditionValue;
    }
    return stored;
  }
  // Dates are stored as dates because text would sort wrongly: "2024/11/10" comes before
  // "2024/11/2" as text.
  if (op >= 3 && op <= 6 && (IsItem(iid, "SetDate") || IsItem(iid, "CTime") ||
                             IsItem(iid, "MTime"))) {
    const std::string typed = text.AsText();
    CDate date;
    // The two stamps try a date with a time first, so that a typed hour is kept. If that fails,
    // the same text gets a second try below as a plain date.
    if (!IsItem(iid, "SetDate")) {
      CDateTime date_time;
      if (ParseDateTime(typed, date_time) && date_time.date.IsValid()) {
        stored.SetTimeStamp(date_time.GetTimeStamp());
        return stored;
      }
    }
    if (!ReadDate(typed, &date)) throw kErrorReportConditionValue;
    stored.SetDate(date);
    return stored;
  }
  // Reached by 1 and 2 on every item, and by 3 to 6 on items other than the three above. A 12 that
  // arrived as an integer is stored as the text "12".
  if (op >= 1 && op <= 6) {
    stored.SetText(text.AsText());
    return stored;
  }
  stored.Assign(text);
  return stored;
}

// Name, conditions and users are written in this order, so a condition value that is refused ends
// the work before the users are stored. The callers have already put the name through
// RequireNonBlank, with null counted as blank.
void WriteQuery(CScriptObject* query, const char* name, int32_t or_flag, int32_t count,
                int32_t limited, const CNameValueList& parameters) {
  query->SetPropertyText("Name", name);
  WriteReportConditions(query, or_flag, count, parameters);
  StoreQueryUsers(query, limited, parameters);
}

}  // namespace

void WriteReportConditions(CScriptObject* target, int32_t or_flag, int32_t count,
                           const CNameValueList& parameters) {
  target->SetPropertyInt("OR", or_flag);
  CScriptObject* list = GetChildObject(target, "Conditions", kInterfaceObjectCollection, "List");
  CObjectCollection* conditions = GetObjectCollection(list);
  conditions->RemoveAll();
  // With 6 parameters a count of 1000 becomes 6, and a count of -1 becomes 0, which leaves the
  // list empty.
  count = std::clamp(count, 0, parameters.GetCount());
  for (int32_t i = 0; i < count; ++i) {
    const CValue iid(parameters.GetValue(Numbered("IID", i).c_str()));
    const CValue expr(parameters.GetValue(Numbered("Expr", i).c_str()));
    // Converted before the condition object is made, so a refused value leaves no half-filled
    // condition in the list.
    const CValue text =
        ConditionText(iid, expr.AsInt(), parameters.GetValue(Numbered("Text", i).c_str()));
    CScriptObject* condition = CreateObjectIn("Object", list);
    if (!conditions->Add(condition)) throw kErrorObjectNotCreated;
    condition->SetProperty("IID", iid);
    condition->SetProperty("Expr", expr);
    condition->SetProperty("Text", text);
  }
}

int32_t AddReportQuery(const char* name, int32_t or_flag, int32_t count, int32_t limited,
                       const CNameValueList& parameters) {
  RequireReportUser();
  RequireNonBlank(name ? name : "");
  CScriptObject* queries = GetReportQueries();
  CScriptObject* query = CreateObjectIn("Object", queries);
  if (!GetObjectCollection(queries)->Add(query)) throw kErrorObjectNotCreated;
  // A new query gets both stamps; a later change renews just the second.
  StampCreated(query);
  StampModified(query);
  WriteQuery(query, name, or_flag, count, limited, parameters);
  return query->GetId();
}

void ModifyReportQuery(int32_t query_id, const char* name, int32_t or_flag, int32_t count,
                       int32_t limited, const CNameValueList& parameters) {
  RequireReportUser();
  CScriptObject* query = GetCollectionMember(GetReportQueries(), query_id, 0);
  // Checked before anything in the query changes, StampModified included, so a refused edit leaves
  // the query as it was.
  CheckEditStamp(query);
  RequireNonBlank(name ? name : "");
  StampModified(query);
  WriteQuery(query, name, or_flag, count, limited, parameters);
}

void DeleteReportQuery(int32_t query_id) {
  RequireReportUser();
  CObjectCollection* queries = GetObjectCollection(GetReportQueries());
  // Ids of zero or below never reach Remove.
  if (queries && query_id > 0) queries->Remove(query_id);
}

// Writes just "OR" and "Conditions": the personal search has no name, users or stamps to keep up.
void SetReportSearchCondition(int32_t or_flag, int32_t count, const CNameValueList& parameters) {
  WriteReportConditions(GetPersonalReportChild("Search", kInterfaceNamedLists, "Object"), or_flag,
                        count, parameters);
}
