// Distribution lists: the folder set, folders and members, the refresh and
// pruning of members, the address text and the command object's reading of
// "MembersData".
#include "modules/address/address_errors.h"
#include "modules/address/distribution_list_manager.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/files/database_entry.h"
#include "modules/address/address_cards.h"
#include "modules/address/address_test_support.h"
#include "modules/address/distribution_list_commands.h"
#include "store/base/store_errors.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"

namespace {

namespace names = distribution_list_names;

// Brings UTF-16 answers into the encoding of the expected literals, so that they compare as plain
// strings.
std::string Local(const std::u16string& text) { return CUString::FromUTF16(text).ToLocal(); }

// The findings joined with "|"; a braced list runs its calls in order.
std::string Join(std::initializer_list<std::string> findings) {
  std::string line;
  for (const std::string& finding : findings) line += finding + "|";
  // Only the last bar goes, so empty findings stay visible: "1" and "" give "1||" and then "1|".
  if (!line.empty()) line.pop_back();
  return line;
}

// Provides two users, Ann to be referred to and Mia to own the lists, with helpers that make
// cards, references and folders. Emails refreshes and prunes the members while Count does not, so
// the order in which a test calls them is part of what it checks.
class DistributionListTest : public AddressTest {
 protected:
  void SetUp() override {
    AddressTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function; without this check the lines
    // below would run on a fixture that was not set up.
    if (HasFatalFailure()) return;
    // Ann's reading and mail, as "ModifyUser" sets them.
    CScriptObject* ann = GetObjectCollection(root_->GetObject("Users"))->Get(ann_);
    ann->SetPropertyText("Yomi", "ばば");
    ann->SetPropertyText("Mail", "b@example.jp");
    // The manager works on the logged-in user's personal database, so the folders made by these
    // tests are Mia's.
    LogIn(mia_);
  }

  static CDistributionListManager& Manager() { return CDistributionListManager::GetInstance(); }

  // The mail text goes into the card as it is and may hold several addresses, none, or something
  // that is not an address.
  int32_t Person(const char* first, const char* last, const char* mail) {
    return NewPerson({{"FirstYomi", first}, {"LastYomi", last}, {"Mail", mail}})->GetId();
  }
  // Type 2 refers to a user, 0 and 1 to an address card. The names and the mail stay null, so what
  // a test reads back from them came from the refresh.
  static CDistributionListMemberData Ref(int32_t id, int32_t type) {
    CDistributionListMemberData data;
    data.object_ref_id.SetInt(id);
    data.object_ref_type.SetInt(type);
    return data;
  }
  // A new folder holding members of the references, in order.
  int32_t Folder(const std::vector<CDistributionListMemberData>& members) {
    // The folders all get the same name; tests tell them apart by id alone.
    const int32_t id = Manager().AddFolder("Sales")->GetId();
    for (const auto& data : members) EXPECT_NE(Manager().AddMember(id, data), nullptr);
    return id;
  }
  static std::string Emails(int32_t folder) { return Local(Manager().GetEmails(folder)); }
  static std::string Count(int32_t folder) {
    return std::to_string(Manager().TotalMembers(folder));
  }

  // Gives direct access to a database, for tests that take away a root object the manager relies
  // on.
  CObjectDatabase& Database(const char* name) { return root_->GetDatabaseEntry(name)->database; }
};

// One case of the table: what it shows, as one line of findings.
struct ListCase {
  const char* what;
  std::function<std::string()> run;
  const char* expected;
};

// The cases run one after another on the same fixture. Each makes its own folder, and one that
// changes a shared user has to undo that.
TEST_F(DistributionListTest, RefreshPruningAndAddressTexts) {
  const std::vector<ListCase> cases = {
      {"a deleted card's member is counted until the next read drops it",
       [this] {
         const int32_t card = Person("たろう", "やまだ", "taro@example.jp");
         const int32_t folder = Folder({Ref(card, 0), Ref(ann_, 2)});
         // Taken before the card is deleted. Afterwards the count is still 2, the next Emails call
         // drops the member, and the count becomes 1.
         const std::string before = Emails(folder);
         DeletePersonCard(card);
         return Join({before, Count(folder), Emails(folder), Count(folder)});
       },
       "\"たろう やまだ\" <taro@example.jp>, \"Ann\" <b@example.jp>|2|"
       "\"Ann\" <b@example.jp>|1"},
      {"a user member keeps its first name; its last name becomes the reading; it is shown "
       "under the user's name",
       [this] {
         // The values given here differ from Ann's own, which shows what the refresh replaces:
         // "Old" becomes her reading and the old mail her present one, while "Bee" stays.
         CDistributionListMemberData data = Ref(ann_, 2);
         data.first_name = Wide("Bee");
         data.last_name = Wide("Old");
         data.email = Wide("old@example.jp");
         const int32_t folder = Folder({data});
         // GetMembers has refreshed the folder by now; its head is the only member.
         CScriptObject* member = GetObjectCollection(Manager().GetMembers(folder))->GetHead();
         auto copy = Manager().GetMember(folder, member->GetId());
         return Join({copy->first_name.AsText(), copy->last_name.AsText(), copy->email.AsText(),
                      member->GetProperty(names::kName).AsText(), Emails(folder)});
       },
       "Bee|ばば|b@example.jp|Ann|\"Ann\" <b@example.jp>"},
      {"a user without a name is shown under the names it was added with",
       [this] {
         CDistributionListMemberData data = Ref(ann_, 2);
         data.first_name = Wide("Bee");
         CScriptObject* ann = GetObjectCollection(root_->GetObject("Users"))->Get(ann_);
         ann->SetPropertyText("Name", "");
         // Read while the user's name is empty, so the display name falls back to the first name
         // "Bee" and the reading that replaced the last name.
         const std::string emails = Emails(Folder({data}));
         // Put back so that later cases meet the same Ann.
         ann->SetPropertyText("Name", "Ann");
         return emails;
       },
       "\"Bee ばば\" <b@example.jp>"},
      {"both names empty",
       [this] { return Emails(Folder({Ref(Person("", "", "a@x.jp"), 1)})); },
       "\"\" <a@x.jp>"},
      {"a card with two addresses gives a recipient for each, once; one without any, none",
       [this] {
         // A comma and a line break both separate addresses. The third differs from the first only
         // in the case of its domain, so it counts as a repeat and the first spelling stays: three
         // entries, two recipients.
         const int32_t two = Person("たろう", "やまだ", "t@x.jp, <T2@Y.jp>\nt@X.jp");
         const int32_t none = Person("じろう", "いとう", "");
         const int32_t bad = Person("はな", "", "not an address");
         // The members without an address are placed around the one with two, so the text also
         // shows that they leave no empty entry or stray comma. Mia has no mail address either.
         const int32_t folder = Folder({Ref(none, 0), Ref(two, 0), Ref(bad, 0), Ref(mia_, 2)});
         std::string skipped;
         for (int32_t id : Ids(Manager().GetMembers(folder))) {
           CHDistributionListMember* member = Manager().FindFolder(folder)->FindMember(id);
           // A member without an address is not pruned: it stays in the folder with its display
           // name and merely gives no recipient.
           if (member->GetProperty(names::kAddresses).AsUString().text().empty()) {
             skipped += Local(member->GetDisplayName()) + ";";
           }
         }
         return Join({Emails(folder), skipped});
       },
       "\"たろう やまだ\" <t@x.jp>, \"たろう やまだ\" <T2@Y.jp>|じろう いとう;はな;Mia;"},
      {"an empty folder: no text, no count, no \"Members\", no draft ids",
       [this] {
         const int32_t folder = Folder({});
         // The vectors start with one entry each to show that SplitMemberRefs discards earlier
         // contents; if it only appended, the sum below would be 2 instead of 0.
         std::vector<int32_t> users{1};
         std::vector<int32_t> persons{2};
         Manager().FindFolder(folder)->SplitMemberRefs(users, persons);
         return Join({Emails(folder), Count(folder), Manager().GetMembers(folder) ? "members" : "none",
                      std::to_string(users.size() + persons.size())});
       },
       "|0|none|0"},
      {"renaming to an empty name",
       [this] {
         // AddFolder would refuse the empty name, so the folder is made with a normal one first.
         const int32_t folder = Folder({});
         return Join({std::to_string(Manager().RenameFolder(folder, "")),
                      Manager().FindFolder(folder)->GetProperty(names::kFolderName).AsText()});
       },
       "1|"},
      {"UpdateFolder without members empties the folder",
       [this] {
         // Replacing the members by none is a success and answers 1; 0 is kept for a missing
         // folder or a member that cannot be added.
         const int32_t folder = Folder({Ref(ann_, 2), Ref(mia_, 2)});
         return Join({std::to_string(Manager().UpdateFolder(folder, {})), Count(folder)});
       },
       "1|0"},
      {"another user's private card is dropped like a deleted one",
       [this] {
         // The card exists but is private and belongs to Ann, while Mia is logged in. It is
         // counted once, then the read cannot resolve it and drops the member.
         CScriptObject* card = NewPerson({{"FirstYomi", "はなこ"},
                                          {"Mail", "hanako@example.jp"},
                                          {"Private", "1"},
                                          {"UID", std::to_string(ann_)}});
         const int32_t folder = Folder({Ref(card->GetId(), 0)});
         return Join({Count(folder), Emails(folder), Count(folder)});
       },
       "1||0"},
      {"control characters of names become blanks and break up the mail; quotes go",
       [this] {
         const int32_t card = Person("a\nb", "c\"\\d", "x@example.jp\r\nBcc: y@example.jp");
         return Emails(Folder({Ref(card, 0)}));
       },
       "\"a b cd\" <x@example.jp>, \"a b cd\" <y@example.jp>"},
      {"an unknown reference type and a user the office lacks never resolve",
       [this] {
         // One reference fails by its type, the other by its id. Adding does not check either, so
         // both are counted until the read removes them.
         const int32_t folder = Folder({Ref(ann_, 7), Ref(9999, 2)});
         return Join({Count(folder), Emails(folder), Count(folder)});
       },
       "2||0"},
      {"a folder in the set a new user's personal database got, after a commit",
       [this] {
         const int32_t folder = Folder({Ref(Person("じろう", "いとう", "j@example.jp"), 0)});
         // The folder is looked up again in a second request, so it has to come from what was
         // stored.
         NewRequest();
         LogIn(mia_);
         auto* set = static_cast<CPersistentObject*>(Manager().GetFolderSet());
         CHDistributionListFolder* found = Manager().FindFolder(folder);
         // The class name proves that the set came with the database: one made by GetFolderSet
         // would be a "TreeSet".
         return Join({set->GetClassName(),
                      found ? found->GetProperty(names::kFolderName).AsText() : "none",
                      Emails(folder)});
       },
       "HDistributionListFolders|Sales|\"じろう いとう\" <j@example.jp>"},
  };
  for (const ListCase& c : cases) {
    // Adds the case's description to a failure message; as the check below is not fatal, the
    // remaining cases still run.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(), c.expected);
  }
}

TEST_F(DistributionListTest, APersonalDatabaseWithoutFolderSetGetsATreeSet) {
  // Makes sure there is a set to remove, so that the next step really tests a missing one.
  ASSERT_NE(Manager().GetFolderSet(), nullptr);
  ASSERT_TRUE(Database("Personal").RemoveRootObject(names::kDistributionList));
  // Adding the folder goes through GetFolderSet, which makes and registers the new set on the way.
  const int32_t folder = Folder({Ref(ann_, 2)});
  NewRequest();
  LogIn(mia_);
  EXPECT_STREQ(static_cast<CPersistentObject*>(Manager().GetFolderSet())->GetClassName(),
               "TreeSet");
  // The member is still there in the second request, so the replacement set was stored with its
  // contents.
  EXPECT_EQ(Count(folder), "1");
}

// A missing address book says nothing about the cards: the members stay.
TEST_F(DistributionListTest, AnAddressBookOutOfReachDropsNoMember) {
  const int32_t folder = Folder({Ref(Person("たろう", "やまだ", "taro@example.jp"), 0)});
  ASSERT_TRUE(Database("Address").RemoveRootObject("Address"));
  // The read fails with an error instead of treating every card as deleted; the count below
  // confirms that nothing was pruned.
  EXPECT_EQ(ErrorOf([&] { Emails(folder); }), kErrorObjectNotFound);
  EXPECT_EQ(Count(folder), "1");
}

TEST_F(DistributionListTest, FolderAndMemberOperationsAndTheirRefusals) {
  EXPECT_EQ(ErrorOf([] { Manager().AddFolder(""); }), kErrorDistributionListNoName);
  EXPECT_EQ(ErrorOf([] { Manager().AddFolder(nullptr); }), kErrorDistributionListNoName);
  const int32_t card = Person("たろう", "やまだ", "taro@example.jp");
  const int32_t folder = Folder({Ref(card, 0), Ref(ann_, 2), Ref(mia_, 2)});
  // Holds the same user as the first folder, yet its member has an id of its own, which the checks
  // below try on the wrong folder.
  const int32_t other = Folder({Ref(ann_, 2)});
  const std::vector<int32_t> members = Ids(Manager().GetMembers(folder));
  ASSERT_EQ(members.size(), 3u);

  // Ids of another folder's member, or of a folder, name nothing here.
  const int32_t foreign = Ids(Manager().GetMembers(other)).at(0);
  EXPECT_EQ(Manager().DeleteMember(folder, foreign), 0);
  EXPECT_EQ(Manager().GetMember(folder, foreign), nullptr);
  EXPECT_EQ(Manager().FindFolder(members[0]), nullptr);
  EXPECT_EQ(Manager().DeleteMember(folder, members[1]), 1);
  // Taking out the middle member leaves the others in their order with their ids unchanged.
  EXPECT_EQ(Ids(Manager().GetMembers(folder)), (std::vector<int32_t>{members[0], members[2]}));

  std::vector<int32_t> users;
  std::vector<int32_t> persons;
  Manager().FindFolder(folder)->SplitMemberRefs(users, persons);
  // Ann's member was deleted above, which leaves Mia as the only user and the card as the only
  // person.
  EXPECT_EQ(users, std::vector<int32_t>{mia_});
  EXPECT_EQ(persons, std::vector<int32_t>{card});

  // FindFolder turns away 0 and -1 by their sign and 999999 because the set does not contain it;
  // callers see no difference.
  for (int32_t missing : {0, -1, 999999}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(Manager().FindFolder(missing), nullptr);
    EXPECT_EQ(Manager().RenameFolder(missing, "x"), 0);
    EXPECT_EQ(Manager().DeleteFolder(missing), 0);
    EXPECT_EQ(Manager().DeleteMembers(missing), 0);
    EXPECT_EQ(Manager().UpdateFolder(missing, {}), 0);
    EXPECT_EQ(Manager().AddMember(missing, Ref(ann_, 2)), nullptr);
    EXPECT_EQ(Manager().GetMembers(missing), nullptr);
    // The member id is a real one, so the error can only come from the folder, which is looked up
    // first.
    EXPECT_EQ(ErrorOf([&] { Manager().GetMember(missing, members[0]); }),
              kErrorDistributionListNoFolder);
    EXPECT_EQ(ErrorOf([&] { Manager().SetMailDraftAddress(missing); }),
              kErrorDistributionListNoFolder);
  }

  EXPECT_EQ(Manager().DeleteMembers(folder), 1);
  EXPECT_EQ(Count(folder), "0");
  EXPECT_EQ(Manager().DeleteFolder(folder), 1);
  EXPECT_EQ(Manager().FindFolder(folder), nullptr);
  // The second folder is still in the set at this point, so DeleteAll has something to remove.
  EXPECT_EQ(Manager().DeleteAll(), 1);
  EXPECT_EQ(GetObjectCollection(Manager().GetFolderSet())->GetCount(), 0);
}

// "UpdateFolder" reads each "MembersData" as id "_" type, as atol reads them.
TEST_F(DistributionListTest, MembersDataAsTheCommandReadsThem) {
  // Eight pairs give seven members: "Other" is skipped, while the lower-case "membersdata" is
  // taken. The texts cover a leading blank with a sign, no "_", no digits, a second "_", a number
  // too large for 32 bits, a plus sign and an empty text.
  Params({{"MembersData", "12_2"},
          {"Other", "5_0"},
          {"membersdata", " -5_0"},
          {"MembersData", "7"},
          {"MembersData", "x_2"},
          {"MembersData", "3_1_2"},
          {"MembersData", "99999999999_+2"},
          {"MembersData", ""}});
  std::vector<std::pair<int32_t, int32_t>> refs;
  for (const auto& data : CDistributionListCommands::ReadMembersData(GetRequestParameters())) {
    EXPECT_TRUE(data->first_name.IsEmpty() && data->email.IsEmpty() &&
                data->object_ref_group.IsEmpty());
    refs.emplace_back(data->object_ref_id.AsLong(), data->object_ref_type.AsLong());
  }
  // The order of the pairs is kept. "x" reads as 0, 99999999999 stops at INT32_MAX, "+2" is 2, and
  // the empty text gives 0 for both parts.
  EXPECT_EQ(refs, (std::vector<std::pair<int32_t, int32_t>>{
                      {12, 2}, {-5, 0}, {7, 7}, {0, 2}, {3, 1}, {INT32_MAX, 2}, {0, 0}}));
}

TEST_F(DistributionListTest, GetMemberAnswersTheRefreshedMemberOrNone) {
  const int32_t card = Person("たろう", "やまだ", "taro@example.jp");
  const int32_t folder = Folder({Ref(card, 0)});
  const int32_t member = Ids(Manager().GetMembers(folder)).at(0);
  // The same parameters serve both calls below, so only the deletion of the card can change the
  // answer.
  Params({{"FolderID", std::to_string(folder)}, {"MemberID", std::to_string(member)}});
  const CValue found = RunModuleCommand("DistributionList", "getmember", {});
  // Fatal, because the following lines use the object.
  ASSERT_NE(found.AsObject(), nullptr);
  EXPECT_EQ(found.AsObject()->GetId(), member);
  EXPECT_STREQ(found.AsObject()->GetProperty(names::kLastName).AsText(), "やまだ");
  DeletePersonCard(card);
  const CValue gone = RunModuleCommand("DistributionList", "GetMember", {});
  // The answer keeps the object type with nothing in it, rather than being the null value that an
  // unknown command name gives.
  EXPECT_EQ(gone.GetType(), CValue::kObjectRef);
  EXPECT_EQ(gone.AsObject(), nullptr);
  // The command itself dropped the member while refreshing it, since Count would not have done so.
  EXPECT_EQ(Count(folder), "0");
}

}  // namespace
