#include "modules/projects/project_folders.h"

#include "modules/projects/project_input.h"
#include "modules/projects/project_store.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/time/date.h"

namespace {

CRecord* StateRecord(int32_t pid, const char* name) {
  return AsRecord(GetChildObject(GetPersonalProjectState(pid), name, kInterfaceRecord, "Record"));
}

void SetUnlessLeft(CScriptObject* state, const char* name, int32_t value) {
  if (value != -1) state->SetProperty(name, CValue(value));
}

}  // namespace

void SetPersonalView(int32_t pid, int32_t view, int32_t tab, int32_t ad, int32_t at,
                     const CDate& view_date) {
  CScriptObject* state = GetPersonalProjectState(pid);
  SetUnlessLeft(state, "View", view);
  SetUnlessLeft(state, "Tab", tab);
  SetUnlessLeft(state, "AD", ad);
  SetUnlessLeft(state, "AT", at);
  if (IsCountingDate(view_date)) state->SetProperty("vDate", DateValue(view_date));
}

void OpenAllFolders(int32_t pid) {
  GetPersonalProjectState(pid)->SetProperty("Close", CValue::Null);
  StateRecord(pid, "Folder")->RemoveAllFields();
}

void CloseAllFolders(int32_t pid) {
  GetPersonalProjectState(pid)->SetProperty("Close", CValue::True);
  StateRecord(pid, "Folder")->RemoveAllFields();
}

void OpenFolder(int32_t pid, int32_t node_id) {
  StateRecord(pid, "Folder")->SetField(node_id, CValue::True);
}

void CloseFolder(int32_t pid, int32_t node_id) {
  StateRecord(pid, "Folder")->SetField(node_id, CValue::False);
}

void MarkItemRead(int32_t pid, int32_t item_id) {
  StateRecord(pid, "Read")->SetField(item_id, RequestTimeValue());
}
