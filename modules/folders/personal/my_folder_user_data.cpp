// The user-data records of the personal folders: folders by name and their
// subscriptions.
#include <string>

#include "framework/arg_list.h"
#include "framework/user_data_records.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/script_object.h"
#include "store/store_access.h"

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

void Subscribe(const CArgList& row, CUserDataImport&) {
  if (CScriptObject* folder = FolderNamed(UserDataText(row, 2))) SubscribeMyFolder(folder, true);
}

const TUserDataRecord kRecords[] = {
    {"MyFolder", &MyFolder},
    {"MyFolderSubscribe", &Subscribe},
};

}  // namespace
