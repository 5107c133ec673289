#include "modules/projects/project_folders.h"

#include "modules/projects/project_store.h"
#include "store/record.h"
#include "store/store_access.h"
#include "store/value.h"

void OpenFolder(int32_t pid, int32_t node_id) {
  CScriptObject* folders =
      GetChildObject(GetPersonalProjectState(pid), "Folder", kInterfaceRecord, "Record");
  AsRecord(folders)->SetField(node_id, CValue::True);
}
