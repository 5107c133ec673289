#include "modules/folders/toppage/top_page_lists.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/groupware/module_test_support.h"
#include "framework/module_api/module_services.h"
#include "framework/office/instance_setup.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/messages/public_lists.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "modules/folders/toppage/cabinet_whats_new.h"
#include "modules/folders/toppage/forum_whats_new.h"
#include "modules/folders/toppage/news_whats_new.h"
#include "store/objects/date_time.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"

namespace {

using Ids = std::vector<int32_t>;

class TopPageTest : public ModuleTest {
 protected:
  static constexpr int32_t kStart = 1700000000;

  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    mia_ = AddOfficeUser("mia", "Mia");
    ann_ = AddOfficeUser("ann", "Ann");
    std::string error;
    ASSERT_TRUE(AddGroup(instance_, "Team", {"mia", "ann"}, &team_, &error)) << error;
    ASSERT_TRUE(AddGroup(instance_, "Other", {"ann"}, &other_, &error)) << error;
    At(0);
  }
  void TearDown() override {
    ResetTopPageLists();
    SetNewsCategoryLookup(nullptr);
    ModuleTest::TearDown();
  }

  // Commits and starts the next request at kStart + seconds as the user
  // (Mia unless given); the lists start afresh as in a new process.
  void At(int32_t seconds, int32_t user = -1) {
    NewRequest(kStart + seconds);
    ResetTopPageLists();
    if (user != 0) LogIn(user < 0 ? mia_ : user);
  }

  static CValue Stamp(int32_t seconds) {
    CValue value;
    value.SetTimeStamp(kStart + seconds);
    return value;
  }
  static void SetRows(const char* setting, const std::string& text) {
    CScriptObject* top_page = GetChildObject(root_personal(), "TopPage", 0, "Object");
    top_page->SetProperty(setting, Value(text));
  }
  static CScriptObject* root_personal() { return GetRoot()->GetObject("Personal"); }

  // An element made at `created`, changed at `changed`, with the
  // properties given, filed into the folder; answers it.
  static CScriptObject* File(
      CScriptObject* folder, const char* type, int32_t created, int32_t changed,
      std::initializer_list<std::pair<const char*, std::string>> properties) {
    CScriptObject* element =
        CreateMyFolderElement(GetMyFolderMap(), type, Stamp(created), Stamp(changed), nullptr);
    for (const auto& [name, text] : properties) element->SetProperty(name, Value(text));
    AddElementToFolder(element, folder, true);
    return element;
  }
  // A received message element: unread unless "Read" is given.
  static CScriptObject* Message(
      CScriptObject* folder, int32_t eid, int32_t changed,
      std::initializer_list<std::pair<const char*, std::string>> more = {}) {
    CScriptObject* element = File(folder, "Message", 0, changed, more);
    element->SetPropertyInt("EID", eid);
    if (element->GetProperty("BackwardCompatibility").IsEmpty()) {
      element->SetPropertyInt("BackwardCompatibility", 1);
    }
    return element;
  }
  static std::string AccessText(int32_t seconds) {
    return "ts." + std::to_string(kStart + seconds);
  }

  static Ids IdsOf(CTopPageList* list) {
    Ids ids;
    CObjectEnumerator* walk = GetObjectCollection(list)->GetEnumerator();
    while (walk->HasNext()) ids.push_back(walk->Next()->GetId());
    return ids;
  }
  static Ids Cabinet() { return IdsOf(GetCabinetWhatsNewList()); }
  static Ids Forum() { return IdsOf(GetForumWhatsNewList()); }
  static Ids News() { return IdsOf(GetNewsWhatsNewList()); }

  int32_t Post(int32_t group, const std::string& subject) {
    Param("Subject", subject);
    const int32_t id = PostPublicMessage(GetRequestParameters(), GetRequestUploads(), group, 0);
    GetRequestParameters().RemoveAll();
    return id;
  }
  void Follow(int32_t message) {
    Param("Data", "reply");
    FollowMessage(message, GetRequestParameters(), GetRequestUploads(), kPublicMessage);
    GetRequestParameters().RemoveAll();
  }

  int32_t mia_ = 0;
  int32_t ann_ = 0;
  int32_t team_ = 0;
  int32_t other_ = 0;
};

TEST_F(TopPageTest, RowLimitsComeFromTheTopPageSettingsClampedToTwenty) {
  struct Case {
    const char* cabinet_rows;  // null: not set
    const char* mail_rows;
    size_t messages;
    size_t mails;
  };
  const Case cases[] = {
      {nullptr, nullptr, 5, 5}, {"0", "3", 0, 3}, {"50", "0", 20, 0},
      {"-1", "", 0, 5},         {"", "2", 5, 2},
  };
  CScriptObject* inbox = GetInboxFolder();
  for (int32_t i = 1; i <= 25; ++i) Message(inbox, 1000 + i, i);
  for (int32_t i = 1; i <= 6; ++i) File(inbox, "Mail", 0, 100 + i, {});
  File(inbox, "Mail", 0, 200, {{"Read", "1"}});
  for (const Case& c : cases) {
    At(1000);
    if (c.cabinet_rows) SetRows("CabinetRows", c.cabinet_rows);
    if (c.mail_rows) SetRows("MailRows", c.mail_rows);
    size_t messages = 0;
    size_t mails = 0;
    for (CScriptObject* entry : GetCabinetWhatsNewList()->Entries()) {
      if (IsMailElement(entry)) {
        ++mails;
        EXPECT_EQ(IsReadElement(entry), 0);
      } else {
        ++messages;
      }
    }
    EXPECT_EQ(messages, c.messages) << (c.cabinet_rows ? c.cabinet_rows : "-");
    EXPECT_EQ(mails, c.mails) << (c.mail_rows ? c.mail_rows : "-");
  }
}

TEST_F(TopPageTest, AMessageIsListedOnceAndSentOnesOnlyAfterAFollowUp) {
  const int32_t work = AddMyFolder("Work", "", 0);
  SetMyFolderSubscriptions({"inbox", "sent"}, {work});
  CScriptObject* in_inbox = Message(GetInboxFolder(), 7, 5);
  Message(GetMyFolder(work), 7, 5);
  CScriptObject* untouched = File(GetSentFolder(), "Message", 3, 3, {{"Sent", "1"}});
  untouched->SetPropertyInt("EID", 8);
  CScriptObject* followed =
      File(GetSentFolder(), "Message", 2, 4, {{"Sent", "1"}, {"ATime", AccessText(3)}});
  followed->SetPropertyInt("EID", 9);
  followed->SetPropertyInt("BackwardCompatibility", 1);
  const Ids both{in_inbox->GetId(), followed->GetId()};
  EXPECT_EQ(Cabinet(), both);

  // Looked at after the follow-up: nothing new any more.
  At(10);
  GetMyFolderElement(both[1])->SetProperty("ATime", Value(AccessText(4)));
  EXPECT_EQ(Cabinet(), Ids{both[0]});
}

TEST_F(TopPageTest, AReadMessageComesBackOnlyAfterALaterChange) {
  const int32_t read =
      Message(GetInboxFolder(), 7, 5, {{"Read", "1"}, {"ATime", AccessText(6)}})->GetId();
  Message(GetInboxFolder(), 8, 5, {{"Read", "1"}, {"ATime", AccessText(1)}, {"Unsubscribe", "1"}});
  EXPECT_EQ(Cabinet(), Ids{});

  // A follow-up after the user looked (which, as the fetch files it,
  // watches the element again).
  At(10);
  GetMyFolderElement(read)->SetProperty("MTime", Stamp(7));
  WatchElement(GetMyFolderElement(read));
  EXPECT_EQ(Cabinet(), Ids{read});
}

TEST_F(TopPageTest, AFolderCountedAfreshWatchesOnlyWhatMayBeNew) {
  // Thirty messages the user has read and looked at since, and one new:
  // a folder filed before the count existed is counted on the first walk,
  // which then reads no further than the new message.
  CScriptObject* inbox = GetInboxFolder();
  std::vector<int32_t> read;
  for (int32_t i = 1; i <= 30; ++i) {
    read.push_back(
        Message(inbox, 100 + i, i, {{"Read", "1"}, {"ATime", AccessText(40)}})->GetId());
  }
  const int32_t fresh = Message(inbox, 200, 35)->GetId();
  inbox->ResetProperty("WatchedCount");
  EXPECT_EQ(Cabinet(), Ids{fresh});
  EXPECT_EQ(GetWatchedCount(inbox), 1);
  EXPECT_TRUE(IsWatchedElement(GetMyFolderElement(fresh)));
  for (int32_t id : read) EXPECT_FALSE(IsWatchedElement(GetMyFolderElement(id))) << id;
  // Read and looked at, it is dropped from the watch by the next walk.
  At(50);
  MarkMyFolderElementRead(fresh);
  GetMyFolderElement(fresh)->SetProperty("ATime", Value(AccessText(50)));
  EXPECT_EQ(Cabinet(), Ids{});
  EXPECT_EQ(GetWatchedCount(GetInboxFolder()), 0);
  // Unsubscribed, a message changed since the look is not new, and the
  // walk drops its watch; subscribed again, it is new.
  At(60);
  const int32_t quiet =
      Message(GetInboxFolder(), 300, 55, {{"Read", "1"}, {"ATime", AccessText(52)}, {"Unsubscribe", "1"}})
          ->GetId();
  EXPECT_EQ(Cabinet(), Ids{});
  EXPECT_FALSE(IsWatchedElement(GetMyFolderElement(quiet)));
  At(70);
  ClearElementUnsubscribe(quiet);
  EXPECT_EQ(Cabinet(), Ids{quiet});
}

TEST_F(TopPageTest, TheWalkThatEndsAfterTheWatchedElementsListsWhatTheWholeWalkLists) {
  // Rounds of random filings, reads and looks, follow-ups, unsubscribing
  // and subscribing again, moves and deletions over three folders. After
  // each round the list must equal the one of a walk over every element:
  // the same list with every element watched, which reads them all.
  const int32_t work = AddMyFolder("Work", "", 0);
  SetMyFolderSubscriptions({"inbox", "sent"}, {work});
  std::mt19937 random(20261224);
  auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % n); };
  std::vector<int32_t> elements;
  int32_t eid = 1;
  for (int32_t round = 0; round < 30; ++round) {
    const int32_t now = 100 + round * 10;
    At(now);
    SetRows("CabinetRows", "8");
    SetRows("MailRows", "3");
    CScriptObject* folders[] = {GetInboxFolder(), GetSentFolder(), GetMyFolder(work)};
    for (int32_t step = 0; step < 8; ++step) {
      const int32_t chosen = elements.empty() ? 0 : elements[pick(elements.size())];
      CScriptObject* element = chosen ? FindMyFolderElement(chosen) : nullptr;
      switch (element ? pick(7) : pick(2)) {
        case 0: {  // a received message, mostly read and looked at since
          const bool read = pick(4) != 0;
          const int32_t looked = pick(3) == 0 ? now - pick(60) : now;
          CScriptObject* made =
              read ? Message(folders[pick(3)], eid++, now - pick(50),
                             {{"Read", "1"}, {"ATime", AccessText(looked)}})
                   : Message(folders[pick(3)], eid++, now - pick(50));
          if (pick(4) == 0) made->SetPropertyInt("Unsubscribe", 1);
          elements.push_back(made->GetId());
          break;
        }
        case 1: {  // a mail or a sent message
          CScriptObject* made =
              pick(2) == 0
                  ? File(folders[pick(3)], "Mail", 0, now - pick(50),
                         {{"Read", pick(2) == 0 ? "1" : "0"}})
                  : File(GetSentFolder(), "Message", now - 60, now - pick(60),
                         {{"Sent", "1"}, {"ATime", AccessText(now - pick(60))},
                          {"BackwardCompatibility", "1"}});
          made->SetPropertyInt("EID", eid++);
          elements.push_back(made->GetId());
          break;
        }
        case 2:  // read and looked at now, as the message page does
          MarkElementRead(element);
          element->SetProperty("ATime", Value(AccessText(now)));
          break;
        case 3:  // a follow-up after the look, filed as the fetch files it
          element->SetProperty("MTime", Stamp(now + 1));
          WatchElement(element);
          break;
        case 4:
          if (pick(2) == 0) {
            SetElementUnsubscribe(chosen);
          } else {
            ClearElementUnsubscribe(chosen);
          }
          break;
        case 5:
          MoveMyFolderElement(chosen, folders[pick(3)]);
          break;
        default:
          DeleteMyFolderElement(GetMyFolderMap(), chosen, false, false);
          break;
      }
    }
    At(now + 5);
    const Ids watched_walk = Cabinet();
    At(now + 5);
    for (int32_t id : elements) {
      if (CScriptObject* element = FindMyFolderElement(id)) WatchElement(element);
    }
    EXPECT_EQ(watched_walk, Cabinet()) << "round " << round;
  }
}

TEST_F(TopPageTest, OldFormElementsAreJudgedByTheCutOffAndTheSessionZone) {
  CDateTime cutoff;
  cutoff.Set(2003, 3, 21, 0, 0, 0, 0);
  const int32_t cut = cutoff.GetTimeStamp();
  const CValue old_form;
  const CValue new_form(1);
  struct Case {
    const char* session;
    int32_t access;
    int32_t modified;
    const CValue* form;
    bool changed;
  };
  const Case cases[] = {
      {"", cut - 100, cut, &old_form, false},  // not later than the cut-off
      {"", cut - 100, cut + 1, &old_form, true},
      {"", cut + 5, cut + 1, &old_form, false},
      {"", cut + 3600, cut + 7200, &new_form, true},
      // An hour after the change in server fields, but the old form kept
      // session fields nine hours ahead: the relabelled access is earlier.
      {"JST-9", cut + 7200, cut + 3600, &old_form, true},
      {"JST-9", cut + 7200, cut + 3600, &new_form, false},
  };
  for (const Case& c : cases) {
    SetSessionTimeZone(c.session);
    EXPECT_EQ(CCabinetWhatsNew::IsChangedSinceAccess(c.access, c.modified, *c.form), c.changed)
        << c.session << " " << c.access - cut << " " << c.modified - cut;
  }
  SetSessionTimeZone("");

  // An old-form element of a message that is gone is judged by itself (it
  // would otherwise fail the whole page); one of a message that exists
  // takes its form.
  CScriptObject* gone =
      Message(GetInboxFolder(), 99999, 5, {{"Read", "1"}, {"ATime", AccessText(1)}});
  gone->ResetProperty("BackwardCompatibility");
  Params({{"Subject", "s"}, {"Data", "d"}});
  CMessage* message = CreateMessage(GetMessageSet(kPrivateMessage), GetRequestParameters(),
                                    GetRequestUploads(), kPrivateMessage);
  ClearRequest();
  CScriptObject* known =
      Message(GetInboxFolder(), message->GetId(), 4, {{"Read", "1"}, {"ATime", AccessText(1)}});
  known->ResetProperty("BackwardCompatibility");
  EXPECT_EQ(Cabinet(), (Ids{gone->GetId(), known->GetId()}));
  EXPECT_TRUE(gone->GetProperty("BackwardCompatibility").IsEmpty());
  EXPECT_EQ(known->GetProperty("BackwardCompatibility").AsInt(), 1);
}

TEST_F(TopPageTest, EqualKeysComeInSourceOrderAndTheMergeStopsAfterAThousandSteps) {
  const int32_t in_trash = File(GetTrashFolder(), "Mail", 0, 50, {})->GetId();
  const int32_t in_inbox = File(GetInboxFolder(), "Mail", 0, 50, {})->GetId();
  EXPECT_EQ(Cabinet(), (Ids{in_inbox, in_trash}));

  // 999 newer read mails: the two are the 1000th and 1001st entries.
  At(100);
  for (int32_t i = 0; i < 999; ++i) File(GetSentFolder(), "Mail", 0, 60 + i, {{"Read", "1"}});
  EXPECT_EQ(Cabinet(), Ids{in_inbox});
}

TEST_F(TopPageTest, BoardMessagesNewToTheUser) {
  At(0, ann_);
  const int32_t own_followed = Post(0, "ann's, followed");
  const int32_t team_post = Post(team_, "team");
  Post(other_, "on a board of a group Mia is not in");
  At(10);
  Post(0, "mia's own");
  const int32_t own_then_followed = Post(0, "mia's, followed later");
  const int32_t read = Post(team_, "read after its change");
  const int32_t old = Post(team_, "changed long ago");
  At(20);
  MarkPublicMessageRead(read);
  FindMessage(old, kPublicMessage)
      ->SetProperty("MTime", Stamp(-CForumWhatsNew::kMaxAgeSeconds - 1));
  At(30, ann_);
  Follow(own_followed);
  At(40);
  EXPECT_EQ(Forum(), (Ids{own_followed, team_post}));

  // Mia's own message is new to her once somebody follows it up; the newest
  // follow-up comes first, and each message names its board.
  At(50, ann_);
  Follow(own_then_followed);
  At(60);
  const Ids listed{own_then_followed, own_followed, team_post};
  EXPECT_EQ(Forum(), listed);
  Ids groups;
  for (CScriptObject* message : GetForumWhatsNewList()->Entries()) {
    groups.push_back(message->GetProperty("GID").AsInt());
  }
  EXPECT_EQ(groups, (Ids{0, 0, team_}));
  // Read now, but the request's list was collected already.
  MarkPublicMessageRead(team_post);
  EXPECT_EQ(Forum(), listed);
  At(70);
  EXPECT_EQ(Forum(), (Ids{own_then_followed, own_followed}));
}

TEST_F(TopPageTest, FollowedGroupsAddTheirBoards) {
  At(0, ann_);
  const int32_t other_post = Post(other_, "other");
  At(10);
  EXPECT_EQ(Forum(), Ids{});
  SetSubscribedGroups({other_, 99999});
  EXPECT_EQ(Forum(), Ids{});  // collected once per request
  At(20);
  EXPECT_EQ(Forum(), Ids{other_post});
  SetRows("ForumRows", "0");
  At(30);
  EXPECT_EQ(Forum(), Ids{});
}

CScriptObject* fixture_categories = nullptr;

CScriptObject* FixtureCategory(const char* category_id) {
  return fixture_categories ? fixture_categories->GetObject(category_id) : nullptr;
}

TEST_F(TopPageTest, NewsOfTheSubscribedCategoriesUnreadAndNewestFirst) {
  // Two categories with their items, kept in Mia's own database.
  CScriptObject* categories = GetChildObject(root_personal(), "Fixture", 0, "Object");
  CScriptObject* items = GetChildObject(categories, "Items", kInterfaceObjectCollection, "List");
  Ids made;
  for (const auto& [category_id, second] : std::vector<std::pair<const char*, int32_t>>{
           {"c1", 1}, {"c2", 2}, {"c1", 3}, {"c2", 4}, {"c1", 5}}) {
    CScriptObject* category = GetChildObject(categories, category_id, 0, "Object");
    CScriptObject* item = CreateObjectIn("Object", items);
    ASSERT_TRUE(GetObjectCollection(items)->Add(item));
    item->SetProperty("TimeStamp", Stamp(second));
    auto* index = static_cast<CMapIndex*>(
        GetRelationObject(category, "Messages", 4, "Category", "TimeStampRelation")
            ->GetInterface(kInterfaceMapIndex));
    ASSERT_TRUE(index->Add(Stamp(second), item));
    made.push_back(item->GetId());
  }
  fixture_categories = categories;
  SetNewsCategoryLookup(&FixtureCategory);

  At(10);
  fixture_categories = GetRoot()->GetObject("Personal")->GetObject("Fixture");
  EXPECT_EQ(News(), Ids{});  // nothing subscribed
  CScriptObject* biz = GetChildObject(root_personal(), "Biz", 0, "Object");
  CValueCollection* subscribed =
      GetValueCollection(GetChildObject(biz, "SubscribeNews", kInterfaceValueCollection, "Items"));
  for (const char* id : {"c1", "c2", "c9"}) subscribed->Add(Value(id));
  CRecord* read = AsRecord(GetChildObject(biz, "Read", kInterfaceRecord, "LargeRecord"));
  read->SetField(made[3], Stamp(4));  // read when it came
  read->SetField(made[0], Stamp(0));  // read before it came: still new
  SetRows("NewsRows", "3");
  At(20);
  fixture_categories = GetRoot()->GetObject("Personal")->GetObject("Fixture");
  EXPECT_EQ(News(), (Ids{made[4], made[2], made[1]}));
  SetRows("NewsRows", "20");
  At(30);
  fixture_categories = GetRoot()->GetObject("Personal")->GetObject("Fixture");
  EXPECT_EQ(News(), (Ids{made[4], made[2], made[1], made[0]}));
  fixture_categories = nullptr;
}

TEST_F(TopPageTest, TheListsAreTheFrameworksAndEmptyForNobody) {
  EXPECT_EQ(GetCabinetWhatsNew(), GetCabinetWhatsNewList());
  EXPECT_EQ(GetForumWhatsNew(), GetForumWhatsNewList());
  EXPECT_EQ(GetNewsWhatsNew(), GetNewsWhatsNewList());
  File(GetInboxFolder(), "Mail", 0, 1, {});
  At(10, 0);
  EXPECT_EQ(Cabinet(), Ids{});
  EXPECT_TRUE(GetCabinetWhatsNewList()->IsCollected());
  EXPECT_TRUE(GetObjectCollection(GetCabinetWhatsNewList())->IsEmpty());
}

}  // namespace
