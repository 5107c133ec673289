/*
 * Edits the stored report form and its manager list, and decides who may do so. The public edits
 * pass RequireReportManager before they change anything; SetReportFormItemProperties makes no such
 * check itself, so its callers must. Adding and modifying an item both go through that function,
 * where the type chooses which properties are written. Rewriting a fixed field, an item or the
 * managers compares the edit stamp first and counts the change. Errors are thrown without undoing
 * earlier writes, so a caller must let them end the request.
 */
#include "modules/projects/report_forms.h"

#include <string_view>

#include "framework/groupware/office_administrator.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_store.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

constexpr const char* kItemTypes[] = {"String", "Text", "Select", "Check", "File"};

// The type's own spelling, or null for a type the form does not know.
const char* KnownType(const char* type) {
  for (const char* known : kItemTypes) {
    // The table's entry is returned, not the argument, because SetReportFormItemProperties
    // compares it exactly and stores it as "Type".
    if (NameEquals(type, known)) return known;
  }
  return nullptr;
}

void CopyParameter(CScriptObject* item, const char* name, const CNameValueList& parameters) {
  item->SetProperty(name, parameters.GetValue(name));
}

// Each line of the text that is not empty; a carriage return before the
// line feed is not part of the line.
void SetMenu(CScriptObject* item, const CValue& text) {
  CValueCollection* menu =
      GetValueCollection(GetChildObject(item, "Menu", kInterfaceValueCollection, "Items"));
  if (!menu) throw kErrorObjectNotFound;
  menu->RemoveAll();
  const CUString wide(text.AsUString());
  std::u16string_view rest = wide.text();
  while (!rest.empty()) {
    // Without a further line feed `end` is npos: substr takes all that is left and `rest` becomes
    // empty, which ends the loop. "Won\r\n\r\nLost" gives the pieces "Won\r", "\r" and "Lost",
    // stored as the two choices "Won" and "Lost".
    const size_t end = rest.find(u'\n');
    std::u16string_view line = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    if (line.empty()) continue;
    CValue choice;
    choice.SetUString(CUString::FromUTF16(line));
    menu->Add(choice);
  }
}

CObjectCollection* FormItems() {
  CObjectCollection* items = GetObjectCollection(GetReportFormItems());
  if (!items) throw kErrorObjectNotFound;
  return items;
}

// Deletes the file object a report's field names, queueing its stored
// file's removal.
void DeleteReportFile(CScriptObject* report, int32_t item_id) {
  CRecord* record = AsRecord(report);
  CObjectCollection* files = GetObjectCollection(report->GetObject("Files"));
  if (!record || !files) return;
  const int32_t file_id = record->GetField(item_id).AsInt();
  // With a zero, or an id the list no longer holds, there is nothing to delete, so a repeated call
  // queues nothing.
  if (file_id == 0 || !files->Contains(file_id)) return;
  if (files->Remove(file_id)) GetRoot()->GetFileQueue().QueueRemove("Report", nullptr, file_id, 0);
}

}  // namespace

void SetReportFixedItem(const char* name, bool disable, bool necessary) {
  RequireReportManager();
  RequireNonBlank(name ? name : "");
  CScriptObject* item = GetChildObject(GetReportForm(), name, kInterfaceNamedLists, "Object");
  CheckEditStamp(item);
  CountChange(item);
  // A disabled field cannot be required as well, so `necessary` is ignored here.
  if (disable) {
    item->SetProperty("Disable", CValue::True);
    item->ResetProperty("Necessary");
    return;
  }
  item->ResetProperty("Disable");
  if (necessary) {
    item->SetProperty("Necessary", CValue::True);
  } else {
    item->ResetProperty("Necessary");
  }
}

void SetReportFormItemProperties(CScriptObject* item, const char* type,
                                 const CNameValueList& parameters) {
  const CValue& name = parameters.GetValue("Name");
  if (name.IsEmpty()) throw kErrorBlankText;
  item->SetProperty("Name", name);
  const char* known = KnownType(type ? type : "");
  if (!known) throw kErrorReportItemType;
  const std::string_view kind(known);
  // A "File" item matches no branch and keeps only its name and type.
  if (kind == "String" || kind == "Text") {
    CopyParameter(item, "Default", parameters);
    CopyParameter(item, "Necessary", parameters);
    if (kind == "Text") {
      item->SetPropertyInt("Cols", parameters.GetValue("Cols").AsInt());
      item->SetPropertyInt("Rows", parameters.GetValue("Rows").AsInt());
    }
  } else if (kind == "Select") {
    CopyParameter(item, "Necessary", parameters);
    SetMenu(item, parameters.GetValue("Menu"));
  } else if (kind == "Check") {
    CopyParameter(item, "Default", parameters);
  }
  item->SetPropertyText("Type", known);
}

int32_t AddReportFormItem(const CNameValueList& parameters) {
  RequireReportManager();
  CScriptObject* list = GetReportFormItems();
  CScriptObject* item = CreateObjectIn("Object", list);
  // The item joins the form before its properties are checked, so a missing name or an unknown
  // type throws with the item already in the list.
  if (!FormItems()->Add(item)) throw kErrorObjectNotCreated;
  SetReportFormItemProperties(item, parameters.GetValue("Type").AsText(), parameters);
  return item->GetId();
}

void ModifyReportFormItem(int32_t item_id, const CNameValueList& parameters) {
  RequireReportManager();
  CScriptObject* item = GetCollectionMember(GetReportFormItems(), item_id, 0);
  CheckEditStamp(item);
  // The type stays: the reports' values were made for it.
  const CValue type(item->GetProperty("Type"));
  SetReportFormItemProperties(item, type.AsText(), parameters);
  CountChange(item);
}

void DeleteReportFormItem(int32_t item_id) {
  RequireReportManager();
  CObjectCollection* items = FormItems();
  CScriptObject* item = item_id != 0 ? items->Get(item_id) : nullptr;
  if (!item) return;
  // The reports' files must go before the item: once it is removed, its "Type" can no longer tell
  // that its fields named files.
  if (NameEquals(item->GetProperty("Type").AsText(), "File")) {
    for (CScriptObject* report : CollectMembers(GetObjectCollection(GetReportSet()))) {
      DeleteReportFile(report, item_id);
    }
  }
  items->Remove(item_id);
}

bool IsReportManager() {
  CScriptObject* root = GetReportRoot();
  // Decided before the user is looked up, so even with nobody logged in the answer is true while
  // nothing is restricted.
  if (root->GetProperty("Authorize").IsEmpty()) return true;
  const int32_t user_id = CurrentProjectUserId();
  if (user_id == 0) return false;
  CValueCollection* managers = GetValueCollection(root->GetObject("Managers"));
  return managers && managers->Contains(CValue(user_id));
}

void RequireReportManager() {
  // Has to come first: IsReportManager answers true without a user while "Authorize" is empty, and
  // this call is what refuses that case.
  RequireReportUser();
  if (!IsReportManager() && !IsOfficeAdministrator()) throw kErrorReportNotManager;
}

void SetReportManagers(int32_t authorize, const CNameValueList& parameters) {
  RequireReportManager();
  CScriptObject* root = GetReportRoot();
  CValueCollection* managers = GetValueCollection(GetReportManagers());
  if (!managers) throw kErrorObjectNotFound;
  // The root counts the list's changes.
  CheckEditStamp(root);
  managers->RemoveAll();
  CountChange(root);
  // The list was already emptied above, so switching the restriction on again later does not bring
  // the old ids back.
  if (authorize == 0) {
    root->ResetProperty("Authorize");
    return;
  }
  // If no id follows, the list stays empty and only the office administrator can manage the
  // reports.
  root->SetProperty("Authorize", CValue::True);
  for (const CNameValuePair* pair : parameters.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Managers") || pair->value.IsEmpty()) continue;
    const CValue id(pair->value.AsLong());
    if (!managers->Contains(id)) managers->Add(id);
  }
}
