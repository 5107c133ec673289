// Personal settings, user records, groups and sharing, the bulk deletions,
// mail drafts, report entries and saved queries.
#include "modules/address/address_personal.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/files/database_entry.h"
#include "modules/address/address_cards.h"
#include "modules/address/address_drafts.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_groups.h"
#include "modules/address/address_items.h"
#include "modules/address/address_queries.h"
#include "modules/address/address_test_support.h"
#include "modules/address/report_entries.h"
#include "modules/admin/user_groups.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/store_object.h"
#include "store/records/record.h"
#include "store/time/date.h"
#include "store/values/value_collection.h"

namespace {

std::string Text(const CValue& value) { return value.AsText(); }

// A null object, or one whose value collection is null, gives an empty vector, so a comparison
// with an expected list fails cleanly instead of crashing.
std::vector<std::string> Texts(CScriptObject* items) {
  std::vector<std::string> texts;
  CValueCollection* values = items ? GetValueCollection(items) : nullptr;
  for (int32_t i = 0; values && i < values->GetCount(); ++i)
    texts.push_back(values->GetAt(i).AsText());
  return texts;
}

// Adds shorthands for cards, office users, groups and indexes to the base fixture. Several of them
// read the record of whoever is logged in, so a test must call LogIn again after each NewRequest
// before it uses GroupPersons or Personal.
class AddressPersonalTest : public AddressTest {
 protected:
  // Uploads under the field names, each holding "DATA".
  void Upload(const std::vector<std::pair<std::string, std::string>>& files) {
    CUploadedFiles& uploads = GetRequestUploads();
    // All files share one request body, four bytes per file, and each file is only a range in it.
    // The body has to be filled to its full size, since the ranges below are computed from the
    // number of files and not from any content.
    const std::string body(4 * files.size(), 'D');
    std::memcpy(uploads.AllocateBody(body.size()), body.data(), body.size());
    int32_t start = 0;
    for (const auto& [field, name] : files) {
      CUploadedFile* file = uploads.AddNew();
      // The field name is what ties an upload to its item: the tests pass the item's id as text
      // here, while the file's own name goes into the value.
      file->name = field;
      file->value = name.c_str();
      file->start = start;
      // The end is inclusive. The first file covers bytes 0 to 3, the second 4 to 7, so the next
      // start is the end plus one.
      file->end = start + 3;
      start += 4;
    }
  }

  int32_t AddPerson(const Pairs& pairs, int32_t is_private = 0, int32_t company = 0) {
    return AddPersonCard(Fields(pairs), nullptr, company, is_private, 0);
  }
  int32_t AddCompany(const Pairs& pairs) { return AddCompanyCard(Fields(pairs), nullptr, 0); }

  CScriptObject* OfficeUser(int32_t id) {
    return GetObjectCollection(root_->GetObject("Users"))->Get(id);
  }
  int32_t AddOfficeGroup(const char* name) {
    CScriptObject* groups = root_->GetObject("Groups");
    CScriptObject* group = CreateObjectIn("Group", groups);
    EXPECT_EQ(GetObjectCollection(groups)->Add(group), 1);
    group->SetPropertyText("Name", name);
    return group->GetId();
  }
  // Answers 0 for a user with no "Group" relation, the same number that SetUserGroup and
  // "FirstGID" take for no group, so one expected value serves for both input and result.
  int32_t PrimaryGroup(int32_t user_id) {
    auto* user =
        static_cast<CStoreObject*>(OfficeUser(user_id)->GetInterface(kInterfaceNamedLists));
    CPersistentObject* group = user->GetRelation("Group");
    return group ? group->GetId() : 0;
  }

  // The persons of the group of the user's address record.
  std::vector<int32_t> GroupPersons(int32_t group_id) {
    // GetAddressGroup looks only among the groups of the user logged in. Asking for another user's
    // group here would not give a group to read, which is why the tests log in as the owner first.
    auto* group =
        static_cast<CStoreObject*>(GetAddressGroup(group_id)->GetInterface(kInterfaceNamedLists));
    return Ids(group->GetRelationOfKind("PersonIndex", 3));
  }

  // Looks the card up under the "Key" it has now together with its id. An entry left behind under
  // an earlier key is therefore not found by this check; the tests on damaged entries call
  // Contains with the key spelled out.
  bool InIndex(CScriptObject* index, CScriptObject* card) {
    auto* map = static_cast<CMapIndex*>(index->GetInterface(kInterfaceMapIndex));
    return map->Contains(card->GetProperty("Key"), card->GetId());
  }

  CScriptObject* Personal() { return GetPersonalAddress(); }

  // The path under which the content of a module's file object lies on disk: the id of the object
  // is the file's name, so file 17 of "Office" is looked for at "/qrv4v2/file/Office/17" below the
  // instance directory.
  std::string StoredFile(const char* module, int32_t id) {
    return instance_ + "/qrv4v2/file/" + module + "/" + std::to_string(id);
  }

};

// --- personal settings ------------------------------------------------------------

TEST_F(AddressPersonalTest, PersonalViewFollowsTheEntries) {
  // The items are made first because their ids become entry names in the field list and field
  // numbers in the two view records.
  const int32_t company_item = AddAddressItem(kAddressCompanyKind, "Rank", "Text", 0, CValue::Null);
  const int32_t person_item = AddAddressItem(kAddressPersonKind, "Hobby", "Text", 0, CValue::Null);
  LogIn(mia_);
  const std::string c = std::to_string(company_item);
  const std::string p = std::to_string(person_item);
  // Entries for both lists arrive in one flat field list. "PersonYomi" and "PersonTel" lose their
  // prefix in "View", "CompanyMap" keeps its name there, and plain "Map" belongs to "CompanyView".
  // The company item is sent both bare and with a leading "C", because both lists can show it.
  SetPersonalView(Fields({{"PersonYomi", "1"},
                          {"CompanyMap", "1"},
                          {"Map", "1"},
                          {c.c_str(), "1"},
                          {("C" + c).c_str(), "1"},
                          {p.c_str(), "1"},
                          {"PersonTel", "1"},
                          {"GID", "12"}}));
  // These two pointers are used again after the second SetPersonalView below, so that call has to
  // change the existing records and not put new ones in their place.
  CScriptObject* view = Personal()->GetObject("View");
  CScriptObject* company_view = Personal()->GetObject("CompanyView");
  EXPECT_EQ(view->GetProperty("Yomi").AsInt(), 1);
  EXPECT_EQ(view->GetProperty("CompanyMap").AsInt(), 1);
  EXPECT_EQ(view->GetProperty("Tel").AsInt(), 1) << "the person's telephone from PersonTel";
  EXPECT_EQ(view->GetProperty("GID").AsInt(), 12);
  EXPECT_EQ(company_view->GetProperty("Map").AsInt(), 1);
  EXPECT_EQ(AsRecord(view)->GetField(company_item).AsInt(), 1);
  EXPECT_EQ(AsRecord(view)->GetField(person_item).AsInt(), 1);
  EXPECT_EQ(AsRecord(company_view)->GetField(company_item).AsInt(), 1);
  EXPECT_TRUE(company_view->GetProperty("Yomi").IsEmpty())
      << "the company's Yomi has its own entry";

  // Only one entry is sent this time. A page sends just the columns that are on, so everything set
  // by the first call has to vanish except "Yomi"; a merge with the old settings would make it
  // impossible to switch a column off.
  SetPersonalView(Fields({{"PersonYomi", "1"}}));
  for (const char* name : {"CompanyMap", "Tel", "GID"}) {
    EXPECT_TRUE(view->GetProperty(name).IsEmpty()) << name << " without its entry";
  }
  EXPECT_TRUE(AsRecord(view)->GetField(person_item).IsEmpty());
  EXPECT_TRUE(AsRecord(company_view)->GetField(company_item).IsEmpty());
  EXPECT_EQ(view->GetProperty("Yomi").AsInt(), 1);
}

TEST_F(AddressPersonalTest, TabsArgumentAndTheUserTheyNeed) {
  // The rows build on each other and cannot be reordered. The second sends an empty "Tab" and
  // expects the "3" of the first row to stay while "MTab" becomes "2"; the third replaces both.
  struct Case {
    const char* tab;
    const char* mtab;
    const char* tab_after;
    const char* mtab_after;
  } cases[] = {{"3", "", "3", ""}, {"", "2", "3", "2"}, {"5", "6", "5", "6"}};
  LogIn(mia_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tab) + "/" + c.mtab);
    SetPersonalInfo(Fields({{"Tab", c.tab}, {"MTab", c.mtab}}));
    EXPECT_EQ(Text(Personal()->GetProperty("Tab")), c.tab_after);
    EXPECT_EQ(Text(Personal()->GetProperty("MTab")), c.mtab_after);
  }
  Run("SetPersonalArgument", {"page=2"});
  EXPECT_EQ(Text(Personal()->GetProperty("Argument")), "page=2");
  // The command needs its argument: leaving it out is a template error and not a way to clear the
  // value. Clearing takes an explicit null, as the next call does.
  EXPECT_EQ(RunError("SetPersonalArgument"), kErrorTemplate);
  SetPersonalArgument(CValue::Null);
  EXPECT_TRUE(Personal()->GetProperty("Argument").IsEmpty());

  // A new request starts with nobody logged in, so there is no user whose personal record could be
  // changed.
  NewRequest();
  EXPECT_EQ(ErrorOf([&] { SetPersonalInfo(Fields({{"Tab", "1"}})); }), kErrorNotLoggedIn);
}

// --- user records -------------------------------------------------------------------

TEST_F(AddressPersonalTest, UserRecordFieldsItemsAndFiles) {
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  // The fourth argument makes "Room" a necessary item. For that reason every ModifyUserRecord call
  // in this test sends a room, even where the test is about the file or the note.
  const int32_t room = AddAddressItem(kAddressUserListKind, "Room", "Text", 1, CValue::Null);
  const int32_t badge = AddAddressItem(kAddressUserListKind, "Badge", "File", 0, CValue::Null);
  const int32_t note = AddAddressItem(kAddressUserListKind, "Note", "Text", 0, CValue::Null);
  const std::string room_entry = std::to_string(room);
  const std::string badge_entry = std::to_string(badge);
  const std::string note_entry = std::to_string(note);
  NewRequest();

  // The open mode lasts for one request only. It has to be set again after each NewRequest that is
  // to change a user record, or the change is refused with 502.
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  LogIn(mia_);
  Upload({{badge_entry, "first.png"}});
  EXPECT_EQ(ModifyUserRecord(mia_,
                             Fields({{"Name", "Mia Aoki"},
                                     {"Yomi", "aoki"},
                                     {"Mail", "mia@example.jp"},
                                     {room_entry.c_str(), "101"}}),
                             &GetRequestUploads()),
            1);
  CScriptObject* user = OfficeUser(mia_);
  // The item's field does not hold the file but the id of the file object, and the same id names
  // the stored content. That is how the test gets from the record to the file on disk.
  const int32_t first = AsRecord(user->GetObject("Items"))->GetField(badge).AsInt();
  EXPECT_GT(first, 0);
  EXPECT_EQ(Text(user->GetProperty("Name")), "Mia Aoki");
  // The disk is looked at once the request is over, so the check is about what outlives the
  // request and not about a temporary state within it.
  NewRequest();
  EXPECT_TRUE(std::filesystem::exists(StoredFile("Office", first)));

  // A new file without "Remove" leaves the one held; a text item whose
  // value looks like a file id takes no file with it.
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  LogIn(mia_);
  Upload({{badge_entry, "second.png"}});
  // "Mail" and "Yomi" are left out on purpose to show that they are removed. "Name" has to be
  // repeated, because a record without a name is refused. The note gets the id of the first file
  // as plain text, which sets up the removal further down.
  ModifyUserRecord(mia_,
                   Fields({{"Name", "Mia Aoki"},
                           {room_entry.c_str(), "102"},
                           {note_entry.c_str(), std::to_string(first)}}),
                   &GetRequestUploads());
  // The user is fetched anew because the earlier pointer belongs to a request that has ended.
  user = OfficeUser(mia_);
  EXPECT_EQ(AsRecord(user->GetObject("Items"))->GetField(badge).AsInt(), first);
  EXPECT_TRUE(user->GetProperty("Mail").IsEmpty()) << "an absent entry removes the value";
  NewRequest();
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  LogIn(mia_);
  // Removes the note, whose text equals the id of the badge's file. If the removal went by the
  // value without looking at the item's type, it would take the first file with it.
  ModifyUserRecord(
      mia_, Fields({{"Name", "Mia Aoki"}, {room_entry.c_str(), "102"}, {"Remove", note_entry}}),
      &GetRequestUploads());
  NewRequest();
  EXPECT_TRUE(std::filesystem::exists(StoredFile("Office", first)));

  // "Remove" of the file item replaces it.
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  LogIn(mia_);
  // The upload and the "Remove" entry come in the same call. The old file must go before the new
  // one is taken, since an item that still holds a file keeps it, as "second.png" showed.
  Upload({{badge_entry, "third.png"}});
  ModifyUserRecord(
      mia_, Fields({{"Name", "Mia Aoki"}, {room_entry.c_str(), "102"}, {"Remove", badge_entry}}),
      &GetRequestUploads());
  const int32_t third = AsRecord(OfficeUser(mia_)->GetObject("Items"))->GetField(badge).AsInt();
  EXPECT_NE(third, first);
  // The list must hold the third file alone: an old file object left there would keep belonging to
  // the user with no item pointing to it.
  EXPECT_EQ(Ids(OfficeUser(mia_)->GetObject("Files")), std::vector<int32_t>{third});
  NewRequest();
  EXPECT_FALSE(std::filesystem::exists(StoredFile("Office", first)));
  EXPECT_TRUE(std::filesystem::exists(StoredFile("Office", third)));
}

TEST_F(AddressPersonalTest, UserRecordRefusals) {
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  const int32_t room = AddAddressItem(kAddressUserListKind, "Room", "Text", 1, CValue::Null);
  NewRequest();
  const std::string room_entry = std::to_string(room);
  // In the "user" column 0 stands for Mia, who is logged in, and 1 for Ann; other numbers are used
  // as the id itself. The real ids are known only at run time, so the loop translates them.
  struct Case {
    const char* what;
    int32_t user;
    bool admin, writable;
    const char* room;
    int error;
    int32_t answer;
  } cases[] = {
      {"another user's record", 1, false, true, "1", 10104, 0},
      {"a request that does not write the office", 0, false, false, "1", kErrorObjectNotCreated, 0},
      {"a necessary item left empty", 0, false, true, "", kErrorBlankText, 0},
      {"an unknown user", 99999, true, true, "1", 0, 0},
      {"another's record by the administrator", 1, true, true, "1", 0, 1},
      {"one's own record", 0, false, true, "1", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets its own request, so that neither the write mode nor the administrator's access
    // nor a half-done change of a refused row carries over into the next.
    NewRequest();
    if (c.writable) root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    if (c.admin) root_->GetAdminAccess().AssumePasswordGiven();
    LogIn(mia_);
    const int32_t target = c.user == 0 ? mia_ : c.user == 1 ? ann_ : c.user;
    // Starts at a value the function does not answer in these rows. A refused call throws before
    // the assignment, so the answer is compared only in rows without an error.
    int32_t answer = -1;
    EXPECT_EQ(ErrorOf([&] {
                answer = ModifyUserRecord(
                    target, Fields({{"Name", "Changed"}, {room_entry.c_str(), c.room}}), nullptr);
              }),
              c.error);
    if (c.error == 0) {
      EXPECT_EQ(answer, c.answer);
    }
    // Ann's name can be checked here only because the row in which the administrator does change
    // it comes later. Moving that row up would make this check fail.
    if (c.error == 10104) {
      EXPECT_NE(Text(OfficeUser(ann_)->GetProperty("Name")), "Changed");
    }
  }
  // Reads both names in a fresh request, which shows that the two permitted changes were kept and
  // not just made in memory.
  NewRequest();
  EXPECT_EQ(Text(OfficeUser(mia_)->GetProperty("Name")), "Changed");
  EXPECT_EQ(Text(OfficeUser(ann_)->GetProperty("Name")), "Changed");
  // A blank name, or none, would leave the user nameless in every list.
  for (const char* blank : {" \t", ""}) {
    NewRequest();
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    LogIn(mia_);
    EXPECT_EQ(ErrorOf([&] {
                ModifyUserRecord(mia_, Fields({{"Name", blank}, {room_entry.c_str(), "1"}}), nullptr);
              }),
              kErrorBlankText);
  }
  NewRequest();
  EXPECT_EQ(Text(OfficeUser(mia_)->GetProperty("Name")), "Changed");
}

TEST_F(AddressPersonalTest, PrimaryGroupAndUsersByName) {
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  const int32_t sales = AddOfficeGroup("Sales");
  const int32_t staff = AddOfficeGroup("Staff");
  CScriptObject* mia = OfficeUser(mia_);
  // The rows run one after another on the same user. Setting "Sales" twice changes nothing the
  // second time, and 0 takes the group away. The last row starts from "Staff" and ends at 0: the
  // old group is given up before the new one is looked up, so an unknown id raises the error and
  // also leaves the user without a group.
  struct Case {
    int32_t group;
    int error;
    int32_t after;
  } cases[] = {{sales, 0, sales}, {sales, 0, sales}, {staff, 0, staff},
               {0, 0, 0},         {staff, 0, staff}, {99999, kErrorObjectNotFound, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(ErrorOf([&] { admin::SetUserGroup(mia, c.group); }), c.error);
    EXPECT_EQ(PrimaryGroup(mia_), c.after);
  }
  // There is no object of that name, so the user passed is null. That is an error even with group
  // 0, where no group has to be found.
  EXPECT_EQ(ErrorOf([&] { admin::SetUserGroup(GetAddressRoot()->GetObject("Nothing"), 0); }),
            kErrorObjectNotFound);

  // The address book's user list sets it through "FirstGID".
  LogIn(mia_);
  ModifyUserRecord(mia_, Fields({{"Name", "Mia"}, {"FirstGID", std::to_string(sales)}}), nullptr);
  EXPECT_EQ(PrimaryGroup(mia_), sales);

  // The result is compared as a pointer, so it must be the very record the office holds. Upper
  // case finds "Ann", and a name nobody has gives null without an error.
  EXPECT_EQ(FindUserByName("ANN"), OfficeUser(ann_));
  EXPECT_EQ(FindUserByName("Nobody"), nullptr);
}

// --- groups and sharing -----------------------------------------------------------

TEST_F(AddressPersonalTest, PersonsMoveBetweenOneUsersGroups) {
  const int32_t person = AddPerson({{"LastYomi", "Ito"}});
  // Ann files the card in her own group first. The rest of the test has Mia move the same shared
  // card about, which must not touch Ann's filing.
  LogIn(ann_);
  const int32_t anns = AddAddressGroup("Friends");
  SetPersonGroup(person, anns);
  NewRequest();
  LogIn(mia_);
  const int32_t second = AddAddressGroup("Second");
  const int32_t third = AddAddressGroup("Third");
  // A person is in at most one group of a given user, so each move has to leave the group before.
  // The repeated row checks that filing a card where it already is does not list it twice, and 0
  // takes it out of both groups.
  struct Case {
    int32_t group;
    std::vector<int32_t> in_second, in_third;
  } cases[] = {{second, {person}, {}}, {third, {}, {person}}, {third, {}, {person}}, {0, {}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(SetPersonGroup(person, c.group), 1);
    EXPECT_EQ(GroupPersons(second), c.in_second);
    EXPECT_EQ(GroupPersons(third), c.in_third);
  }
  // Ann's group exists, but it is looked up among Mia's groups and so counts as not found.
  EXPECT_EQ(ErrorOf([&] { SetPersonGroup(person, anns); }), kErrorObjectNotFound)
      << "another user's group";
  EXPECT_EQ(ErrorOf([&] { SetPersonGroup(99999, second); }), kErrorObjectNotFound);
  // Back to Ann, since her groups can be read only while she is logged in. Her group still holds
  // the card although Mia set hers to 0.
  NewRequest();
  LogIn(ann_);
  EXPECT_EQ(GroupPersons(anns), std::vector<int32_t>{person}) << "another user's group keeps it";
}

TEST_F(AddressPersonalTest, GroupsAreNamedRenamedAndDeleted) {
  LogIn(mia_);
  EXPECT_EQ(ErrorOf([&] { AddAddressGroup("  "); }), kErrorBlankText);
  EXPECT_TRUE(Ids(GetAddressGroups()).empty()) << "a refused name makes no group";
  const int32_t group = AddAddressGroup("Team");
  const int32_t person = AddPerson({{"LastYomi", "Ito"}});
  SetPersonGroup(person, group);
  EXPECT_EQ(ErrorOf([&] { RenameAddressGroup(group, ""); }), kErrorBlankText);
  EXPECT_EQ(ErrorOf([&] { RenameAddressGroup(99999, "X"); }), kErrorObjectNotFound);
  EXPECT_EQ(RenameAddressGroup(group, "Crew"), 1);
  EXPECT_EQ(Text(GetAddressGroup(group)->GetProperty("Name")), "Crew");

  // Stores the group as the filter of Mia's list. Deleting the group must clear it, or the list
  // would go on asking for a group that is gone; deleting an unknown id answers 0 and must leave
  // the filter alone.
  SetPersonalView(Fields({{"GID", std::to_string(group)}}));
  EXPECT_EQ(DeleteAddressGroup(99999), 0);
  EXPECT_FALSE(Personal()->GetObject("View")->GetProperty("GID").IsEmpty());
  EXPECT_EQ(DeleteAddressGroup(group), 1);
  EXPECT_TRUE(Personal()->GetObject("View")->GetProperty("GID").IsEmpty());
  // Looks at the relation from the card's side. The link between a card and its groups is kept at
  // both ends, so a deleted group must not stay behind in the card.
  auto* card =
      static_cast<CStoreObject*>(GetPersonCard(person)->GetInterface(kInterfaceNamedLists));
  EXPECT_TRUE(Ids(card->GetRelationOfKind("AUGPs", 3)).empty());
}

TEST_F(AddressPersonalTest, SharingAPrivateCard) {
  LogIn(mia_);
  const int32_t company = AddCompany({{"CompanyYomi", "Acme"}});
  // The card is private and belongs to the company. Its text must then be searchable for Mia
  // alone, so the company keeps it in a property named after her id, such as "Search7" for user 7.
  const int32_t card = AddPerson({{"LastYomi", "Ito"}, {"Memo", "secret"}}, 1, company);
  const int32_t group = AddAddressGroup("Team");
  SetPersonGroup(card, group);
  EXPECT_FALSE(
      GetCompanyCard(company)->GetProperty(("Search" + std::to_string(mia_)).c_str()).IsEmpty());

  // Sharing changes several places together: the private mark, the two person indexes, Mia's group
  // and the company's search texts. The checks that follow take them one by one, because a place
  // left out would hide the card from others or list it twice.
  EXPECT_EQ(OpenPersonToPublic(card), 1);
  CScriptObject* person = GetPersonCard(card);
  EXPECT_TRUE(person->GetProperty("Private").IsEmpty());
  EXPECT_FALSE(InIndex(GetUserPersonIndex(mia_), person));
  EXPECT_TRUE(InIndex(GetPersonIndex(), person));
  EXPECT_TRUE(GroupPersons(group).empty());
  EXPECT_TRUE(
      GetCompanyCard(company)->GetProperty(("Search" + std::to_string(mia_)).c_str()).IsEmpty());
  // The memo now has to be found by everybody, so its text has moved from Mia's own search
  // property to the one for shared cards.
  EXPECT_NE(Text(GetCompanyCard(company)->GetProperty("SearchPerson")).find("secret"),
            std::string::npos);
  // Sharing a card twice is harmless and answers 0, whereas an id without a card is an error.
  EXPECT_EQ(OpenPersonToPublic(card), 0) << "a shared card";
  EXPECT_EQ(ErrorOf([&] { OpenPersonToPublic(99999); }), kErrorObjectNotFound);
}

TEST_F(AddressPersonalTest, OnlyTheOwnerGroupsOrSharesAPrivateCard) {
  // Ann makes the card in a request of her own, because a private card belongs to the user who is
  // logged in when it is added.
  LogIn(ann_);
  const int32_t anns = AddPerson({{"LastYomi", "Baba"}}, 1);
  NewRequest();
  LogIn(mia_);
  const int32_t group = AddAddressGroup("Team");
  EXPECT_EQ(CanReadPerson(anns), 0);
  for (const char* command : {"ChangeGroup", "OpenToPublic", "AccessRead"}) {
    SCOPED_TRACE(command);
    // Drops the parameters of the round before but not the login, so each command runs as Mia with
    // one "ID" and one "Group".
    ClearRequest();
    Params({{"ID", std::to_string(anns)}, {"Group", std::to_string(group)}});
    EXPECT_EQ(RunError(command), kErrorAddressNotReadable);
  }
  // A refusal must come before any change: the card is still private and has not entered Mia's
  // group.
  EXPECT_FALSE(GetPersonCard(anns)->GetProperty("Private").IsEmpty());
  EXPECT_TRUE(GroupPersons(group).empty());
  NewRequest();
  LogIn(ann_);
  EXPECT_EQ(CanReadPerson(anns), 1);
  Params({{"ID", std::to_string(anns)}});
  EXPECT_EQ(RunError("AccessRead"), 0);

  // "Add" puts the new card into the group; an empty "Group" leaves the
  // groups alone.
  NewRequest();
  LogIn(mia_);
  Params({{"NoCompany", "1"}, {"LastYomi", "Ito"}, {"Group", std::to_string(group)}});
  const int32_t added = Run("Add").AsInt();
  EXPECT_EQ(GroupPersons(group), std::vector<int32_t>{added});
  // Without this the "Group" of the first "Add" would still be among the parameters. The second
  // card must then leave the group exactly as it was.
  ClearRequest();
  Params({{"NoCompany", "1"}, {"LastYomi", "Abe"}, {"Group", ""}});
  Run("Add");
  EXPECT_EQ(GroupPersons(group), std::vector<int32_t>{added});
}

TEST_F(AddressPersonalTest, CompanyUsers) {
  const int32_t company = AddCompany({{"CompanyYomi", "Acme"}});
  CScriptObject* card = GetCompanyCard(company);
  // Each row replaces the whole list of users of the same card. The second row leaves out 4, who
  // must lose the card from their index; the third names 9 twice and adds 0, which leaves one
  // user.
  struct Case {
    std::vector<std::string> members;
    std::vector<int32_t> shown, hidden;
  } cases[] = {{{"4", "9"}, {4, 9}, {}}, {{"9"}, {9}, {4}}, {{"9", "9", "0"}, {9}, {4}}};
  for (const Case& c : cases) {
    Pairs pairs;
    for (const std::string& member : c.members) pairs.emplace_back("Members", member);
    SetCompanyUsers(company, Fields(pairs));
    for (int32_t user : c.shown) EXPECT_TRUE(InIndex(GetUserCompanyIndex(user), card)) << user;
    for (int32_t user : c.hidden) EXPECT_FALSE(InIndex(GetUserCompanyIndex(user), card)) << user;
    // The index checks alone would not notice a user stored twice, so the length of the list is
    // compared as well: "9", "9", "0" has to give 1.
    EXPECT_EQ(GetValueCollection(card->GetObject("Users"))->GetCount(),
              static_cast<int32_t>(c.shown.size()));
  }
  EXPECT_EQ(ErrorOf([&] { SetCompanyUsers(99999, Fields({})); }), kErrorObjectNotFound);
}

// --- bulk deletion --------------------------------------------------------------------

TEST_F(AddressPersonalTest, DeletingEverySharedCard) {
  LogIn(mia_);
  // "Acme" is the first company and gets the sign "00001", which is confirmed below before
  // everything is deleted.
  const int32_t company = AddCompany({{"CompanyYomi", "Acme"}});
  const int32_t shared = AddPerson({{"LastYomi", "Ito"}, {"Mail", "ito@example.jp"}}, 0, company);
  // This private card belongs to a company that will be deleted. The card has to survive all the
  // same, together with its place in the group.
  const int32_t own = AddPerson({{"LastYomi", "Abe"}}, 1, company);
  const int32_t group = AddAddressGroup("Team");
  SetPersonGroup(own, group);
  AddCompany({{"CompanyYomi", "Beta"}});
  EXPECT_EQ(Text(GetCompanyCard(company)->GetProperty("Sign")), "00001");

  EXPECT_EQ(DeleteAllCards(), 1);
  EXPECT_EQ(Ids(GetPersonCards()), std::vector<int32_t>{own});
  EXPECT_TRUE(Ids(GetCompanyCards()).empty());
  EXPECT_EQ(GetAddressByMail("ito@example.jp"), 0);
  EXPECT_EQ(GroupPersons(group), std::vector<int32_t>{own});
  // With no company left the numbering starts over: the new company gets "00001" again, although
  // two signs had been given out before.
  EXPECT_EQ(Text(GetCompanyCard(AddCompany({{"CompanyYomi", "Gamma"}}))->GetProperty("Sign")),
            "00001");
  (void)shared;
}

TEST_F(AddressPersonalTest, DeletingOnesPrivateCards) {
  LogIn(ann_);
  const int32_t anns = AddPerson({{"LastYomi", "Baba"}}, 1);
  NewRequest();
  LogIn(mia_);
  const int32_t first = AddPerson({{"LastYomi", "Abe"}}, 1);
  const int32_t second = AddPerson({{"LastYomi", "Ito"}}, 1);
  const int32_t shared = AddPerson({{"LastYomi", "Sato"}});
  // Entries of damaged data: a card that is no person card, and a shared
  // card, both in the user's index of private cards.
  const int32_t company = AddCompany({{"CompanyYomi", "Aaa"}});
  // The index is kept by pointer to put entries in by hand. By key they stand around the real
  // cards, "AAA" before "ABE" and "SATO" after "ITO", so the deletion meets an unfit entry both
  // before and after those it has to delete.
  auto* index = static_cast<CMapIndex*>(GetUserPersonIndex(mia_)->GetInterface(kInterfaceMapIndex));
  // Asserted and not just expected: if the entries could not be added, the checks after the
  // deletion would pass without testing anything.
  ASSERT_TRUE(index->Add(Wide("AAA"), GetCompanyCard(company)));
  ASSERT_TRUE(index->Add(Wide("SATO"), GetPersonCard(shared)));

  EXPECT_EQ(DeleteAllPersonalCards(), 1);
  EXPECT_FALSE(index->Contains(Wide("ABE"), first));
  EXPECT_FALSE(index->Contains(Wide("ITO"), second));
  CObjectCollection* persons = GetObjectCollection(GetPersonCards());
  EXPECT_FALSE(persons->Contains(first));
  EXPECT_FALSE(persons->Contains(second));
  EXPECT_TRUE(persons->Contains(shared)) << "a shared card is no private card to delete";
  // Ann's private card is not in Mia's index and so is out of reach of this deletion.
  EXPECT_TRUE(persons->Contains(anns));
  // The unfit entries leave the index, but the cards they point to stay. The deletion has to look
  // at the card itself and cannot take an entry in the index as proof that the card is private.
  EXPECT_NE(GetCompanyCard(company), nullptr);
  EXPECT_FALSE(index->Contains(Wide("AAA"), company));
  EXPECT_FALSE(index->Contains(Wide("SATO"), shared));
}

TEST_F(AddressPersonalTest, DeleteAllNeedsAManager) {
  LogIn(mia_);
  const int32_t card = AddPerson({{"LastYomi", "Ito"}});
  // Turns on the check for managers and makes Mia the only one. The next two requests then differ
  // only in who is logged in.
  Params({{"Authorize", "1"}, {"Managers", std::to_string(mia_)}});
  Run("SetManager");
  NewRequest();
  LogIn(ann_);
  EXPECT_EQ(RunError("DeleteAll"), kErrorNotAddressManager);
  EXPECT_TRUE(GetObjectCollection(GetPersonCards())->Contains(card));
  NewRequest();
  LogIn(mia_);
  EXPECT_EQ(RunError("DeleteAll"), 0);
  EXPECT_FALSE(GetObjectCollection(GetPersonCards())->Contains(card));
}

// --- mail drafts ------------------------------------------------------------------------

TEST_F(AddressPersonalTest, DraftRecipients) {
  LogIn(ann_);
  // Ann's private card, which Mia may not read. It is named among the persons below and must add
  // no recipient.
  const int32_t anns = AddPerson({{"LastYomi", "Baba"}, {"Mail", "baba@example.jp"}}, 1);
  NewRequest();
  LogIn(mia_);
  OfficeUser(ann_)->SetPropertyText("Mail", "ann@example.jp");
  // The card tests two things at once. Its line break must come out as a space, since a recipient
  // has to stay on one line, and its two addresses, parted by a comma, must become two recipients
  // with the same name.
  const int32_t person = AddPerson({{"LastYomi", "Yamada"},
                                    {"FirstYomi", "Taro\nBcc: x@evil.example"},
                                    {"Mail", "taro@example.jp,t@example.jp"}});
  InitMailDraft("To");
  EXPECT_EQ(Text(Personal()->GetObject("MailDraft")->GetProperty("Field")), "To");
  // Mixes good entries with some that add nothing: the same person again under "persons", a user
  // that does not exist, a user without an address, and a name the draft does not know. None of
  // them may stop the entries after it, so Ann is still added after 99999.
  AddDraftAddresses(Fields({{"Persons", std::to_string(person)},
                            {"persons", std::to_string(person)},
                            {"Users", "99999"},
                            {"Users", std::to_string(ann_)},
                            {"Persons", std::to_string(anns)},
                            {"Users", std::to_string(mia_)},
                            {"Other", std::to_string(person)}}));
  // One recipient per address of the card; Mia has no address and adds none.
  const std::vector<std::string> expected = {
      "\"Taro Bcc: x@evil.example Yamada\" <taro@example.jp>",
      "\"Taro Bcc: x@evil.example Yamada\" <t@example.jp>", "\"Ann\" <ann@example.jp>"};
  CScriptObject* addresses = Personal()->GetObject("MailDraft")->GetObject("Address");
  EXPECT_EQ(Texts(addresses), expected);

  // Users come first and persons second. The call answers 1 even though it adds nothing new: Ann
  // and the person are already in the draft, and the other two ids give no recipient.
  EXPECT_EQ(AddDraftRecipients({ann_, 99999}, {person, anns}), 1);
  EXPECT_EQ(Texts(addresses), expected) << "each recipient once";
  // Recipients are removed by their whole text, name included, and not by address. A text that is
  // not in the draft is passed over.
  RemoveDraftAddresses(Fields({{"Mail", expected[2]}, {"Mail", "\"Nobody\" <n@example.jp>"}}));
  EXPECT_EQ(Texts(addresses), (std::vector<std::string>{expected[0], expected[1]}));

  // With both "Add" and "Remove" the command only adds.
  Params({{"Add", "1"}, {"Remove", "1"}, {"Users", std::to_string(ann_)}, {"Mail", expected[0]}});
  Run("SetMailDraftAddress");
  EXPECT_EQ(Texts(addresses), expected);
  // Starting a draft anew empties the same list object, which is why the pointer taken earlier can
  // still be read.
  InitMailDraft("Cc");
  EXPECT_TRUE(Texts(addresses).empty());
}

TEST_F(AddressPersonalTest, CardOfAMailAddress) {
  EXPECT_EQ(GetAddressByMail("taro@example.jp"), 0);
  EXPECT_EQ(GetAddressRoot()->GetObject("Mails"), nullptr) << "the lookup makes nothing";
  LogIn(ann_);
  AddPerson({{"LastYomi", "Baba"}, {"Mail", "baba@example.jp"}}, 1);
  NewRequest();
  LogIn(mia_);
  // Two cards share one address that differs only in case. The lookup ignores case and keeps to
  // the card that was added first.
  const int32_t first = AddPerson({{"LastYomi", "Yamada"}, {"Mail", "Taro@Example.jp"}});
  AddPerson({{"LastYomi", "Yamada2"}, {"Mail", "taro@example.jp"}});
  const int32_t own = AddPerson({{"LastYomi", "Abe"}, {"Mail", "abe@example.jp"}}, 1);
  // The address is taken out of the angle brackets, so a full recipient text works as well as a
  // bare address, while a name alone finds nothing. Ann's private card answers 0 for Mia, just as
  // if it did not exist, but Mia's own private card is found.
  struct Case {
    const char* text;
    int32_t id;
  } cases[] = {{"\"Yamada\" <TARO@example.jp>", first},
               {"Yamada", 0},
               {"baba@example.jp", 0},
               {"abe@example.jp", own},
               {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetAddressByMail(c.text), c.id);
  }
  EXPECT_EQ(Run("GetAddressByMail").GetType(), CValue::kNull) << "no argument";
  EXPECT_EQ(Run("GetAddressByMail", {"abe@example.jp"}).AsInt(), own);
}

// --- report entries and saved queries ---------------------------------------------------

TEST_F(AddressPersonalTest, ReportEntries) {
  const int32_t company = AddCompany({{"CompanyYomi", "Acme"}});
  const CDate april{2003, 4, 1};
  const CDate may{2003, 5, 1};
  // The entries are added as April, May, April. Listing them in the order of adding, or in its
  // reverse, would give 7, 8, 7 in both cases; the expected 8, 7, 7 shows that they are sorted by
  // date with the latest at the head.
  AddCompanyReportEntry(company, april, 7);
  AddCompanyReportEntry(company, may, 8);
  AddCompanyReportEntry(company, april, 7);
  CScriptObject* reports = GetCompanyCard(company)->GetObject("Reports");
  std::vector<std::pair<int32_t, int32_t>> listed;  // (RID, month)
  const std::vector<int32_t> entries = Ids(reports);
  for (int32_t id : entries) {
    CScriptObject* entry = GetObjectCollection(reports)->Get(id);
    listed.emplace_back(entry->GetProperty("RID").AsInt(),
                        entry->GetProperty("SetDate").AsDate().month);
  }
  EXPECT_EQ(listed, (std::vector<std::pair<int32_t, int32_t>>{{8, 5}, {7, 4}, {7, 4}}));
  // Two entries carry report 7. The search goes from the head and so finds the second in the list,
  // the same one the removal takes next.
  EXPECT_EQ(FindCompanyReportEntry(company, 7)->GetId(), entries[1]);

  RemoveCompanyReportEntry(company, 7);
  EXPECT_EQ(Ids(reports), (std::vector<int32_t>{entries[0], entries[2]}))
      << "the entry nearer the head goes";
  // Removing an unknown report, or one of an unknown company, does nothing and raises no error.
  RemoveCompanyReportEntry(company, 99);
  RemoveCompanyReportEntry(99999, 7);
  EXPECT_EQ(Ids(reports).size(), 2u);
  EXPECT_EQ(FindCompanyReportEntry(company, 99), nullptr);
  EXPECT_EQ(FindCompanyReportEntry(99999, 7), nullptr);

  EXPECT_EQ(ErrorOf([&] { AddCompanyReportEntry(99999, april, 1); }), 0) << "an unknown company";
  // 2003 was no leap year, so 29 February is no date and is refused. The count after it shows that
  // no entry was left behind.
  EXPECT_EQ(ErrorOf([&] { AddCompanyReportEntry(company, CDate{2003, 2, 29}, 1); }), 10401);
  EXPECT_EQ(Ids(reports).size(), 2u);
}

TEST_F(AddressPersonalTest, QueryConditionsTakeTheTypeOfTheirCode) {
  // The type depends on the item and the expression together. "CTime" gives a date, or a time
  // stamp once a time follows; "12" under expression 8 gives a whole number, and "12.5" a double.
  // For "Memo" the same text "12" stays text under expression 1 and becomes a number under 42.
  // Text that does not fit the type is an error.
  struct Case {
    const char* iid;
    const char* expr;
    const char* text;
    int error;
    int32_t type;
  } cases[] = {
      {"CTime", "5", "2003/4/1", 0, CValue::kDate},
      {"ctime", "5", "2003/4/1 10:30", 0, CValue::kTimeStamp},
      {"MTime", "3", "abc", kErrorAddressConditionValue, 0},
      {"Memo", "5", "abc", 0, CValue::kUString},
      {"12", "8", "12.5", 0, CValue::kDouble},
      {"12", "8", "12", 0, CValue::kInt},
      {"12", "8", "abc", kErrorAddressConditionValue, 0},
      {"Memo", "1", "12", 0, CValue::kUString},
      {"Memo", "42", "12", 0, CValue::kInt},
  };
  LogIn(mia_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.iid) + " " + c.expr + " " + c.text);
    int32_t id = 0;
    EXPECT_EQ(ErrorOf([&] {
                id = AddAddressQuery(
                    "Q", 0, 1, 0, Fields({{"IID0", c.iid}, {"Expr0", c.expr}, {"Text0", c.text}}));
              }),
              c.error);
    // A refused query leaves no id to look up, so the remaining checks apply only to rows that
    // were accepted.
    if (c.error) continue;
    CScriptObject* condition =
        GetObjectCollection(
            GetCollectionMember(GetAddressQueries(), id, 0)->GetObject("Conditions"))
            ->GetHead();
    EXPECT_EQ(condition->GetProperty("Text").GetType(), c.type);
    // The code is matched without regard to case but stored as it was sent: "ctime" stays in lower
    // case.
    EXPECT_EQ(Text(condition->GetProperty("IID")), c.iid);
  }
  const int32_t id = AddAddressQuery(
      "Q", 0, 1, 0, Fields({{"IID0", "CTime"}, {"Expr0", "5"}, {"Text0", "2003/4/1 10:30"}}));
  CScriptObject* condition =
      GetObjectCollection(GetCollectionMember(GetAddressQueries(), id, 0)->GetObject("Conditions"))
          ->GetHead();
  // The type alone would not show that the time was read correctly, so the day, hour and minute
  // are compared too.
  const CDateTime& stamp = condition->GetProperty("Text").AsDateTime();
  EXPECT_EQ(stamp.date.day, 1);
  EXPECT_EQ(stamp.time.hour, 10);
  EXPECT_EQ(stamp.time.minute, 30);
}

TEST_F(AddressPersonalTest, SavedQueries) {
  LogIn(mia_);
  EXPECT_EQ(ErrorOf([&] { AddAddressQuery(" ", 0, 0, 0, Fields({})); }), kErrorBlankText);
  EXPECT_TRUE(Ids(GetAddressQueries()).empty());

  // The count is bounded by the entries there are: a huge one ends at once.
  const int32_t id = AddAddressQuery("Mine", 1, 1000000000, 1,
                                     Fields({{"IID0", "Memo"},
                                             {"Expr0", "1"},
                                             {"Text0", "x"},
                                             {"Member", "8"},
                                             {"Member", "8"},
                                             {"Member", "9"}}));
  CScriptObject* query = GetCollectionMember(GetAddressQueries(), id, 0);
  EXPECT_EQ(query->GetProperty("OR").AsInt(), 1);
  EXPECT_EQ(query->GetProperty("Limited").AsInt(), 1);
  EXPECT_EQ(GetValueCollection(query->GetObject("Users"))->GetCount(), 2);
  // Six entries were sent, three for the condition and three members, so the count of one billion
  // is cut to 6 even though only "IID0" is among them.
  EXPECT_EQ(Ids(query->GetObject("Conditions")).size(), 6u) << "one per entry at most";
  EXPECT_EQ(query->GetProperty("UID").AsInt(), mia_);

  // A change replaces the whole query and does not merge. The count of 0 wins over the "IID0" that
  // is sent, "Limited" is removed and not stored as 0, and the users go because no "Member" came.
  ModifyAddressQuery(id, "Renamed", 0, 0, 0, Fields({{"IID0", "Memo"}}));
  EXPECT_EQ(Text(query->GetProperty("Name")), "Renamed");
  EXPECT_TRUE(Ids(query->GetObject("Conditions")).empty()) << "count 0 leaves no condition";
  EXPECT_TRUE(query->GetProperty("Limited").IsEmpty());
  EXPECT_EQ(GetValueCollection(query->GetObject("Users"))->GetCount(), 0);
  EXPECT_EQ(ErrorOf([&] { ModifyAddressQuery(99999, "X", 0, 0, 0, Fields({})); }),
            kErrorObjectNotFound);
  EXPECT_EQ(ErrorOf([&] { ModifyAddressQuery(id, "", 0, 0, 0, Fields({})); }),
            kErrorBlankText);

  // The first call deletes the query; the second finds none and answers 0 where a change of an
  // unknown id would raise an error.
  EXPECT_EQ(DeleteAddressQuery(id), 1);
  EXPECT_EQ(DeleteAddressQuery(id), 0);
}

}  // namespace
