/*
 * Connects page templates to the cabinet model: a template calls a command by name, the table
 * finds the handler, and the handler turns request parameters or call arguments into one model
 * call. Most handlers that change something take their input from the request, while the small
 * questions about a size, a group text, a log entry or a file take it from the first argument. Two
 * resolvers turn "FID", "GID" and "PID" into folder ids and may make a group's top folder or the
 * root on the way, which GetFolder avoids by looking up only. Rights and name rules are left to
 * the model, whose errors pass through as thrown. Answers are references to shared values, so a
 * caller that needs one for longer has to copy it.
 */
#include "modules/folders/cabinet/file_commands.h"

#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "framework/module_api/command_parameters.h"
#include "framework/office/office.h"
#include "modules/folders/cabinet/cabinet_files.h"
#include "modules/folders/cabinet/cabinet_folders.h"
#include "modules/folders/cabinet/cabinet_notices.h"
#include "modules/folders/cabinet/cabinet_trash.h"
#include "modules/folders/cabinet/shared_folder.h"
#include "store/base/number_text.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

TCommandFactory<CFileCommands> commands_factory("File");

// The parameter's text in the locale encoding ("" when it is absent).
std::string TextParameter(const char* name) { return Parameter(name).AsText(); }

// The answer lives in the one shared CValue::Result, so the next command that fills it overwrites
// this one. A null object answers the null value and leaves Result alone.
const CValue& ObjectResult(CScriptObject* object) {
  if (!object) return CValue::Null;
  CValue::Result.SetObjectRef(object);
  return CValue::Result;
}

// Text comes in two value types, and both must be accepted wherever a "G<n>" may arrive.
bool IsText(const CValue& value) {
  return value.GetType() == CValue::kText || value.GetType() == CValue::kUString;
}

// The group number of a text "G<n>"; false for anything else.
bool GroupNumberOf(const CValue& value, int32_t* group_id) {
  // For "G12" the number is read after the first letter and gives 12; "g12" and "12" are refused.
  // On false the caller's number stays unchanged, so callers set it beforehand.
  if (!IsText(value)) return false;
  const std::string text = value.AsText();
  if (text.empty() || text[0] != 'G') return false;
  *group_id = Atol(text.c_str() + 1);
  return true;
}

// The pointer leads into the collection and holds only as long as the arguments do. A missing
// collection and an empty one both give null.
const CValue* FirstArgument(CValueCollection* arguments) {
  return arguments && arguments->GetCount() > 0 ? &arguments->GetAt(0) : nullptr;
}

// The first argument when it refers to a stored object, else null.
CScriptObject* StoredObjectArgument(CValueCollection* arguments) {
  const CValue* argument = FirstArgument(arguments);
  if (!argument || argument->GetType() != CValue::kObjectRef) return nullptr;
  CScriptObject* object = argument->AsObject();
  // The interface test is what lets IsInformed cast the object's named-lists interface to
  // CStoreObject without checking it again.
  return object && object->GetInterface(kInterfaceNamedLists) ? object : nullptr;
}

}  // namespace

// A new command needs its handler declared in the class and a line here. The order is fixed, and
// the test compares it name by name.
const CFileCommands::Command CFileCommands::kCommandList[] = {
    {"PersonalConfig", &CFileCommands::PersonalConfig},
    {"Add", &CFileCommands::Add},
    {"Modify", &CFileCommands::Modify},
    {"Lock", &CFileCommands::Lock},
    {"Unlock", &CFileCommands::Unlock},
    {"Upload", &CFileCommands::Upload},
    {"Delete", &CFileCommands::Delete},
    {"RollBack", &CFileCommands::RollBack},
    {"Restore", &CFileCommands::Restore},
    {"GetSizeKB", &CFileCommands::GetSizeKB},
    {"CanRestore", &CFileCommands::CanRestore},
    {"IsInformed", &CFileCommands::IsInformed},
    {"AddFolder", &CFileCommands::AddFolder},
    {"ModifyFolder", &CFileCommands::ModifyFolder},
    {"DeleteFolder", &CFileCommands::DeleteFolder},
    {"GetFolder", &CFileCommands::GetFolder},
    {"ConvertGroupID", &CFileCommands::ConvertGroupID},
    {"SubscribeFolder", &CFileCommands::SubscribeFolder},
    {"UnsubscribeFolder", &CFileCommands::UnsubscribeFolder},
    {"UpdateAccessTime", &CFileCommands::UpdateAccessTime},
    {"SetFolderAccess", &CFileCommands::SetFolderAccess},
    {"AddPrivateFolder", &CFileCommands::AddPrivateFolder},
};
// Has to stand below the list: the table is built from it and needs the array complete.
const TCommandTable<CFileCommands::Command> CFileCommands::kCommands(kCommandList);

const CValue& CFileCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

int32_t ResolveCabinetFolderId() {
  // Returns at the first id that is not 0, so a request with "FID" makes neither a group's folder
  // nor the root.
  if (const int32_t folder_id = IntParameter("FID")) return folder_id;
  if (const int32_t group_id = IntParameter("GID")) {
    return cabinet::GetGroupCabinetFolder(group_id)->GetId();
  }
  return cabinet::GetCabinetRoot()->GetId();
}

int32_t ResolveTargetFolderId(const CValue& value) {
  // Must come before the number is read: an empty value and "0" would both read as 0, yet the
  // first means no folder given and the second the root.
  if (value.IsEmpty()) return 0;
  int32_t group_id = 0;
  // Tried before AsInt, since "G7" is a group and not a folder number.
  if (GroupNumberOf(value, &group_id)) return cabinet::GetGroupCabinetFolder(group_id)->GetId();
  const int32_t folder_id = value.AsInt();
  return folder_id != 0 ? folder_id : cabinet::GetCabinetRoot()->GetId();
}

// Called for its effect on the current user's configuration; the object itself is not handed to
// the page.
const CValue& CFileCommands::PersonalConfig(CValueCollection*) {
  cabinet::GetPersonalFileConfig();
  return CValue::Null;
}

const CValue& CFileCommands::Add(CValueCollection*) {
  // Taken first, so a request without an upload fails before the folder is resolved, which could
  // otherwise make one.
  const CUploadedFile& upload = GetUploadedFile();
  const int32_t folder_id = ResolveCabinetFolderId();
  // The texts are temporaries that live until the end of this statement, so their pointers are
  // good for the length of the model call and no longer.
  return IntResult(cabinet::AddCabinetFile(
      TextParameter("Subject").c_str(), TextParameter("Data").c_str(),
      TextParameter("Group").c_str(), IntParameter("Backs"), upload, folder_id));
}

const CValue& CFileCommands::Modify(CValueCollection*) {
  // An empty "PID" gives 0, which the model takes as the root for a file. ModifyFolder passes the
  // same 0 with another meaning: the folder keeps its place.
  const int32_t target_id = ResolveTargetFolderId(Parameter("PID"));
  cabinet::ModifyCabinetFile(IntParameter("ID"), TextParameter("Subject").c_str(),
                             TextParameter("Data").c_str(), TextParameter("Group").c_str(),
                             IntParameter("Backs"), TextParameter("Log").c_str(), target_id);
  return CValue::Null;
}

const CValue& CFileCommands::Lock(CValueCollection*) {
  cabinet::LockCabinetFile(IntParameter("ID"));
  return CValue::Null;
}

const CValue& CFileCommands::Unlock(CValueCollection*) {
  cabinet::UnlockCabinetFile(IntParameter("ID"));
  return CValue::Null;
}

const CValue& CFileCommands::Upload(CValueCollection*) {
  const CUploadedFile& upload = GetUploadedFile();
  cabinet::UploadCabinetFile(IntParameter("ID"), TextParameter("Group").c_str(),
                             TextParameter("Log").c_str(), upload);
  return CValue::Null;
}

const CValue& CFileCommands::Delete(CValueCollection*) {
  // An absent "Log" arrives as an empty text, not as null; DeleteCabinetFile treats both as no
  // text.
  cabinet::DeleteCabinetFile(IntParameter("ID"), TextParameter("Log").c_str());
  return CValue::Null;
}

const CValue& CFileCommands::RollBack(CValueCollection*) {
  // "BID" is the id of the entry in the file's log to go back to.
  cabinet::RollbackCabinetFile(IntParameter("ID"), IntParameter("BID"),
                               TextParameter("Group").c_str());
  return CValue::Null;
}

const CValue& CFileCommands::Restore(CValueCollection*) {
  // Here "FID" and "GID" name the folder to restore into, not the one the file was deleted from;
  // with neither it is the root.
  cabinet::RestoreCabinetFile(ResolveCabinetFolderId(), IntParameter("ID"), nullptr);
  return CValue::Null;
}

const CValue& CFileCommands::CanRestore(CValueCollection* arguments) {
  CScriptObject* entry = StoredObjectArgument(arguments);
  if (!entry) return CValue::Null;
  // A period that has run out and an argument that is no stored object both answer null, so a
  // template need only test for a value.
  return cabinet::CanRestoreCabinetFile(entry) ? CValue::True : CValue::Null;
}

// Tells whether a file counts as recent for the logged-in user. It checks user, argument, group
// and time in that order, and each failure answers null instead of throwing.
const CValue& CFileCommands::IsInformed(CValueCollection* arguments) {
  COffice* root = GetRoot();
  if (!root || root->GetCurrentUserId() == 0) return CValue::Null;
  CScriptObject* file = StoredObjectArgument(arguments);
  if (!file) return CValue::Null;
  // A file of a group's tree is news only while the group exists.
  auto* stored = static_cast<CStoreObject*>(file->GetInterface(kInterfaceNamedLists));
  // A file whose "Folder" link is missing or leads to something other than a shared folder skips
  // the group test and is judged by its time alone.
  if (auto* folder = dynamic_cast<CSharedFolder*>(stored->GetRelationOfKind("Folder", 1))) {
    CScriptObject* top = folder->GetTopLevel();
    // The group number is read from the top folder, so a file deep in the tree is found to belong
    // to the group too; 0 means the tree is no group's.
    const int32_t group_id = top ? top->GetProperty("GID").AsInt() : 0;
    if (group_id != 0) {
      CObjectCollection* groups = GetObjectCollection(root->GetObject("Groups"));
      if (!groups || !groups->Contains(group_id)) return CValue::Null;
    }
  }
  // A change time wins even when the creation is more recent: created yesterday but with a change
  // time 32 days back is not news.
  const CValue& changed = file->GetProperty("MTime");
  const CValue& time = changed.IsEmpty() ? file->GetProperty("CTime") : changed;
  if (time.IsEmpty()) return CValue::Null;
  const int64_t seconds = time.AsTimeStamp();
  const int64_t now = root->GetRequestTime();
  // Both ends are included, so a change exactly kNoticeAgeSeconds ago still counts, while a time
  // later than the request does not.
  return seconds <= now && seconds >= now - cabinet::kNoticeAgeSeconds ? CValue::True
                                                                       : CValue::Null;
}

const CValue& CFileCommands::GetSizeKB(CValueCollection* arguments) {
  const CValue* size = FirstArgument(arguments);
  if (!size) return CValue::Null;
  // In 64 bits, so that a size near the int32 limit does not wrap.
  return IntResult(static_cast<int32_t>((int64_t{size->AsInt()} + 1023) / 1024));
}

const CValue& CFileCommands::AddFolder(CValueCollection*) {
  // Does not use ResolveCabinetFolderId: with neither id the parent stays 0, which the model
  // itself takes as the root.
  int32_t parent_id = IntParameter("FID");
  if (parent_id == 0) {
    if (const int32_t group_id = IntParameter("GID")) {
      parent_id = cabinet::GetGroupCabinetFolder(group_id)->GetId();
    }
  }
  return IntResult(cabinet::AddCabinetFolder(TextParameter("Name").c_str(),
                                             TextParameter("Memo").c_str(), parent_id));
}

const CValue& CFileCommands::ModifyFolder(CValueCollection*) {
  // "FID" is the folder being changed, so the new parent comes from "PID" alone.
  const int32_t new_parent_id = ResolveTargetFolderId(Parameter("PID"));
  cabinet::ModifyCabinetFolder(IntParameter("FID"), TextParameter("Name").c_str(),
                               TextParameter("Memo").c_str(), new_parent_id);
  return CValue::Null;
}

const CValue& CFileCommands::DeleteFolder(CValueCollection*) {
  // "FID" is passed as it came: without it the model gets 0, never the id of the root.
  cabinet::DeleteCabinetFolder(IntParameter("FID"));
  return CValue::Null;
}

const CValue& CFileCommands::GetFolder(CValueCollection*) {
  // A "FID" that is not 0 settles the answer: an unknown id gives null and does not fall back to
  // the group or the root.
  if (const int32_t folder_id = IntParameter("FID")) {
    CObjectCollection* folders =
        GetObjectCollection(cabinet::GetCabinet()->GetObject(cabinet::kFolders));
    return ObjectResult(folders && folders->Contains(folder_id) ? folders->Get(folder_id)
                                                                : nullptr);
  }
  if (const int32_t group_id = IntParameter("GID")) {
    return ObjectResult(cabinet::FindGroupCabinetFolder(group_id));
  }
  // The variable shares its name with the namespace; before "::" only namespaces and types are
  // looked up, so cabinet::kRoot still means the constant.
  auto* cabinet = static_cast<CStoreObject*>(
      cabinet::GetCabinet()->GetInterface(kInterfaceNamedLists));
  return ObjectResult(cabinet ? cabinet->GetRelationOfKind(cabinet::kRoot, 0) : nullptr);
}

const CValue& CFileCommands::ConvertGroupID(CValueCollection* arguments) {
  const CValue* text = FirstArgument(arguments);
  int32_t group_id = 0;
  // Only the form of the text is checked, not whether such a group exists.
  if (!text || !GroupNumberOf(*text, &group_id)) return CValue::Null;
  return IntResult(group_id);
}

const CValue& CFileCommands::SubscribeFolder(CValueCollection*) {
  cabinet::SubscribeCabinetFolder(ResolveCabinetFolderId(), true, IntParameter("Sub") != 0);
  return CValue::Null;
}

const CValue& CFileCommands::UnsubscribeFolder(CValueCollection*) {
  cabinet::SubscribeCabinetFolder(ResolveCabinetFolderId(), false, IntParameter("Sub") != 0);
  return CValue::Null;
}

const CValue& CFileCommands::UpdateAccessTime(CValueCollection*) {
  cabinet::UpdateFileAccessTime(IntParameter("ID"));
  return CValue::Null;
}

const CValue& CFileCommands::SetFolderAccess(CValueCollection*) {
  // The whole request goes along, because the rights come as parameters whose names are user ids.
  cabinet::SetCabinetFolderAccess(ResolveCabinetFolderId(), GetRequestParameters());
  return CValue::Null;
}

const CValue& CFileCommands::AddPrivateFolder(CValueCollection*) {
  return IntResult(cabinet::AddPrivateCabinetFolder());
}
