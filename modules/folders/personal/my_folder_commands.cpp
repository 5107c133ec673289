#include "modules/folders/personal/my_folder_commands.h"

#include <string>
#include <vector>

#include "framework/request_parameters.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/name_value_list.h"
#include "store/store_errors.h"
#include "store/value.h"

namespace {

TCommandFactory<CMyFolderCommands> commands_factory("MyFolder");

const CValue& Parameter(const char* name) { return GetRequestParameters().GetValue(name); }
int32_t IntParameter(const char* name) { return Parameter(name).AsInt(); }
// The parameter's text in the locale encoding ("" when it is absent).
std::string TextParameter(const char* name) { return Parameter(name).AsText(); }

const CValue& IntResult(int32_t value) {
  CValue::Result.SetInt(value);
  return CValue::Result;
}

}  // namespace

const CMyFolderCommands::Command CMyFolderCommands::kCommands[kCommandCount] = {
    {"Add", &CMyFolderCommands::Add},
    {"Modify", &CMyFolderCommands::Modify},
    {"Delete", &CMyFolderCommands::Delete},
    {"Subscribe", &CMyFolderCommands::Subscribe},
    {"SubscribeTrash", &CMyFolderCommands::SubscribeTrash},
    {"AddMemo", nullptr},
    {"ModifyMemo", nullptr},
    {"DeleteMemo", nullptr},
    {"MoveElements", nullptr},
    {"DeleteElements", nullptr},
    {"AddFilter", nullptr},
    {"ModifyFilter", nullptr},
    {"DeleteFilter", nullptr},
    {"GetSearch", nullptr},
    {"DeleteAllTrashElements", nullptr},
};

const CValue& CMyFolderCommands::Invoke(const char* name, CValueCollection*) {
  for (const Command& command : kCommands) {
    if (!NameEquals(name, command.name)) continue;
    return command.handler ? (this->*command.handler)() : CValue::Null;
  }
  return CValue::Null;
}

const CValue& CMyFolderCommands::Add() {
  return IntResult(AddMyFolder(TextParameter("Name").c_str(), TextParameter("Memo").c_str(),
                               IntParameter("PID")));
}

const CValue& CMyFolderCommands::Modify() {
  ModifyMyFolder(IntParameter("FID"), TextParameter("Name").c_str(),
                 TextParameter("Memo").c_str(), IntParameter("PID"));
  return CValue::Null;
}

const CValue& CMyFolderCommands::Delete() {
  DeleteMyFolder(IntParameter("FID"), true, true);
  return CValue::Null;
}

const CValue& CMyFolderCommands::Subscribe() {
  std::vector<std::string> texts;
  std::vector<int32_t> ids;
  CollectStringParams("FID", GetRequestParameters(), texts, true);
  CollectIntParams("FID", GetRequestParameters(), ids);
  SetMyFolderSubscriptions(texts, ids);
  return CValue::Null;
}

const CValue& CMyFolderCommands::SubscribeTrash() {
  SubscribeMyFolder(GetTrashFolder(), IntParameter("SubscribeFlag") != 0);
  return CValue::Null;
}

int32_t ResolveMyFolderId(const CValue& value) {
  if (value.GetType() == CValue::kInt) return value.AsInt();
  if (value.IsEmpty() || NameEquals(value.AsText(), "Inbox")) return GetInboxFolder()->GetId();
  if (NameEquals(value.AsText(), "Sent")) return GetSentFolder()->GetId();
  if (NameEquals(value.AsText(), "Trash")) return GetTrashFolder()->GetId();
  throw kErrorObjectNotFound;
}
