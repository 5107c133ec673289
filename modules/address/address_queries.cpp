/*
 * Saves, changes and removes address queries in the list GetAddressQueries answers. Adding and
 * modifying differ only in how they get the query and check the request; both then go through
 * StoreQueryFields, which writes the name, the conditions and the users in that order. Old
 * conditions are dropped before new ones are converted, so an error on one condition ends the call
 * with the earlier ones stored and the users not yet touched.
 */
#include "modules/address/address_queries.h"

#include <algorithm>
#include <string>

#include "framework/office/record_stamps.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_records.h"
#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/date.h"
#include "store/values/date_parse.h"
#include "store/values/value_collection.h"

namespace {

// Numbered("IID", 10) gives "IID10"; the index is written without padding.
std::string Numbered(const char* name, int32_t i) { return name + std::to_string(i); }

// The "Text" of a condition as its code wants it.
CValue ConditionText(const CValue& iid, int32_t code, const CValue& text) {
  CValue stored;
  if (code == 1 || code == 2) {
    stored.SetText(text.AsText());
  } else if (code >= 3 && code <= 6) {
    const std::string item = iid.AsText();
    // Only these two names have their text parsed. Code 3 on "City" with "2020/1/5" keeps that
    // text unchanged.
    if (!NameEquals(item.c_str(), "CTime") && !NameEquals(item.c_str(), "MTime")) {
      stored.SetText(text.AsText());
      return stored;
    }
    const std::string typed = text.AsText();
    CDateTime date_time;
    CDate date;
    // The form with a time is tried first: "2020/1/5 9:30" becomes a timestamp, while "2020/1/5"
    // falls through to the plain date.
    if (ParseDateTime(typed, date_time)) {
      stored.SetTimeStamp(date_time.GetTimeStamp());
    } else if (ParseDate(typed, date)) {
      stored.SetDate(date);
    } else {
      throw kErrorAddressConditionValue;
    }
  } else if (code >= 7 && code <= 10) {
    stored.Assign(text);
    // Values that are already numbers keep their type; others are converted in place, so the text
    // "1.5" ends up as a double.
    if (stored.GetType() != CValue::kInt && stored.GetType() != CValue::kDouble &&
        !stored.ConvertToDouble()) {
      throw kErrorAddressConditionValue;
    }
  } else {
    stored.Assign(text);
  }
  return stored;
}

void StoreConditions(CScriptObject* query, int32_t or_flag, int32_t count,
                     const CNameValueList& fields) {
  query->SetPropertyInt("OR", or_flag);
  CScriptObject* list = GetChildObject(query, "Conditions", kInterfaceObjectCollection, "List");
  CObjectCollection* conditions = GetObjectCollection(list);
  conditions->RemoveAll();
  // A count of -1 becomes 0, and 5000 with 12 entries becomes 12. The bound is loose, since a full
  // condition takes three entries.
  count = std::clamp(count, 0, fields.GetCount());
  for (int32_t i = 0; i < count; ++i) {
    const CValue& iid = fields.GetValue(Numbered("IID", i).c_str());
    const CValue& expr = fields.GetValue(Numbered("Expr", i).c_str());
    // Converted before the condition object is made, so a refused value leaves no half-filled
    // condition in the list.
    const CValue text =
        ConditionText(iid, expr.AsInt(), fields.GetValue(Numbered("Text", i).c_str()));
    CScriptObject* condition = CreateObjectIn("Object", list);
    if (!conditions->Add(condition)) throw kErrorObjectNotCreated;
    condition->SetProperty("IID", iid);
    condition->SetProperty("Expr", expr);
    condition->SetProperty("Text", text);
  }
}

void StoreQueryFields(CScriptObject* query, const char* name, int32_t or_flag, int32_t count,
                      int32_t limited, const CNameValueList& fields) {
  query->SetPropertyText("Name", name);
  StoreConditions(query, or_flag, count, fields);
  StoreQueryUsers(query, limited, fields);
}

}  // namespace

void StoreQueryUsers(CScriptObject* query, int32_t limited, const CNameValueList& fields) {
  CValueCollection* users =
      GetValueCollection(GetChildObject(query, "Users", kInterfaceValueCollection, "Items"));
  if (!users) throw kErrorObjectNotFound;
  // Emptied before `limited` is looked at, so both outcomes start without the former users.
  users->RemoveAll();
  if (limited == 0) {
    query->ResetProperty("Limited");
    return;
  }
  for (const CNameValuePair* pair : fields.pairs()) {
    // "Member" may occur many times, so the pairs are walked instead of looked up by name.
    if (!NameEquals(pair->name.c_str(), "Member") || pair->value.IsEmpty()) continue;
    // Turned into a number first, so that "7" and "07" count as one user in the Contains test.
    const CValue id(pair->value.AsLong());
    if (!users->Contains(id)) users->Add(id);
  }
  query->SetProperty("Limited", CValue::True);
}

int32_t AddAddressQuery(const char* name, int32_t or_flag, int32_t count, int32_t limited,
                        const CNameValueList& fields) {
  // A null name is checked as "" and refused here, so the name is not null when it is stored
  // below.
  RequireNonBlank(name ? name : "");
  CScriptObject* queries = GetAddressQueries();
  CScriptObject* query = CreateObjectIn("Object", queries);
  if (!GetObjectCollection(queries)->Add(query)) throw kErrorObjectNotCreated;
  StampCreated(query);
  StampModified(query);
  StoreQueryFields(query, name, or_flag, count, limited, fields);
  return query->GetId();
}

void ModifyAddressQuery(int32_t query_id, const char* name, int32_t or_flag, int32_t count,
                        int32_t limited, const CNameValueList& fields) {
  CScriptObject* query = GetCollectionMember(GetAddressQueries(), query_id, 0);
  // The lookup and both checks come before the first write, so a refused change leaves the query
  // as it was.
  CheckEditStamp(query);
  RequireNonBlank(name ? name : "");
  StampModified(query);
  StoreQueryFields(query, name, or_flag, count, limited, fields);
}

int32_t DeleteAddressQuery(int32_t query_id) {
  CObjectCollection* queries = GetObjectCollection(GetAddressQueries());
  // Ids of 0 or below answer 0 without asking the list.
  return queries && query_id > 0 ? queries->Remove(query_id) : 0;
}
