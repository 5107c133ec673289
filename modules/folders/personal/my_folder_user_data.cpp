// The user-data records of the personal folders: folders by name, their
// filters and subscriptions, and to-do items.
#include <string>

#include "framework/formats/arg_list.h"
#include "framework/module_api/user_data_records.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "modules/folders/personal/to_do_list.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

CScriptObject* FolderNamed(const std::string& name) {
  return name.empty() ? nullptr : GetMemberObject(GetMyFolderList(), name.c_str());
}

// Name, parent name, memo. A folder whose name is taken is not made; a
// parent that is not there means the root. The new folder starts
// unsubscribed: a "MyFolderSubscribe" record subscribes it.
void MyFolder(const CArgList& row, CUserDataImport&) {
  const std::string name = UserDataText(row, 2);
  if (name.empty() || FolderNamed(name) != nullptr) return;
  CScriptObject* parent = FolderNamed(UserDataText(row, 3));
  const std::string memo = UserDataText(row, 4);
  const int32_t id = AddMyFolder(name.c_str(), memo.c_str(), parent ? parent->GetId() : 0);
  SubscribeMyFolder(GetMyFolder(id), false);
}

// Name, folder name, then the text tests "Subject", "SubjectExpr", "From",
// "To", "CC" and the flags "Mail", "Message". A filter whose name is taken,
// or whose folder is not named or not there, is not made.
void MyFolderFilter(const CArgList& row, CUserDataImport&) {
  const std::string name = UserDataText(row, 2);
  CScriptObject* filters = GetMyFolderFilters();
  if (name.empty() || GetMemberObject(filters, name.c_str()) != nullptr) return;
  CScriptObject* folder = FolderNamed(UserDataText(row, 3));
  if (folder == nullptr) return;
  CScriptObject* filter = CreateObjectIn("Object", filters);
  if (!GetObjectCollection(filters)->AddTail(filter)) throw kErrorObjectNotCreated;
  filter->SetPropertyText("Name", name.c_str());
  int32_t column = 4;
  for (const char* text : {"Subject", "SubjectExpr", "From", "To", "CC"}) {
    SetTextOrRemove(filter, text, row, column++);
  }
  SetIntOrRemove(filter, "Mail", row, column++);
  SetIntOrRemove(filter, "Message", row, column);
  GetRelationObject(folder, "Filters", 2, "Folder", "Relation");
  auto* stored = static_cast<CStoreObject*>(filter->GetInterface(kInterfaceNamedLists));
  if (stored == nullptr || !stored->AddRelation("Folder", folder, "Filters", 1)) {
    throw kErrorObjectNotCreated;
  }
}

void Subscribe(const CArgList& row, CUserDataImport&) {
  if (CScriptObject* folder = FolderNamed(UserDataText(row, 2))) SubscribeMyFolder(folder, true);
}

// Finish date, name, category, limit date, priority (digits, else 0),
// memo. A valid finish date makes a finished item that ended on that date;
// an item without a name does not fit and is skipped.
void ToDo(const CArgList& row, CUserDataImport&) {
  const std::string name = UserDataText(row, 3);
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) return;
  const std::string category = UserDataText(row, 4);
  const std::string memo = UserDataText(row, 7);
  ToDoFields fields;
  fields.name = name.c_str();
  fields.category = category.c_str();
  fields.memo = memo.c_str();
  const CValue limit = UserDataValue(row, 5);
  if (limit.GetType() == CValue::kDate) fields.limit_date = limit.AsDate();
  int32_t position = 5;
  fields.priority = CArgList::NextIntArg(row, position, 0);
  const CValue finish = UserDataValue(row, 2);
  const bool finished = finish.GetType() == CValue::kDate && finish.AsDate().IsValid();
  const int32_t id = AddToDoItem(fields, finished);
  if (!finished) return;
  CScriptObject* item = GetToDoItem(id);
  const CValue ended = item->GetProperty("EndDate");
  auto* history = static_cast<CMapIndex*>(GetToDoHistory()->GetInterface(kInterfaceMapIndex));
  if (history != nullptr && history->ChangeKey(ended, id, finish)) {
    item->SetPropertyDate("EndDate", finish.AsDate());
  }
}

const TUserDataRecord kRecords[] = {
    {"MyFolder", &MyFolder},
    {"MyFolderFilter", &MyFolderFilter},
    {"MyFolderSubscribe", &Subscribe},
    {"ToDo", &ToDo},
};

}  // namespace
