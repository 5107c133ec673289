// CDistributionListManager: every operation on the current user's
// distribution lists, one object per process (GetInstance). It keeps
// nothing: each operation finds the folder set anew, the object under
// "DistributionList" at the root of the user's personal database (a
// "HDistributionListFolders" there since the database was made; a plain
// "TreeSet" is made when it is missing). Folder ids name folders of that
// set only, member ids members of that folder only, so no id reaches
// another object of the database.
//
// The personal database must be reachable (501, also with nobody logged
// in). Walks that show or use members refresh and prune them
// (h_distribution_list_folder.h); counting does not.
#ifndef MODULES_ADDRESS_DISTRIBUTION_LIST_MANAGER_H_
#define MODULES_ADDRESS_DISTRIBUTION_LIST_MANAGER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "modules/address/h_distribution_list_folder.h"
#include "store/objects/script_object.h"

class CObjectCollection;

class CDistributionListManager : public CScriptObject {
 public:
  static CDistributionListManager& GetInstance();
  ~CDistributionListManager() override;

  // The folder set, made as "TreeSet" when missing; none when it cannot be
  // made.
  CScriptObject* GetFolderSet();
  // The set's collection; none when it offers none.
  CObjectCollection* GetFolderCollection();
  CHDistributionListFolder* FindFolder(int32_t folder_id);
  // 3000001 for a null or empty name; 502 when the folder cannot be made or
  // the set refuses it.
  CHDistributionListFolder* AddFolder(const char* name);
  // Any text, the empty one included. 1, or 0 without the folder; 10110
  // (CheckEditStamp) when the list changed after its form was opened.
  int32_t RenameFolder(int32_t folder_id, const char* name);
  // Empties the folder, then takes it out of the set (which deletes it).
  // 1, or 0 without the folder.
  int32_t DeleteFolder(int32_t folder_id);
  // Every folder of the set goes. 1; 0 when the set offers no collection.
  int32_t DeleteAll();
  // Replaces the members. 1; 0 without the folder or when a member cannot
  // be added; 10110 (CheckEditStamp) when the members changed after the
  // form was opened. Every change of the members counts on the folder.
  int32_t UpdateFolder(int32_t folder_id, const CDistributionListMemberDataList& members);
  // None without the folder or when the member cannot be made.
  CHDistributionListMember* AddMember(int32_t folder_id, const CDistributionListMemberData& data);
  // A copy of the refreshed member; none when it is missing or no longer
  // resolves (it is then removed). 3000006 without the folder.
  std::unique_ptr<CDistributionListMemberData> GetMember(int32_t folder_id, int32_t member_id);
  // "Members" after the refresh; none without the folder or members.
  CScriptObject* GetMembers(int32_t folder_id);
  // Unrefreshed; 0 without the folder.
  int32_t TotalMembers(int32_t folder_id);
  // The address text; empty without the folder.
  std::u16string GetEmails(int32_t folder_id);
  // Adds the resolving user members and then the person members to the
  // user's mail draft; the draft's answer (1). 3000006 without the folder.
  int32_t SetMailDraftAddress(int32_t folder_id);
  // Removes that member: 1, or 0 without the folder or the member.
  int32_t DeleteMember(int32_t folder_id, int32_t member_id);
  // Removes every member: 1, or 0 without the folder.
  int32_t DeleteMembers(int32_t folder_id);

 private:
  CDistributionListManager() = default;
};

#endif  // MODULES_ADDRESS_DISTRIBUTION_LIST_MANAGER_H_
