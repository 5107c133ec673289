/*
 * Runs the folder and member operations on the logged-in user's lists, starting from the database
 * each time. GetFolderSet goes from the office root to the personal database and its set;
 * FindFolder turns an id into a folder of that set, and the operations on a single folder begin
 * with it. Work on the members themselves is left to the folder object. Changes sent from a form
 * are checked against the edit stamp before anything is altered, and counted afterwards.
 */
#include "modules/address/distribution_list_manager.h"

#include <vector>

#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/address/address_drafts.h"
#include "modules/address/address_errors.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/records/store_access.h"

namespace names = distribution_list_names;

// The object is built at the first call and lives until the process ends; the private constructor
// keeps others from making a second one.
CDistributionListManager& CDistributionListManager::GetInstance() {
  static CDistributionListManager manager;
  return manager;
}

CDistributionListManager::~CDistributionListManager() = default;

CScriptObject* CDistributionListManager::GetFolderSet() {
  COffice* root = GetRoot();
  // Each step passes a null on to the next, so a missing root, "Personal" object, stored interface
  // or database all end in the single check below.
  CScriptObject* personal = root ? root->GetObject("Personal") : nullptr;
  auto* stored = personal ? static_cast<CPersistentObject*>(
                                personal->GetInterface(kInterfaceStoredObject))
                          : nullptr;
  CObjectDatabase* database = stored ? stored->GetDatabase() : nullptr;
  if (!database) throw kErrorObjectNotFound;
  // Whatever object stands under the name is taken, whichever class it has, so both kinds of set
  // serve the callers alike.
  if (CScriptObject* set = database->GetRootObject(names::kDistributionList)) return set;
  CPersistentObject* set = database->CreateObject("TreeSet");
  // A set that could not be registered is not handed out: the next call would not find it, and
  // folders added to it would be lost from view.
  if (!set || !database->SetRootObject(names::kDistributionList, set)) return nullptr;
  return set;
}

CObjectCollection* CDistributionListManager::GetFolderCollection() {
  CScriptObject* set = GetFolderSet();
  return set ? GetObjectCollection(set) : nullptr;
}

// Null stands for every way an id can fail: no collection, an id of 0 or less, an id the set does
// not contain, or an entry of another class, which the dynamic_cast turns into null.
CHDistributionListFolder* CDistributionListManager::FindFolder(int32_t folder_id) {
  CObjectCollection* folders = GetFolderCollection();
  if (!folders || folder_id <= 0 || !folders->Contains(folder_id)) return nullptr;
  return dynamic_cast<CHDistributionListFolder*>(folders->Get(folder_id));
}

CHDistributionListFolder* CDistributionListManager::AddFolder(const char* name) {
  // Checked before the set is fetched, so a refused name creates neither a folder nor a missing
  // set.
  if (!name || !*name) throw kErrorDistributionListNoName;
  CScriptObject* set = GetFolderSet();
  CObjectCollection* folders = set ? GetObjectCollection(set) : nullptr;
  if (!folders) throw kErrorObjectNotCreated;
  auto* folder =
      dynamic_cast<CHDistributionListFolder*>(CreateObjectIn("HDistributionListFolder", set));
  // A folder the set refuses stays unattached; its database frees it.
  if (!folder || !folders->Add(folder)) throw kErrorObjectNotCreated;
  folder->SetName(name);
  return folder;
}

int32_t CDistributionListManager::RenameFolder(int32_t folder_id, const char* name) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  if (!folder) return 0;
  // Throws before the name is touched, so a rename from an outdated form leaves the list as it
  // was. The name itself is not checked: an empty one, which AddFolder refuses, is accepted here.
  CheckEditStamp(folder);
  const int32_t renamed = folder->SetName(name);
  CountChange(folder);
  return renamed;
}

int32_t CDistributionListManager::DeleteFolder(int32_t folder_id) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  if (!folder) return 0;
  folder->ClearMembers();
  // The collection cannot be null here, since FindFolder has just found the folder through it.
  return GetFolderCollection()->Remove(folder_id) ? 1 : 0;
}

// An already empty set answers 1 too, and no edit stamp is asked for.
int32_t CDistributionListManager::DeleteAll() {
  CObjectCollection* folders = GetFolderCollection();
  if (!folders) return 0;
  folders->RemoveAll();
  return 1;
}

int32_t CDistributionListManager::UpdateFolder(int32_t folder_id,
                                               const CDistributionListMemberDataList& members) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  if (!folder) return 0;
  // The form sends every member it keeps: one opened before another change
  // of the members would drop that change.
  CheckEditStamp(folder);
  const int32_t set = folder->SetMembers(members);
  // Counted whatever SetMembers answered, so also when it gave 0 because a member could not be
  // added.
  CountChange(folder);
  return set;
}

CHDistributionListMember* CDistributionListManager::AddMember(
    int32_t folder_id, const CDistributionListMemberData& data) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  if (!folder) return nullptr;
  // No edit stamp is checked, as one more member overwrites nobody else's change. The count goes
  // up first, hence also when the member then cannot be made.
  CountChange(folder);
  return folder->AddMember(data);
}

std::unique_ptr<CDistributionListMemberData> CDistributionListManager::GetMember(
    int32_t folder_id, int32_t member_id) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  // Throwing here leaves null with one meaning for the caller: the folder exists, but the member
  // is missing or was dropped.
  if (!folder) throw kErrorDistributionListNoFolder;
  return folder->GetMemberData(member_id);
}

CScriptObject* CDistributionListManager::GetMembers(int32_t folder_id) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  return folder ? folder->GetMembersList() : nullptr;
}

int32_t CDistributionListManager::TotalMembers(int32_t folder_id) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  return folder ? folder->GetMemberCount() : 0;
}

std::u16string CDistributionListManager::GetEmails(int32_t folder_id) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  return folder ? folder->GetEmailList() : std::u16string();
}

int32_t CDistributionListManager::SetMailDraftAddress(int32_t folder_id) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  if (!folder) throw kErrorDistributionListNoFolder;
  // A bare id does not tell whether it names a user or an address card, so the two kinds travel in
  // separate lists.
  std::vector<int32_t> user_ids;
  std::vector<int32_t> person_ids;
  folder->SplitMemberRefs(user_ids, person_ids);
  return AddDraftRecipients(user_ids, person_ids);
}

int32_t CDistributionListManager::DeleteMember(int32_t folder_id, int32_t member_id) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  if (!folder) return 0;
  CountChange(folder);
  return folder->RemoveMember(member_id);
}

int32_t CDistributionListManager::DeleteMembers(int32_t folder_id) {
  CHDistributionListFolder* folder = FindFolder(folder_id);
  return folder ? folder->ClearMembers() : 0;
}
