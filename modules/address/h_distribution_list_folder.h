// The stored parts of a user's distribution lists, kept in the user's
// personal database.
//
// A folder ("HDistributionListFolder", a generic record) is one list: its
// name "FolderName" (wide text) and its members in the order they were
// added, in the child "Members" (a "List", made with the first member).
// A member ("HDistributionListMember", a generic record) refers to a person
// card of the address book ("ObjectRefType" 0 or 1) or to a user of the
// office (2) by "ObjectRefId", and keeps a copy of that record's names
// ("FirstName", "LastName") and mail ("Email"), and the name it is shown
// under ("Name": a person card's name, a user's name, since a user's
// "LastName" is the user's reading, which users often leave empty);
// "ObjectRefGroup" is kept as the page sent it and read by nobody.
//
// Every walk that shows or uses the members refreshes each one from its
// record first and drops those whose record is gone, the person cards the
// user may not read (another user's private cards) included, so nothing of
// them reaches a page, an address text or a draft. Counting does not
// refresh. A folder without "Members" (the store's error 1 inside a walk
// too) answers as an empty list.
#ifndef MODULES_ADDRESS_H_DISTRIBUTION_LIST_FOLDER_H_
#define MODULES_ADDRESS_H_DISTRIBUTION_LIST_FOLDER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/objects/store_object.h"
#include "store/objects/value.h"

class CObjectCollection;

// The names of the lists' fields and parameters, one table for the stored
// classes and the command object.
namespace distribution_list_names {
constexpr const char* kDistributionList = "DistributionList";
constexpr const char* kFolderName = "FolderName";
constexpr const char* kMembers = "Members";
constexpr const char* kMembersData = "MembersData";
constexpr const char* kFolderId = "FolderID";
constexpr const char* kFirstName = "FirstName";
constexpr const char* kLastName = "LastName";
constexpr const char* kEmail = "Email";
constexpr const char* kObjectRefId = "ObjectRefId";
constexpr const char* kObjectRefType = "ObjectRefType";
constexpr const char* kObjectRefGroup = "ObjectRefGroup";
constexpr const char* kMemberId = "MemberID";
constexpr const char* kName = "Name";
// Read only: the recipient texts the member adds to a mail, joined by ", ";
// empty for a member without a mail address.
constexpr const char* kAddresses = "Addresses";
}  // namespace distribution_list_names

// The reference type of a user member; 0 and 1 are person cards.
constexpr int32_t kDistributionListUser = 2;

// The six values of a member, in the order of the record; owned by whoever
// made it.
struct CDistributionListMemberData {
  CValue first_name;
  CValue last_name;
  CValue email;
  CValue object_ref_id;
  CValue object_ref_type;
  CValue object_ref_group;
};

using CDistributionListMemberDataList = std::vector<std::unique_ptr<CDistributionListMemberData>>;

class CHDistributionListMember : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;

  const char* GetClassName() override { return "HDistributionListMember"; }
  // "Addresses" as the member's recipient texts; the rest as stored.
  const CValue& GetProperty(const char* name) override;

  // Copies the names and the mail of the record the member refers to; 1
  // when it resolves. A person card that is gone (501, 502) or that the
  // user may not read, a user the office does not have and any other type
  // do not resolve. A person book or user list that cannot be reached is
  // an error of the caller's, not a member gone, so it is thrown.
  int32_t Refresh();
  // The six properties from the data, in the record's order; a null value
  // removes its property.
  void SetFromData(const CDistributionListMemberData& data);
  std::unique_ptr<CDistributionListMemberData> GetData();
  // "Name"; without one, "FirstName", a blank and "LastName", only the one
  // that is not empty, empty when both are.
  std::u16string GetDisplayName();
  // "\"display name\" <address>" for every address of "Email" (none
  // without one), as the mail draft writes a recipient.
  std::vector<std::u16string> GetRecipients();
};

class CHDistributionListFolder : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;

  const char* GetClassName() override { return "HDistributionListFolder"; }

  // The collection of "Members"; the store's error 1 when there is none or
  // it is no collection.
  CObjectCollection* GetMemberCollection();
  // Removes every member; a folder without members stays as it is. 1.
  int32_t ClearMembers();
  // Clears the members, then adds the list's one by one; 0 at the first
  // that cannot be added (the rest is not added), else 1.
  int32_t SetMembers(const CDistributionListMemberDataList& members);
  // "FolderName" := the text (a null text is the empty text). 1.
  int32_t SetName(const char* name);
  // A new member filled from the data at the end of "Members" (made when
  // missing); none when the list or the member cannot be made.
  CHDistributionListMember* AddMember(const CDistributionListMemberData& data);
  // The entries of "Members", unrefreshed; 0 without it.
  int32_t GetMemberCount();
  // "Members" after the refresh; none without it.
  CScriptObject* GetMembersList();
  // A copy of the member of that id when it resolves; a member that does
  // not is removed. None also without "Members" or such a member.
  std::unique_ptr<CDistributionListMemberData> GetMemberData(int32_t member_id);
  // The member of that id as it is stored (not refreshed); none when the
  // folder has no such member.
  CHDistributionListMember* FindMember(int32_t member_id);
  // Removes the member of that id; 1, or 0 when the folder has none.
  int32_t RemoveMember(int32_t member_id);
  // Both vectors emptied, then the "ObjectRefId" of every resolving user
  // member into the first and of every other resolving member into the
  // second, in list order. 1.
  int32_t SplitMemberRefs(std::vector<int32_t>& user_ids, std::vector<int32_t>& person_ids);
  // The address text of every resolving member in list order, the pieces
  // joined by ", " as the composer's fields take them; empty without
  // "Members".
  std::u16string GetEmailList();
  // Appends the member's recipients to the text, each after ", " unless
  // the text is empty; a member without a mail address adds nothing.
  static void FormatMemberAddress(CHDistributionListMember* member, std::u16string& text);

 private:
  // Refreshes the members in list order, removes those that do not
  // resolve and hands the others to `visit`.
  template <class Visit>
  void ForEachResolvingMember(Visit visit);
};

#endif  // MODULES_ADDRESS_H_DISTRIBUTION_LIST_FOLDER_H_
