/*
 * Carries out the "MyFolder" commands that a page sends with its request parameters. Invoke looks
 * the name up in a table, enforces the POST rule in one place and calls the handler. Handlers turn
 * parameters into ids and texts, pass them to the cabinet functions and answer an id, null or an
 * object reference. Where a folder may be given by name, or a filter needs one, that argument is
 * settled before the operation starts.
 */
#include "modules/folders/personal/my_folder_commands.h"

#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/module_api/command_parameters.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/personal/element_search.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/my_folder_filters.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

namespace {

TCommandFactory<CMyFolderCommands> commands_factory("MyFolder");

// The parameter's text in the locale encoding ("" when it is absent).
std::string TextParameter(const char* name) { return Parameter(name).AsText(); }

// Every integer "EID" of the request.
std::vector<int32_t> ElementIds() {
  std::vector<int32_t> ids;
  CollectIntParams("EID", GetRequestParameters(), ids);
  return ids;
}

// The folder id a filter command files into: "FID" must be given, not
// empty and not -1.
int32_t FilterFolderId() {
  const CValue& fid = Parameter("FID");
  // Zero is let through, and whether the folder exists is not checked here.
  if (fid.IsEmpty() || fid.AsInt() == -1) throw kErrorBlankText;
  return fid.AsInt();
}

}  // namespace

// A command can be called only if it has a row here, and the test pins the order of the rows.
const CMyFolderCommands::Command CMyFolderCommands::kCommandList[] = {
    {"Add", &CMyFolderCommands::Add},
    {"Modify", &CMyFolderCommands::Modify},
    {"Delete", &CMyFolderCommands::Delete},
    {"Subscribe", &CMyFolderCommands::Subscribe},
    {"SubscribeTrash", &CMyFolderCommands::SubscribeTrash},
    {"AddMemo", &CMyFolderCommands::AddMemo},
    {"ModifyMemo", &CMyFolderCommands::ModifyMemo},
    {"DeleteMemo", &CMyFolderCommands::DeleteMemo},
    {"MoveElements", &CMyFolderCommands::MoveElements},
    {"DeleteElements", &CMyFolderCommands::DeleteElements},
    {"AddFilter", &CMyFolderCommands::AddFilter},
    {"ModifyFilter", &CMyFolderCommands::ModifyFilter},
    {"DeleteFilter", &CMyFolderCommands::DeleteFilter},
    {"GetSearch", &CMyFolderCommands::GetSearch},
    {"DeleteAllTrashElements", &CMyFolderCommands::DeleteAllTrashElements},
};
// Defined after the list it is built from, as objects in one file are initialized in order of
// definition.
const TCommandTable<CMyFolderCommands::Command> CMyFolderCommands::kCommands(kCommandList);

const CValue& CMyFolderCommands::Invoke(const char* name, CValueCollection*) {
  const Command* command = kCommands.Find(name);
  // Comes before the POST check, so an unknown name answers null on any request.
  if (command == nullptr) return CValue::Null;
  // Every command but the search changes the user's folders.
  if (command->handler != &CMyFolderCommands::GetSearch) RequirePost();
  return (this->*command->handler)();
}

const CValue& CMyFolderCommands::Add() {
  // The temporary strings live until the whole call has returned, which is why their c_str() can
  // be passed directly.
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
  // One FID may be a text such as "inbox" or an integer such as 12, so the parameters are read
  // once for each kind.
  CollectStringParams("FID", GetRequestParameters(), texts, true);
  CollectIntParams("FID", GetRequestParameters(), ids);
  SetMyFolderSubscriptions(texts, ids);
  return CValue::Null;
}

const CValue& CMyFolderCommands::SubscribeTrash() {
  SubscribeMyFolder(GetTrashFolder(), IntParameter("SubscribeFlag") != 0);
  return CValue::Null;
}

const CValue& CMyFolderCommands::AddMemo() {
  const int32_t folder_id = ResolveMyFolderId(Parameter("FID"));
  // The :: picks the free function; without it the name finds this class's AddMemo, which takes no
  // arguments.
  return IntResult(::AddMemo(TextParameter("Subject").c_str(), TextParameter("Data").c_str(),
                             folder_id));
}

const CValue& CMyFolderCommands::ModifyMemo() {
  ::ModifyMemo(IntParameter("EID"), TextParameter("Subject").c_str(),
               TextParameter("Data").c_str());
  return CValue::Null;
}

const CValue& CMyFolderCommands::DeleteMemo() {
  ::DeleteMemo(IntParameter("EID"), false, false);
  return CValue::Null;
}

const CValue& CMyFolderCommands::MoveElements() {
  // PID is the target folder and may be a name here, so "Trash" works as well as an id.
  MoveMyFolderElements(ElementIds(), ResolveMyFolderId(Parameter("PID")));
  return CValue::Null;
}

const CValue& CMyFolderCommands::DeleteElements() {
  // Without FID this is Inbox, so the elements are moved to Trash and not deleted.
  const int32_t folder_id = ResolveMyFolderId(Parameter("FID"));
  const int32_t trash_id = GetTrashFolder()->GetId();
  if (folder_id == trash_id) {
    DeleteMyFolderElements(ElementIds(), true, true);
  } else {
    MoveMyFolderElements(ElementIds(), trash_id);
  }
  return CValue::Null;
}

const CValue& CMyFolderCommands::AddFilter() {
  const int32_t folder_id = FilterFolderId();
  return IntResult(AddMyFolderFilter(GetRequestParameters(), folder_id));
}

const CValue& CMyFolderCommands::ModifyFilter() {
  const int32_t folder_id = FilterFolderId();
  ModifyMyFolderFilter(IntParameter("ID"), GetRequestParameters(), folder_id);
  return CValue::Null;
}

const CValue& CMyFolderCommands::DeleteFilter() {
  DeleteMyFolderFilter(IntParameter("ID"));
  return CValue::Null;
}

const CValue& CMyFolderCommands::GetSearch() {
  CValue::Result.SetObjectRef(GetElementSearch());
  return CValue::Result;
}

const CValue& CMyFolderCommands::DeleteAllTrashElements() {
  const int32_t folder_id = ResolveMyFolderId(Parameter("FID"));
  const int32_t trash_id = GetTrashFolder()->GetId();
  // A folder other than Trash, as an absent FID gives, leaves the contents alone and still answers
  // null.
  if (folder_id == trash_id) DeleteMyFolderContents(trash_id, true, true);
  return CValue::Null;
}

int32_t ResolveMyFolderId(const CValue& value) {
  // An integer is returned as it is, without a look whether such a folder exists; a parameter "7"
  // arrives as the integer 7.
  if (value.GetType() == CValue::kInt) return value.AsInt();
  if (value.IsEmpty() || NameEquals(value.AsText(), "Inbox")) return GetInboxFolder()->GetId();
  if (NameEquals(value.AsText(), "Sent")) return GetSentFolder()->GetId();
  if (NameEquals(value.AsText(), "Trash")) return GetTrashFolder()->GetId();
  throw kErrorObjectNotFound;
}
