// The to-do, category, address and memo uploads as a device sends them, in
// requests against a temporary instance (server zone UTC0) on 2030-03-17.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/groupware/module_test_support.h"
#include "modules/address/address_cards.h"
#include "modules/address/address_items.h"
#include "modules/address/address_records.h"
#include "modules/admin/personal_data.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "modules/folders/personal/to_do_list.h"
#include "modules/sync/sync_support.h"
#include "platform/files/output_capture.h"
#include "store/base/error_of.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

constexpr int32_t kRequestTime = 1900000000;  // 2030-03-17 17:46:40 UTC

// Gives each test two users and leaves Ann logged in with a request open. Tests call StartRequest
// again between uploads to act as separate requests, or to switch to Bob.
class PersonalUploadTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // before users are added to an instance that was not set up.
    if (HasFatalFailure()) return;
    ann_ = AddOfficeUser("ann", "Ann");
    bob_ = AddOfficeUser("bob", "Bob");
    StartRequest(ann_);
  }

  // Every request runs at the same fixed time, which is why a default end date can be expected as
  // 2030/3/17.
  void StartRequest(int32_t user) {
    NewRequest(kRequestTime);
    LogIn(user);
  }

  // Runs the command on the request parameters of "name=value" words and
  // answers what it printed.
  std::string Upload(const char* command, const std::vector<std::string>& words,
                     std::initializer_list<std::string> arguments = {}) {
    // Parameters of an earlier upload in the same request would otherwise be sent again with this
    // one.
    GetRequestParameters().RemoveAll();
    for (const std::string& word : words) {
      // Splits at the first equals sign, so a value may hold further ones. Each word needs one:
      // without it, npos + 1 wraps round to 0 and the whole word would become both name and value.
      const size_t equals = word.find('=');
      Param(word.substr(0, equals).c_str(), word.substr(equals + 1));
    }
    // The capture has to stand before the command runs. If the command throws, nothing is returned
    // and the caller's string keeps its old content.
    platform::OutputCapture output(true);
    RunModuleCommand("Sync", command, arguments);
    return output.Take();
  }

  // The server id of the first new-record pair of a reply.
  static int32_t NewId(const std::string& reply) {
    // In "100\n7,12\n" the first comma follows the 7, and atoi reads 12 and stops at the line
    // break. A reply with only the time line has no comma and gives 0.
    const size_t comma = reply.find(',');
    return comma == std::string::npos ? 0 : std::atoi(reply.c_str() + comma + 1);
  }

  int32_t ann_ = 0;
  int32_t bob_ = 0;
};

// --- to-do -------------------------------------------------------------------------

class ToDoUploadTest : public PersonalUploadTest {
 protected:
  static std::vector<CScriptObject*> Items() {
    // Reads the list of whoever is logged in, so the same call sees Ann's or Bob's items depending
    // on the last StartRequest.
    return sync_service::MembersOf(GetToDoElements());
  }

  // "name|priority|finished|end date|index" of an item, the index being
  // "current", "history" (under its end date) or "none".
  static std::string Describe(CScriptObject* item) {
    const CValue& end = item->GetProperty("EndDate");
    std::string text = std::string(item->GetProperty("Name").AsText()) + "|" +
                       std::to_string(item->GetProperty("Priority").AsInt()) + "|" +
                       std::to_string(item->GetProperty("Finish").AsInt()) + "|";
    // An open item has no date here, which leaves the part empty, as in "A|3|0||current".
    if (end.GetType() == CValue::kDate) {
      const CDate& date = end.AsDate();
      text += std::to_string(date.year) + "/" + std::to_string(date.month) + "/" +
              std::to_string(date.day);
    }
    const bool current = GetObjectCollection(GetToDoCurrent())->Contains(item->GetId());
    auto* history = static_cast<CMapIndex*>(GetToDoHistory()->GetInterface(kInterfaceMapIndex));
    // Looked up under the date the item holds now, so a history entry left under an older date
    // does not count as filed. "both" shows an item that was added to one index without leaving
    // the other.
    const bool filed = end.GetType() == CValue::kDate && history->Contains(end, item->GetId());
    return text + "|" + (current ? (filed ? "both" : "current") : (filed ? "history" : "none"));
  }

  static std::string DescribeAll() {
    std::vector<CScriptObject*> items = Items();
    // Sorted by id so that the expected texts do not depend on the order in which the collection
    // gives its members.
    std::sort(items.begin(), items.end(),
              [](CScriptObject* a, CScriptObject* b) { return a->GetId() < b->GetId(); });
    std::string text;
    for (CScriptObject* item : items) text += Describe(item) + ";";
    return text;
  }
};

// Each "i" closes the record before it and opens the next, so the last "i=0" in a row is there to
// complete the final record. The first case leaves it out and expects the open record to be
// dropped.
TEST_F(ToDoUploadTest, RecordsBecomeItemsWithTheirDefaultsAndIndexes) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    const char* items;
  } cases[] = {
      {"a record open at rt is dropped", {"i=0", "n=A", "rt=ts.1"}, ""},
      {"an empty title creates nothing", {"i=0", "n=", "i=0"}, ""},
      {"no p is priority 3 after a record with 2",
       {"i=0", "n=A", "p=2", "i=0", "n=B", "i=0"},
       "A|2|0||current;B|3|0||current;"},
      {"finished without e ends on the request date",
       {"i=0", "n=A", "f=1", "i=0"},
       "A|3|1|2030/3/17|history;"},
      {"finished with e ends then", {"i=0", "n=A", "f=1", "e=da.2030.1.5", "i=0"},
       "A|3|1|2030/1/5|history;"},
      {"f other than 1 is open", {"i=0", "n=A", "f=2", "e=da.2030.1.5", "i=0"}, "A|3|0||current;"},
  };
  for (const Case& c : cases) {
    StartRequest(ann_);
    // All cases share one instance, so the items of the case before must go first. Their ids are
    // gathered into a vector before the deletion starts, so the list is not walked while it
    // shrinks.
    DeleteToDoItems([] {
      std::vector<int32_t> ids;
      for (CScriptObject* item : Items()) ids.push_back(item->GetId());
      return ids;
    }());
    Upload("ToDo", c.words);
    EXPECT_EQ(DescribeAll(), c.items) << c.what;
  }
}

// Follows one item from finished to open, back to finished and finally deleted, checking after
// each step that it sits in exactly one index. In between, unknown ids and another user's upload
// must leave it alone.
TEST_F(ToDoUploadTest, ChangesMoveItemsBetweenIndexesAndDeletesRemoveThem) {
  const std::string reply =
      Upload("ToDo", {"Label=T", "i=0", "n=A", "f=1", "l=da.2030.4.1", "c=Work", "s=7", "i=0",
                      "rt=ts.100"});
  const int32_t id = NewId(reply);
  // The 100 comes from "rt=ts.100", and the 7 is the record's own "s=7", paired with the id the
  // server gave the new item.
  EXPECT_EQ(reply, "100\n7," + std::to_string(id) + "\n");
  CScriptObject* item = GetToDoItem(id);
  EXPECT_EQ(Describe(item), "A|3|1|2030/3/17|history");
  EXPECT_EQ(item->GetProperty("LimitDate").AsDate().month, 4);
  EXPECT_STREQ(item->GetProperty("Category").AsText(), "Work");

  StartRequest(ann_);
  // No "f" means open, so the item must leave the history entry under 2030/3/17 and enter the
  // current list. The empty "n" must not wipe the name.
  Upload("ToDo", {"i=" + std::to_string(id), "p=1", "n=", "i=0"});
  item = GetToDoItem(id);
  EXPECT_EQ(Describe(item), "A|1|0||current") << "finished to open, the title kept";
  EXPECT_TRUE(item->GetProperty("LimitDate").IsEmpty()) << "no l removes the limit";

  StartRequest(ann_);
  // The priority expected below is 3 and not the 1 stored just before, because a change without
  // "p" writes the default.
  Upload("ToDo", {"i=" + std::to_string(id), "n=A", "f=1", "e=da.2030.2.2", "i=0"});
  EXPECT_EQ(Describe(GetToDoItem(id)), "A|3|1|2030/2/2|history") << "open to finished";

  StartRequest(ann_);
  // Tries both paths for an unknown id: 999 comes with a field and is a change, 998 comes alone
  // and is a deletion. Neither may throw or create an item.
  Upload("ToDo", {"i=999", "n=X", "i=0", "i=998", "i=0"});
  EXPECT_EQ(DescribeAll(), "A|3|1|2030/2/2|history;") << "unknown ids are passed over";

  // Bob's upload names Ann's item: Bob's own list does not hold it.
  StartRequest(bob_);
  Upload("ToDo", {"i=" + std::to_string(id), "i=0"});
  // The count has to be taken as Ann, since Items would otherwise read Bob's list.
  StartRequest(ann_);
  EXPECT_EQ(Items().size(), 1u);

  // The same words Bob sent, now from the owner, do delete the item; so it was the user, not the
  // form of the request, that protected it before.
  Upload("ToDo", {"i=" + std::to_string(id), "i=0"});
  EXPECT_EQ(DescribeAll(), "");
  StartRequest(ann_);
  // The logout happens inside the lambda, after StartRequest has logged Ann in, so the upload runs
  // in an open request without a user.
  EXPECT_EQ(ErrorOf([&] { LogOut(); Upload("ToDo", {"i=0", "n=A", "i=0"}); }),
            kErrorSyncNotLoggedIn);
}

TEST_F(PersonalUploadTest, CategoriesAreReplacedByTheNonEmptyCs) {
  // Fetches the list anew on every call, because each upload empties and refills it. A missing
  // list reads as empty text too.
  auto categories = [] {
    CValueCollection* list = GetValueCollection(GetToDoObject()->GetObject("Categories"));
    std::string text;
    for (int32_t i = 0; list != nullptr && i < list->GetCount(); ++i) {
      text += std::string(list->GetAt(i).AsText()) + ";";
    }
    return text;
  };
  // This command prints no reply at all, not even a time line.
  EXPECT_EQ(Upload("ToDoCategory", {"c=Home", "x=1", "c=", "c=12", "c=Work"}), "");
  EXPECT_EQ(categories(), "Home;12;Work;");
  // The index counts from 0: Home is 0, 12 is 1, Work is 2. It also shows that the lookup by name
  // follows categories added after the list was emptied.
  EXPECT_EQ(GetToDoCategoryIndex("Work"), 2);
  Upload("ToDoCategory", {"x=1"});
  EXPECT_EQ(categories(), "") << "no c empties the list";
}

// --- addresses ----------------------------------------------------------------------

class AddressUploadTest : public PersonalUploadTest {
 protected:
  static std::string Property(int32_t id, const char* name) {
    // The card is used without a check, so the id must name an existing one. A null text becomes
    // "", since a std::string cannot be built from null.
    const char* text = GetPersonCard(id)->GetProperty(name).AsText();
    return text != nullptr ? text : "";
  }

  // The names of the current user's groups that hold the card.
  static std::string GroupsOf(int32_t id) {
    // Each name is followed by a semicolon, so a card in no group gives "" and one in two groups
    // gives both names. Groups without a person list are skipped.
    std::string names;
    for (CScriptObject* group : sync_service::MembersOf(GetAddressGroups())) {
      CObjectCollection* list = GetObjectCollection(
          GetRelationObject(group, "PersonIndex", 3, "AUGPs", "AddressPersonList"));
      if (list != nullptr && list->Contains(id)) {
        names += std::string(group->GetProperty("Name").AsText()) + ";";
      }
    }
    return names;
  }

  static void RequireTel() {
    GetChildObject(GetPersonSettings(), "Tel", kInterfaceNamedLists, "Object")
        ->SetPropertyInt("Necessary", 1);
  }

  // Wraps the fields into one complete new record: the first "i=0" opens it and the second closes
  // it. "s=1" is the device's key in the reply pair from which NewId takes the server id.
  int32_t Create(const std::vector<std::string>& fields) {
    std::vector<std::string> words = {"Label=T", "i=0"};
    words.insert(words.end(), fields.begin(), fields.end());
    words.insert(words.end(), {"s=1", "i=0", "rt=ts.1"});
    return NewId(Upload("Address", words));
  }
};

TEST_F(AddressUploadTest, ItemNumbersFillTheCardsFields) {
  // Stays in force for every row, though only the last three look at the telephone.
  RequireTel();
  struct Case {
    const char* what;
    std::vector<std::string> fields;
    const char* property;
    const char* value;
  } cases[] = {
      {"-1 gives the first name", {"-1=Taro"}, "FirstName", "Taro"},
      {"-1 gives its reading too", {"-1=Taro"}, "FirstYomi", "Taro"},
      {"-2 gives the last name", {"-2=Yamada"}, "LastName", "Yamada"},
      {"the first -3 wins", {"-1=Taro", "-3=First", "-3=Second"}, "Post", "First"},
      {"-10 is the mail", {"-2=Sato", "-10=t@x.test"}, "Mail", "t@x.test"},
      {"a required Tel left out", {"-1=Taro"}, "Tel", "(required)"},
      {"a required Tel sent empty", {"-2=Sato", "-9="}, "Tel", "(required)"},
      {"a required Tel sent", {"-2=Sato", "-9=03-1"}, "Tel", "03-1"},
  };
  for (const Case& c : cases) {
    // Cards of earlier rows stay in the address book; each row reads only the card whose id its
    // own Create returned.
    StartRequest(ann_);
    int32_t id = 0;
    // These two stop the test instead of going on, because the checks below use the card without
    // testing it for null.
    ASSERT_EQ(ErrorOf([&] { id = Create(c.fields); }), 0) << c.what;
    ASSERT_NE(id, 0) << c.what;
    EXPECT_EQ(Property(id, c.property), c.value) << c.what;
    // Private and owned by the uploading user: the two marks every uploaded card must carry,
    // whichever fields it came with.
    EXPECT_FALSE(GetPersonCard(id)->GetProperty("Private").IsEmpty()) << c.what;
    EXPECT_EQ(GetPersonCard(id)->GetProperty("UID").AsInt(), ann_) << c.what;
  }
}

TEST_F(AddressUploadTest, ACustomItemGoesByItsIdAndARequiredOneIsNeverBlank) {
  // The id returned here serves twice: as the field name in the upload and as the key to read the
  // value back from the card's record.
  const int32_t hobby = AddAddressItem(1, "Hobby", "Text", 1, CValue::Null);
  const int32_t given = Create({"-1=Taro", std::to_string(hobby) + "=Go"});
  StartRequest(ann_);
  const int32_t left_out = Create({"-1=Jiro"});
  auto item = [hobby](int32_t card) {
    return std::string(AsRecord(GetPersonCard(card))->GetField(hobby).AsText());
  };
  EXPECT_EQ(item(given), "Go");
  EXPECT_EQ(item(left_out), "(required)");
}

// One nameless record refuses the whole upload, including a valid record before it. Every row
// therefore checks three things: no reply, no nameless card, and the existing card as it was.
TEST_F(AddressUploadTest, ARecordWithoutANameIsRefusedAndMakesNothing) {
  const int32_t existing = Create({"-1=Taro", "-9=03-1"});
  // The part after the last bar is the groups, empty at first. Had the fourth case been applied,
  // the text would read "Taro|04-9|Friends;".
  const std::string kept = "Taro|03-1|";
  auto describe = [this](int32_t id) {
    return Property(id, "FirstName") + "|" + Property(id, "Tel") + "|" +
           GroupsOf(id);
  };
  const std::string id = std::to_string(existing);
  struct Case {
    const char* what;
    std::vector<std::string> words;
  } cases[] = {
      {"a new record of no field at all", {"Label=T", "i=0", "s=1", "i=0", "rt=ts.9"}},
      {"a new record of a telephone alone", {"Label=T", "i=0", "-9=03-2", "s=2", "i=0", "rt=ts.9"}},
      {"a named record before it is not stored either",
       {"Label=T", "i=0", "-1=Hana", "s=3", "i=0", "-9=03-2", "i=0", "rt=ts.9"}},
      {"a change that leaves the card without a name",
       {"Label=T", "i=" + id, "-9=04-9", "g=Friends", "i=0", "rt=ts.9"}},
  };
  for (const Case& c : cases) {
    StartRequest(ann_);
    // Upload assigns its result only when it returns, so this word survives exactly when the
    // command threw.
    std::string reply = "none";
    EXPECT_EQ(ErrorOf([&] { reply = Upload("Address", c.words); }), 15215) << c.what;
    EXPECT_EQ(reply, "none") << c.what << ": no reply but the refusal";
    // A refused request is not committed (the page test shows it); here the
    // address book itself must have left no card without a name.
    size_t nameless = 0;
    for (CScriptObject* card : sync_service::MembersOf(GetPersonCards())) {
      // The readings serve as the test for a name, because a name sent as "-1" fills FirstYomi as
      // well.
      if (card->GetProperty("FirstYomi").IsEmpty() && card->GetProperty("LastYomi").IsEmpty()) {
        ++nameless;
      }
    }
    EXPECT_EQ(nameless, 0u) << c.what;
    EXPECT_EQ(describe(existing), kept) << c.what << ": the existing card is untouched";
  }
}

TEST_F(AddressUploadTest, GroupsFollowTheRecordsAndOnlyOwnPrivateCardsChange) {
  const int32_t id = Create({"-1=Taro", "g=Friends"});
  EXPECT_EQ(GroupsOf(id), "Friends;");
  StartRequest(ann_);
  const int32_t other = Create({"-1=Hana", "g=Friends"});
  EXPECT_EQ(GroupsOf(other), "Friends;");
  // The second card names the same group and must join the existing one instead of making another
  // called Friends.
  EXPECT_EQ(sync_service::MembersOf(GetAddressGroups()).size(), 1u) << "the group found by name";

  StartRequest(ann_);
  Upload("Address", {"i=" + std::to_string(id), "-1=Jiro", "g=Work", "i=0"});
  EXPECT_EQ(Property(id, "FirstName"), "Jiro");
  EXPECT_EQ(GroupsOf(id), "Work;") << "moved out of Friends";
  StartRequest(ann_);
  // Membership is set anew by each change, so leaving out "g" takes the card out of Work although
  // the record says nothing about groups.
  Upload("Address", {"i=" + std::to_string(id), "-1=Jiro", "i=0"});
  EXPECT_EQ(GroupsOf(id), "") << "no g leaves every group";

  // A shared card and Bob's private card are not Ann's to change.
  StartRequest(ann_);
  CNameValueList fields;
  fields.AddNamed("FirstName")->value.SetText("Shared");
  fields.AddNamed("FirstYomi")->value.SetText("Shared");
  const int32_t shared = AddPersonCard(fields, nullptr, 0, 0, 0);
  StartRequest(bob_);
  const int32_t bobs = Create({"-1=Bobs"});
  StartRequest(ann_);
  // Four records in one upload: a change to each card, then each id alone, which asks for its
  // deletion. All must be passed over without an exception, since nothing here catches one.
  Upload("Address", {"i=" + std::to_string(shared), "-1=X", "i=" + std::to_string(bobs), "-1=X",
                     "i=" + std::to_string(shared), "i=" + std::to_string(bobs), "i=0"});
  // Reading the names also proves that both cards still exist, so it covers the two deletions as
  // well as the two changes.
  EXPECT_EQ(Property(shared, "FirstName"), "Shared");
  EXPECT_EQ(Property(bobs, "FirstName"), "Bobs");

  StartRequest(ann_);
  Upload("Address", {"i=" + std::to_string(other), "i=0"});
  // The deleted card is gone from the list of cards, yet CanReadPerson still answers 1 for its id,
  // so only the list shows the deletion.
  EXPECT_EQ(CanReadPerson(other), 1);
  EXPECT_FALSE(GetObjectCollection(GetPersonCards())->Contains(other)) << "deleted";
}

// --- memos ------------------------------------------------------------------------------

TEST_F(PersonalUploadTest, MemosGoIntoTheSettingsFolderWithTheDefaultTitle) {
  // Runs before the folder is set. The words and the default title would be enough to make a memo,
  // so only the missing folder can explain the empty reply.
  EXPECT_EQ(Upload("Memo", {"Label=T", "i=0", "n=A", "i=0", "rt=ts.5"}, {"Memo"}), "")
      << "without a folder nothing, not even the time";
  const int32_t folder = AddMyFolder("Device", "", 0);
  admin::GetSyncConfig("Memo")->SetPropertyInt("FID", folder);
  StartRequest(ann_);

  auto subject = [](int32_t id) {
    return std::string(GetMyFolderElement(id)->GetProperty("Subject").AsText());
  };
  // Sends no "n", so the title must come from the command's argument.
  std::string reply = Upload("Memo", {"Label=T", "i=0", "d=Body", "s=4", "i=0", "rt=ts.5"},
                             {"Untitled"});
  const int32_t id = NewId(reply);
  EXPECT_EQ(reply, "5\n4," + std::to_string(id) + "\n");
  EXPECT_EQ(subject(id), "Untitled");
  EXPECT_STREQ(GetMyFolderElement(id)->GetProperty("Data").AsText(), "Body");

  StartRequest(ann_);
  // The time line is still printed, unlike the upload without a folder, but no pair follows
  // because no memo was made.
  EXPECT_EQ(Upload("Memo", {"i=0", "d=Body", "s=5", "i=0", "rt=ts.6"}), "0\n")
      << "no title and no default: nothing made";
  StartRequest(ann_);
  Upload("Memo", {"i=" + std::to_string(id), "n=Renamed", "d=New", "i=0"});
  EXPECT_EQ(subject(id), "Renamed");
  StartRequest(ann_);
  // The id alone, without fields, deletes the memo.
  Upload("Memo", {"i=" + std::to_string(id), "i=0"});
  EXPECT_EQ(FindMyFolderElement(id), nullptr);
}

}  // namespace
