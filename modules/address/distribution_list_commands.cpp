/*
 * Answers template calls by name: Invoke finds the handler in a fixed table, and the handler takes
 * what it needs from the request parameters, passes it to the one manager and wraps the answer as
 * a number, text or object. The call's own arguments are dropped. Object and text answers are
 * written to the shared CValue::Result and returned by reference, so each holds only until the
 * next write there. Failures leave the handlers as thrown error codes; none of the handlers
 * catches them.
 */
#include "modules/address/distribution_list_commands.h"

#include <new>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/module_api/command_parameters.h"
#include "modules/address/address_errors.h"
#include "modules/address/distribution_list_manager.h"
#include "store/base/number_text.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

namespace names = distribution_list_names;

namespace {

// Built during static initialisation. The same constant is the key under which the manager keeps
// the folder set in the database, so changing its text would also hide the folders already stored.
TCommandFactory<CDistributionListCommands> commands_factory(names::kDistributionList);

CDistributionListManager& Manager() { return CDistributionListManager::GetInstance(); }

int32_t LongParameter(const char* name) { return Parameter(name).AsLong(); }
std::string TextParameter(const char* name) { return Parameter(name).AsText(); }
int32_t FolderId() { return LongParameter(names::kFolderId); }

// A null object still gives a value of the object type, just one that refers to nothing;
// "GetMember" and "GetFolder" use this to say "not there" without an error.
const CValue& ObjectResult(CScriptObject* object) {
  CValue::Result.SetObjectRef(object);
  return CValue::Result;
}

}  // namespace

// A handler without a row here cannot be reached through Invoke, since kCommands is built from
// this array alone.
const CDistributionListCommands::Command CDistributionListCommands::kCommandList[] = {
    {"AddMember", &CDistributionListCommands::AddMember},
    {"GetMember", &CDistributionListCommands::GetMember},
    {"DeleteMember", &CDistributionListCommands::DeleteMember},
    {"DeleteMembers", &CDistributionListCommands::DeleteMembers},
    {"DeleteFolder", &CDistributionListCommands::DeleteFolder},
    {"DeleteAll", &CDistributionListCommands::DeleteAll},
    {"AddFolder", &CDistributionListCommands::AddFolder},
    {"UpdateFolder", &CDistributionListCommands::UpdateFolder},
    {"RenameFolder", &CDistributionListCommands::RenameFolder},
    {"GetFolder", &CDistributionListCommands::GetFolder},
    {"GetFolders", &CDistributionListCommands::GetFolders},
    {"TotalMembers", &CDistributionListCommands::TotalMembers},
    {"GetEmails", &CDistributionListCommands::GetEmails},
    {"GetMembers", &CDistributionListCommands::GetMembers},
    {"SetMailDraftAddress", &CDistributionListCommands::SetMailDraftAddress},
};
const TCommandTable<CDistributionListCommands::Command> CDistributionListCommands::kCommands(
    kCommandList);

const CValue& CDistributionListCommands::Invoke(const char* name, CValueCollection*) {
  return kCommands.Run(this, name);
}

CDistributionListMemberDataList CDistributionListCommands::ReadMembersData(
    const CNameValueList& parameters) {
  try {
    CDistributionListMemberDataList members;
    for (const CNameValuePair* pair : parameters.pairs()) {
      if (!NameEquals(pair->name.c_str(), names::kMembersData)) continue;
      const std::string text = pair->value.AsText();
      // Only the first "_" splits: "12_2" gives "12" and "2", while "3_1_2" gives "3" and "1_2",
      // whose number is 1. For "7" find answers npos, so substr(0, npos) is the whole text and the
      // type becomes 7 as well.
      const size_t split = text.find('_');
      const std::string id = text.substr(0, split);
      const std::string type = split == std::string::npos ? text : text.substr(split + 1);
      auto data = std::make_unique<CDistributionListMemberData>();
      data->object_ref_id.SetInt(Atol(id.c_str()));
      data->object_ref_type.SetInt(Atol(type.c_str()));
      members.push_back(std::move(data));
    }
    return members;
  } catch (const std::bad_alloc&) {
    // Callers meet a module error code instead of a library exception; the members built so far
    // are freed while the list unwinds.
    throw kErrorDistributionListMemory;
  }
}

// A missing folder and a member that could not be made end in the same error, because the manager
// answers null for both.
const CValue& CDistributionListCommands::AddMember() {
  CDistributionListMemberData data;
  data.first_name = Parameter(names::kFirstName);
  data.last_name = Parameter(names::kLastName);
  data.email = Parameter(names::kEmail);
  data.object_ref_id = Parameter(names::kObjectRefId);
  data.object_ref_type = Parameter(names::kObjectRefType);
  data.object_ref_group = Parameter(names::kObjectRefGroup);
  CHDistributionListMember* member = Manager().AddMember(FolderId(), data);
  if (!member) throw kErrorDistributionListNoMember;
  return IntResult(member->GetId());
}

const CValue& CDistributionListCommands::GetMember() {
  const int32_t folder_id = FolderId();
  const int32_t member_id = LongParameter(names::kMemberId);
  // The copy is not handed to the page: the member itself is, once the
  // refresh found it still there.
  if (!Manager().GetMember(folder_id, member_id)) return ObjectResult(nullptr);
  // FindFolder needs no null check here: the manager's GetMember has already thrown if the folder
  // does not exist.
  return ObjectResult(Manager().FindFolder(folder_id)->FindMember(member_id));
}

const CValue& CDistributionListCommands::DeleteMember() {
  return IntResult(Manager().DeleteMember(FolderId(), LongParameter(names::kMemberId)));
}

const CValue& CDistributionListCommands::DeleteMembers() {
  return IntResult(Manager().DeleteMembers(FolderId()));
}

const CValue& CDistributionListCommands::DeleteFolder() {
  return IntResult(Manager().DeleteFolder(FolderId()));
}

const CValue& CDistributionListCommands::DeleteAll() { return IntResult(Manager().DeleteAll()); }

const CValue& CDistributionListCommands::AddFolder() {
  const std::string name = TextParameter(names::kFolderName);
  // The result is used unchecked because AddFolder throws rather than answering null, also for an
  // empty name.
  return IntResult(Manager().AddFolder(name.c_str())->GetId());
}

const CValue& CDistributionListCommands::UpdateFolder() {
  // A request without any "MembersData" pair gives an empty list, and that empties the folder
  // rather than leaving it alone.
  const CDistributionListMemberDataList members = ReadMembersData(GetRequestParameters());
  return IntResult(Manager().UpdateFolder(FolderId(), members));
}

const CValue& CDistributionListCommands::RenameFolder() {
  const std::string name = TextParameter(names::kFolderName);
  return IntResult(Manager().RenameFolder(FolderId(), name.c_str()));
}

// Only looks the folder up, so its members are neither refreshed nor pruned by this command.
const CValue& CDistributionListCommands::GetFolder() {
  return ObjectResult(Manager().FindFolder(FolderId()));
}

const CValue& CDistributionListCommands::GetFolders() {
  CScriptObject* set = Manager().GetFolderSet();
  // Reached when the set was missing and could not be made; an unreachable personal database has
  // thrown inside GetFolderSet before this.
  if (!set) throw kErrorDistributionListNoSet;
  return ObjectResult(set);
}

const CValue& CDistributionListCommands::TotalMembers() {
  return IntResult(Manager().TotalMembers(FolderId()));
}

const CValue& CDistributionListCommands::GetEmails() {
  CValue::Result.SetUString(CUString::FromUTF16(Manager().GetEmails(FolderId())));
  return CValue::Result;
}

const CValue& CDistributionListCommands::GetMembers() {
  return ObjectResult(Manager().GetMembers(FolderId()));
}

// Unlike the deleting commands, which answer 0 for an unknown folder, this one lets the manager's
// error through.
const CValue& CDistributionListCommands::SetMailDraftAddress() {
  return IntResult(Manager().SetMailDraftAddress(FolderId()));
}
