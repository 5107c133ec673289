/*
 * Keeps a user's report switches and free arguments under the personal "Report" object. Writing
 * goes through GetPersonalReportChild, while reading an argument walks down from the office root
 * one level at a time and ends in null at the first level that is absent. Both ways must name the
 * same path, "Personal", "Report", "Argument", or a stored argument would not be found again.
 */
#include "modules/projects/report_personal.h"

#include <string>
#include <vector>

#include "framework/office/office.h"
#include "modules/projects/project_store.h"
#include "modules/projects/report_store.h"
#include "store/base/byte_text.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/property_list.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"

namespace {

// A missing parameter becomes an integer 0 instead of being skipped, so it overwrites what an
// earlier save left in that switch.
CValue Switch(const CValue& value) { return value.IsEmpty() ? CValue(0) : CValue(value); }

// The form's items as they are, without making the form.
std::vector<CScriptObject*> FormItemsIfAny() {
  CScriptObject* form = GetReportRoot()->GetObject("Form");
  return CollectMembers(GetObjectCollection(form ? form->GetObject("Items") : nullptr));
}

CScriptObject* FindArguments() {
  COffice* root = GetRoot();
  CScriptObject* personal = root ? root->GetObject("Personal") : nullptr;
  CScriptObject* report = personal ? personal->GetObject("Report") : nullptr;
  return report ? report->GetObject("Argument") : nullptr;
}

}  // namespace

void SetReportPersonalView(const CNameValueList& parameters) {
  CScriptObject* view = GetPersonalReportChild("View", kInterfaceRecord, "Record");
  // One object under two types: named switches are set as properties, while the form items'
  // switches need the record's numbered fields.
  CRecord* record = AsRecord(view);
  for (const char* name : {"Company", "Partner", "SetDate", "Time", "Member"}) {
    view->SetProperty(name, Switch(parameters.GetValue(name)));
  }
  for (CScriptObject* item : FormItemsIfAny()) {
    // The id serves twice: item 7 takes the parameter "7" and fills field 7.
    const int32_t id = item->GetId();
    record->SetField(id, Switch(parameters.GetValue(std::to_string(id).c_str())));
  }
  for (const char* name : {"Creator", "CTime", "Modifier", "MTime", "Comment"}) {
    view->SetProperty(name, Switch(parameters.GetValue(name)));
  }
}

void ClearReportPersonalArgs() {
  CStoreObject* arguments =
      AsGenericObject(GetPersonalReportChild("Argument", kInterfaceNamedLists, "Object"));
  // The names are copied before the first reset, so the loop that removes does not walk the list
  // it is changing.
  std::vector<std::string> names;
  for (const CNameValuePair* pair : arguments->properties().pairs()) names.push_back(pair->name);
  for (const std::string& name : names) arguments->ResetProperty(name.c_str());
}

const CValue& GetReportPersonalArg(const char* name) {
  CScriptObject* arguments = FindArguments();
  return arguments && name ? arguments->GetProperty(name) : CValue::Null;
}

void SetReportPersonalArg(const char* name, const CValue& value) {
  // Tested before the personal object is asked for, so a blank name returns quietly even where a
  // real one would raise 501.
  if (!name || IsBlank(name)) return;
  GetPersonalReportChild("Argument", kInterfaceNamedLists, "Object")->SetProperty(name, value);
}
