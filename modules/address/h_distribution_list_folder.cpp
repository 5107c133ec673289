/*
 * Keeps a user's distribution lists: a folder object holds member objects, and each member
 * refreshes its stored copy from a person card or an office user. The member list, the member
 * data, the reference split and the address text pass through Refresh, which makes a member
 * current or reports that it no longer resolves, in which case the folder removes it. Reading can
 * therefore write to the database. Store errors travel as thrown integers: a missing "Members"
 * becomes an empty answer at the folder's methods, while an unreachable address book or user list
 * goes on to the caller, so no member is dropped for it.
 */
#include "modules/address/h_distribution_list_folder.h"

#include "framework/office/office.h"
#include "modules/address/address_drafts.h"
#include "modules/address/address_records.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/records/list.h"
#include "store/records/store_access.h"

namespace names = distribution_list_names;

namespace {

TClassFactory<CHDistributionListFolder> folder_factory("HDistributionListFolder");
TClassFactory<CHDistributionListMember> member_factory("HDistributionListMember");

// Runs a folder operation; a missing "Members" (or a missing node of the
// store met on the way) answers `empty` instead.
template <class Result, class Operation>
Result EmptyWithoutMembers(Result empty, Operation operation) {
  // Only the return value is replaced. Members refreshed or removed before the throw stay that
  // way.
  try {
    return operation();
  } catch (int code) {
    if (code != kErrorMissingNode) throw;
    return empty;
  }
}

// Whether storing `value` over `old` would change what is read back (an
// empty value removes the property). Reading a list refreshes every member,
// and unchanged members must not make a page view write the database.
bool SameValue(const CValue& old, const CValue& value) {
  // Null and empty text count as the same here, although their types may differ. Otherwise a type
  // change alone is a change: integer 5 over text "5" is written.
  if (old.IsEmpty() && value.IsEmpty()) return true;
  if (old.GetType() != value.GetType()) return false;
  if (value.GetType() == CValue::kUString) return old.AsUString().text() == value.AsUString().text();
  return old.Compare(value) == 0;
}

void Update(CScriptObject* member, const char* name, const CValue& value) {
  // GetProperty returns a reference, and the storage behind it may be shared, as CValue::Result is
  // for "Addresses". The copy keeps the new value intact while the member's old one is read.
  const CValue copy(value);
  if (!SameValue(member->GetProperty(name), copy)) member->SetProperty(name, copy);
}

// The person card when it is there and the user may read it. The card set
// is reached first: an address book that cannot be reached says nothing
// about the card, and its members must not be dropped for it.
CScriptObject* ReadablePersonCard(int32_t id) {
  GetPersonCards();
  CScriptObject* card = nullptr;
  try {
    card = GetPersonCard(id);
  } catch (int code) {
    if (code != kErrorObjectNotFound && code != kErrorObjectNotCreated) throw;
    return nullptr;
  }
  return IsAddressCardReadable(card) ? card : nullptr;
}

// Throws instead of answering null, so a missing user list cannot be mistaken for a missing user.
CObjectCollection* OfficeUsers() {
  COffice* root = GetRoot();
  CObjectCollection* users = root ? GetObjectCollection(root->GetObject("Users")) : nullptr;
  if (!users) throw kErrorObjectNotFound;
  return users;
}

// The user record of that id, or none; any failure of the lookup is none.
CScriptObject* OfficeUser(CObjectCollection* users, int32_t id) {
  try {
    CScriptObject* user = id > 0 ? users->Get(id) : nullptr;
    // An object under that id without the named lists interface is not taken for a user.
    return user && user->GetInterface(kInterfaceNamedLists) ? user : nullptr;
  } catch (int) {
    return nullptr;
  }
}

// The ids of the entries in list order, also of those whose member no
// longer loads (an enumeration passes over them), so a walk can drop them.
std::vector<int32_t> MemberIds(CObjectCollection* members) {
  // The ids are copied out before anything is removed, so the caller can remove entries during its
  // walk without disturbing the positions read here.
  std::vector<int32_t> ids;
  if (auto* list = dynamic_cast<CList*>(members)) {
    for (int32_t i = 0; i < list->GetCount(); ++i) ids.push_back(list->GetIdAt(i));
    return ids;
  }
  CObjectEnumerator* walk = members->GetEnumerator();
  while (walk->HasNext()) {
    if (CScriptObject* member = walk->Next()) ids.push_back(member->GetId());
  }
  return ids;
}

}  // namespace

// --- member -------------------------------------------------------------------------------

int32_t CHDistributionListMember::Refresh() {
  // Answers 0 for "does not resolve" and leaves the removal to the folder, since a member does not
  // detach itself.
  const int32_t id = GetProperty(names::kObjectRefId).AsLong();
  switch (GetProperty(names::kObjectRefType).AsLong()) {
    case 0:
    case 1: {
      CScriptObject* card = ReadablePersonCard(id);
      if (!card) return 0;
      Update(this, names::kFirstName, card->GetProperty("FirstYomi"));
      Update(this, names::kLastName, card->GetProperty("LastYomi"));
      Update(this, names::kEmail, card->GetProperty("Mail"));
      Update(this, names::kName, card->GetProperty("Name"));
      return 1;
    }
    case kDistributionListUser: {
      // OfficeUsers() runs outside the try below, so its error leaves Refresh, whereas a failed
      // lookup of the single user only answers 0.
      CScriptObject* user = OfficeUser(OfficeUsers(), id);
      if (!user) return 0;
      try {
        Update(this, names::kLastName, user->GetProperty("Yomi"));
        Update(this, names::kEmail, user->GetProperty("Mail"));
        Update(this, names::kName, user->GetProperty("Name"));
      } catch (int) {
        return 0;
      }
      return 1;
    }
    default:
      return 0;
  }
}

// "Name" is not part of the data, so a new member has none until its first Refresh, and
// GetDisplayName falls back to the first and last name until then.
void CHDistributionListMember::SetFromData(const CDistributionListMemberData& data) {
  SetProperty(names::kFirstName, data.first_name);
  SetProperty(names::kLastName, data.last_name);
  SetProperty(names::kEmail, data.email);
  SetProperty(names::kObjectRefId, data.object_ref_id);
  SetProperty(names::kObjectRefType, data.object_ref_type);
  SetProperty(names::kObjectRefGroup, data.object_ref_group);
}

// The values are copies owned by the caller, so they outlast a later change or removal of the
// member.
std::unique_ptr<CDistributionListMemberData> CHDistributionListMember::GetData() {
  auto data = std::make_unique<CDistributionListMemberData>();
  data->first_name = GetProperty(names::kFirstName);
  data->last_name = GetProperty(names::kLastName);
  data->email = GetProperty(names::kEmail);
  data->object_ref_id = GetProperty(names::kObjectRefId);
  data->object_ref_type = GetProperty(names::kObjectRefType);
  data->object_ref_group = GetProperty(names::kObjectRefGroup);
  return data;
}

// "Addresses" is computed at each read and handed out in the shared CValue::Result, so a caller
// that needs it for longer must copy it. GetRecipients reads other property names, which take the
// first branch, so this does not recurse.
const CValue& CHDistributionListMember::GetProperty(const char* name) {
  if (!NameEquals(name, names::kAddresses)) return CStoreObject::GetProperty(name);
  std::u16string text;
  for (const std::u16string& recipient : GetRecipients()) {
    if (!text.empty()) text += u", ";
    text += recipient;
  }
  CValue::Result.SetUString(CUString::FromUTF16(text));
  return CValue::Result;
}

// Without "Name", "Taro" and "Yamada" give "Taro Yamada", and an empty first name gives "Yamada"
// with no leading blank.
std::u16string CHDistributionListMember::GetDisplayName() {
  const std::u16string_view shown = GetProperty(names::kName).AsUString().text();
  if (!shown.empty()) return std::u16string(shown);
  std::u16string name(GetProperty(names::kFirstName).AsUString().text());
  const std::u16string_view last = GetProperty(names::kLastName).AsUString().text();
  if (!name.empty() && !last.empty()) name += u' ';
  name += last;
  return name;
}

std::vector<std::u16string> CHDistributionListMember::GetRecipients() {
  // Copied because GetDisplayName reads more properties before the address text is used, and the
  // view passed on must point into a value that those reads cannot change.
  const CValue email(GetProperty(names::kEmail));
  return MailRecipientTexts(GetDisplayName(), email.AsUString().text());
}

// --- folder -------------------------------------------------------------------------------

CObjectCollection* CHDistributionListFolder::GetMemberCollection() {
  CObjectCollection* members = GetObjectCollection(GetObject(names::kMembers));
  // The same code as the store's own missing node, so EmptyWithoutMembers treats both alike.
  if (!members) throw kErrorMissingNode;
  return members;
}

// With the ids 4, 7 and 9, where the record of 7 is gone, `visit` gets 4 and 9 and entry 7 is
// removed. An error thrown by Refresh ends the walk before the current member is touched by
// Remove.
template <class Visit>
void CHDistributionListFolder::ForEachResolvingMember(Visit visit) {
  CObjectCollection* members = GetMemberCollection();
  for (int32_t id : MemberIds(members)) {
    // An entry that does not load, or is of another class, gives null here and is removed like an
    // unresolved one.
    auto* member = dynamic_cast<CHDistributionListMember*>(members->Get(id));
    if (member && member->Refresh()) {
      visit(member);
    } else {
      members->Remove(id);
    }
  }
}

int32_t CHDistributionListFolder::ClearMembers() {
  return EmptyWithoutMembers(1, [&] {
    GetMemberCollection()->RemoveAll();
    return 1;
  });
}

int32_t CHDistributionListFolder::SetMembers(const CDistributionListMemberDataList& members) {
  // The old members go first, so a failure further down leaves the list with just the new members
  // added so far.
  ClearMembers();
  for (const auto& data : members) {
    // A null entry in the list counts as a failed addition.
    if (!data || !AddMember(*data)) return 0;
  }
  return 1;
}

int32_t CHDistributionListFolder::SetName(const char* name) {
  SetPropertyText(names::kFolderName, name ? name : "");
  return 1;
}

// The data is taken as given, without a Refresh: a reference that does not resolve is accepted
// here and dropped by the next walk.
CHDistributionListMember* CHDistributionListFolder::AddMember(
    const CDistributionListMemberData& data) {
  CObjectCollection* members = nullptr;
  CHDistributionListMember* member = nullptr;
  try {
    // GetChildObject makes "Members" as a "List" when the folder has none, so this path does not
    // go through GetMemberCollection, which would throw.
    members = GetObjectCollection(
        GetChildObject(this, names::kMembers, kInterfaceObjectCollection, "List"));
    member = dynamic_cast<CHDistributionListMember*>(CreateObjectIn("HDistributionListMember", this));
  } catch (int code) {
    if (code != kErrorObjectNotFound && code != kErrorObjectNotCreated) throw;
    return nullptr;
  }
  // A member that the list refuses stays unattached; its database frees it.
  if (!members || !member || !members->Add(member)) return nullptr;
  member->SetFromData(data);
  return member;
}

// Three entries, one of them with its record gone, count as 3 until a walk removes that one, then
// as 2.
int32_t CHDistributionListFolder::GetMemberCount() {
  return EmptyWithoutMembers(0, [&] { return GetMemberCollection()->GetCount(); });
}

CScriptObject* CHDistributionListFolder::GetMembersList() {
  return EmptyWithoutMembers<CScriptObject*>(nullptr, [&] {
    // The visitor does nothing; the walk is run for its refreshing and removing, so that the list
    // returned next holds current members.
    ForEachResolvingMember([](CHDistributionListMember*) {});
    return GetObject(names::kMembers);
  });
}

std::unique_ptr<CDistributionListMemberData> CHDistributionListFolder::GetMemberData(
    int32_t member_id) {
  return EmptyWithoutMembers<std::unique_ptr<CDistributionListMemberData>>(nullptr, [&] {
    CObjectCollection* members = GetMemberCollection();
    std::unique_ptr<CDistributionListMemberData> data;
    // An unknown id ends here, so the removal below concerns only an entry the list really holds.
    if (!members->Contains(member_id)) return data;
    auto* member = dynamic_cast<CHDistributionListMember*>(members->Get(member_id));
    if (member && member->Refresh()) {
      data = member->GetData();
    } else {
      members->Remove(member_id);
    }
    return data;
  });
}

CHDistributionListMember* CHDistributionListFolder::FindMember(int32_t member_id) {
  return EmptyWithoutMembers<CHDistributionListMember*>(nullptr, [&] {
    CObjectCollection* members = GetMemberCollection();
    // The cast gives both returns the same type, which the deduced return type of the lambda
    // requires.
    if (!members->Contains(member_id)) return static_cast<CHDistributionListMember*>(nullptr);
    return dynamic_cast<CHDistributionListMember*>(members->Get(member_id));
  });
}

int32_t CHDistributionListFolder::RemoveMember(int32_t member_id) {
  return EmptyWithoutMembers(0, [&] {
    CObjectCollection* members = GetMemberCollection();
    if (!members->Contains(member_id)) return 0;
    return members->Remove(member_id) ? 1 : 0;
  });
}

int32_t CHDistributionListFolder::SplitMemberRefs(std::vector<int32_t>& user_ids,
                                                  std::vector<int32_t>& person_ids) {
  user_ids.clear();
  person_ids.clear();
  // The walk fills local vectors that are swapped out only at its end. If it breaks off halfway,
  // the caller's vectors stay empty instead of half filled. Users 5 and 2 with card 8 between them
  // give 5, 2 and 8.
  std::vector<int32_t> users;
  std::vector<int32_t> persons;
  EmptyWithoutMembers(0, [&] {
    ForEachResolvingMember([&](CHDistributionListMember* member) {
      const int32_t id = member->GetProperty(names::kObjectRefId).AsLong();
      const int32_t type = member->GetProperty(names::kObjectRefType).AsLong();
      (type == kDistributionListUser ? users : persons).push_back(id);
    });
    user_ids.swap(users);
    person_ids.swap(persons);
    return 0;
  });
  return 1;
}

std::u16string CHDistributionListFolder::GetEmailList() {
  return EmptyWithoutMembers(std::u16string(), [&] {
    // Built inside the operation, so a missing node met halfway yields the empty text, not the
    // first few addresses.
    std::u16string text;
    ForEachResolvingMember(
        [&](CHDistributionListMember* member) { FormatMemberAddress(member, text); });
    return text;
  });
}

// The text is carried from member to member, so the separator also falls between members: two
// recipients and then one give three pieces with two separators.
void CHDistributionListFolder::FormatMemberAddress(CHDistributionListMember* member,
                                                   std::u16string& text) {
  for (const std::u16string& recipient : member->GetRecipients()) {
    if (!text.empty()) text += u", ";
    text += recipient;
  }
}
