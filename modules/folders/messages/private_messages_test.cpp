/*
 * Plays private messages through between several users and checks what each of them ends up with.
 * At commits the current request and starts another as a chosen user, so a test sends as one user,
 * moves on and fetches as the next. The folder map and the cabinet belong to whoever is logged in,
 * which means ElementsOf, Received and Filed must follow the At for the user in question, while
 * UserList reads the message record of the user it is given. The times passed to At matter where
 * order is tested, as they decide which element is newer.
 */
#include "modules/folders/messages/private_messages.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "modules/folders/folders_errors.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/messages/message_test_support.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/my_folder_filters.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/maps/object_map.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"
#include "store/values/value_list.h"

namespace {

using Ids = std::vector<int32_t>;

// Adds two users to the fixture and the helpers that turn stored lists, maps and links into plain
// ids, so that expectations can compare whole lists including their order.
class PrivateMessageTest : public MessageTest {
 protected:
  // Two more users, Dan and Eve, for the tests that delete users; added
  // between requests, as odbtool adds users beside a running office.
  void SetUp() override {
    MessageTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here before root_ is used.
    if (HasFatalFailure()) return;
    // The open request is committed, closed and dropped before the users are added; At then starts
    // a new one in which Ann is logged in again.
    root_->Commit();
    root_->CloseAll();
    root_.reset();
    dan_ = AddOfficeUser("dan", "Dan");
    eve_ = AddOfficeUser("eve", "Eve");
    At(0, ann_);
  }

  int32_t Send(std::initializer_list<int32_t> receivers, const std::string& subject = "note") {
    Params({{"Subject", subject}, {"Data", "text"}});
    const int32_t id =
        SendPrivateMessage(GetRequestParameters(), GetRequestUploads(), Ids(receivers));
    // The parameters are removed so that the next call in the same request does not inherit this
    // subject and text.
    GetRequestParameters().RemoveAll();
    return id;
  }
  void DeleteOfficeUser(int32_t user_id) {
    ASSERT_TRUE(GetObjectCollection(root_->GetObject("Users"))->Remove(user_id));
  }
  // A value list as ids, in its order; empty when missing.
  static Ids Values(CScriptObject* list) {
    Ids ids;
    CValueCollection* values = GetValueCollection(list);
    for (int32_t i = 0; values && i < values->GetCount(); ++i) {
      ids.push_back(values->GetAt(i).AsInt());
    }
    return ids;
  }
  static Ids UserList(int32_t user, const char* name) {
    return Values(GetMessageUser(user)->GetObject(name));
  }
  static Ids Filed() { return Values(GetPersonalCabinet()->GetObject("RIDs")); }
  // The current user's elements of the message (sent copy or received).
  static Ids ElementsOf(int32_t message_id) {
    // Walks the whole map and ignores the sent flag, so a size of 1 also proves that no second
    // copy was filed, and an empty list that no copy remained.
    Ids ids;
    auto* map = dynamic_cast<CObjectMap*>(GetMyFolderMap());
    map->SetCanIterate(true);
    CMapIterator* walk = map->StartIteration();
    while (walk->Next()) {
      CScriptObject* element = walk->Current();
      if (element && element->GetProperty("EID").AsInt() == message_id) {
        ids.push_back(element->GetId());
      }
    }
    return ids;
  }
  // GetMessage throws for an unknown message, so this works only while the message still exists;
  // null means the user has no received element.
  static CScriptObject* Received(int32_t message_id) {
    return FindMessageElement(GetMyFolderMap(), GetMessage(message_id, kPrivateMessage), false);
  }
  // "Folder" is the folder the element lies in, "WFolder" its link into that folder's what's-new
  // order. An element without the link gives 0.
  static int32_t FolderOf(CScriptObject* element, const char* link = "Folder") {
    CScriptObject* folder = dynamic_cast<CStoreObject*>(element)->GetRelation(link);
    return folder ? folder->GetId() : 0;
  }
  // The folder's what's-new order, newest first.
  static Ids WhatsNew(CScriptObject* folder) {
    Ids ids;
    auto* map = dynamic_cast<CObjectMap*>(GetFolderWhatsNewIndex(folder));
    // Elements are entered under their "MTime", so the reversed walk starts with the latest.
    map->SetReverse(true);
    map->SetCanIterate(true);
    CMapIterator* walk = map->StartIteration();
    while (walk->Next()) ids.push_back(walk->Current()->GetId());
    return ids;
  }
  int32_t dan_ = 0;
  int32_t eve_ = 0;

  std::string FirstReceiver(int32_t message_id) {
    const CValue name = GetFirstMessageReceiver(message_id);
    return name.IsEmpty() ? std::string() : name.AsText();
  }
};

TEST_F(PrivateMessageTest, SendingRecordsTheReceiversThatExistAndFilesTheSendersCopy) {
  const int32_t dan = dan_;
  DeleteOfficeUser(dan);
  // Of the four ids one user was just deleted and one never existed. Both are skipped without an
  // error, and the remaining two keep the order in which they were given.
  const int32_t m = Send({ben_, dan, 99999, cid_}, "Hi");

  CMessage* message = GetMessage(m, kPrivateMessage);
  EXPECT_EQ(Values(message->GetObject("UIDs")), (Ids{ben_, cid_}));
  CRecord* names = AsRecord(message->GetObject("Names"));
  EXPECT_STREQ(names->GetField(ben_).AsText(), "Ben");
  EXPECT_STREQ(names->GetField(cid_).AsText(), "Cid");
  EXPECT_TRUE(names->GetField(dan).IsEmpty());
  EXPECT_EQ(UserList(ben_, "RIDs"), Ids{m});
  EXPECT_EQ(UserList(cid_, "RIDs"), Ids{m});
  // The writer's "SIDs" fills at the first follow-up, not now.
  EXPECT_EQ(UserList(ann_, "SIDs"), Ids{});

  CScriptObject* copy = FindMessageElement(GetMyFolderMap(), message, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(FolderOf(copy), GetSentFolder()->GetId());
  EXPECT_EQ(FolderOf(copy, "WFolder"), GetSentFolder()->GetId());
  EXPECT_EQ(copy->GetProperty("Sent").AsInt(), 1);
  EXPECT_EQ(copy->GetProperty("BackwardCompatibility").AsInt(), 1);
  EXPECT_EQ(copy->GetProperty("FileCount").AsInt(), 0);
  EXPECT_STREQ(copy->GetProperty("Subject").AsText(), "Hi");
  EXPECT_STREQ(copy->GetProperty("Creator").AsText(), "Ann");
  EXPECT_EQ(copy->GetProperty("MTime").Compare(message->GetProperty("CTime")), 0);
  // The writer is not among the receivers, so the search for a received element must not settle
  // for the sent copy.
  EXPECT_EQ(FindMessageElement(GetMyFolderMap(), message, false), nullptr);

  // Nobody who exists, and nobody logged in: refused before anything is made.
  const int32_t stored = GetObjectCollection(GetMessageSet(kPrivateMessage))->GetCount();
  EXPECT_EQ(ErrorOf([&] { Send({dan, 99999}); }), kErrorNoReceiver);
  LogOut();
  EXPECT_EQ(ErrorOf([&] { Send({ben_}); }), 10102);
  // An unchanged count shows that both refusals came before a message was stored.
  EXPECT_EQ(GetObjectCollection(GetMessageSet(kPrivateMessage))->GetCount(), stored);
}

// The cases build on each other and must stay in this order: Ben's adds Cid, which is why Ann's
// first one finds both users listed already and answers false without an error.
TEST_F(PrivateMessageTest, OnlyParticipantsAddReceiversAndEachOnce) {
  const int32_t dan = dan_;
  const int32_t m = Send({ben_});
  struct Case {
    int32_t user;
    Ids added;
    int expected_error;
    bool expected;
  };
  const Case cases[] = {
      {cid_, {cid_}, kErrorNoRight, false},  // an outsider
      {ben_, {cid_, 99999}, 0, true},              // a receiver adds
      {ann_, {cid_, ben_}, 0, false},              // both receive already
      {ann_, {dan}, 0, true},                      // the writer adds
  };
  // Each case runs in its own request, one second after the one before, so a later case sees what
  // an earlier one committed.
  int32_t second = 1;
  for (const Case& c : cases) {
    At(second++, c.user);
    bool added = false;
    EXPECT_EQ(ErrorOf([&] { added = AddMessageReceivers(m, c.added); }), c.expected_error)
        << c.user;
    EXPECT_EQ(added, c.expected) << c.user;
  }
  // Ben from the sending, then Cid and Dan in the order they were added. The outsider's refused
  // attempt left no trace, and Cid's own list holds the message once.
  EXPECT_EQ(Values(GetMessage(m, kPrivateMessage)->GetObject("UIDs")), (Ids{ben_, cid_, dan}));
  EXPECT_EQ(UserList(cid_, "RIDs"), Ids{m});
  EXPECT_EQ(ErrorOf([&] { AddMessageReceivers(99999, {cid_}); }), 501);
}

TEST_F(PrivateMessageTest, FetchingFilesEachMessageOnceAndRecordsMessagesThatAreGone) {
  const int32_t kept = Send({ben_}, "kept");
  const int32_t gone = Send({ben_}, "gone");
  // Deleted before Ben has fetched, so its id still waits in his "RIDs" with no message behind it.
  ASSERT_TRUE(DeleteMessage(gone, kPrivateMessage));

  At(10, ben_);
  ReceivePrivateMessages();
  // The second call in the same request, and the one in a later request below, must find the id
  // recorded and file nothing more.
  ReceivePrivateMessages();
  EXPECT_EQ(ElementsOf(kept).size(), 1u);
  EXPECT_EQ(ElementsOf(gone), Ids{});
  // The newest message stands first because each new id is inserted at the head of the receiver's
  // list, and the fetch takes them in that order.
  EXPECT_EQ(Filed(), (Ids{gone, kept}));
  CScriptObject* element = Received(kept);
  EXPECT_EQ(FolderOf(element), GetInboxFolder()->GetId());
  EXPECT_EQ(element->GetProperty("Read").AsInt(), 0);
  EXPECT_EQ(GetInboxFolder()->GetProperty("UnreadCount").AsInt(), 1);

  At(20, ben_);
  ReceivePrivateMessages();
  EXPECT_EQ(ElementsOf(kept).size(), 1u);
  EXPECT_EQ(ReadPrivateMessage(kept), 1);
  EXPECT_EQ(Received(kept)->GetProperty("Read").AsInt(), 1);
  EXPECT_EQ(GetInboxFolder()->GetProperty("UnreadCount").AsInt(), 0);
  EXPECT_EQ(ErrorOf([&] { ReadPrivateMessage(99999); }), 501);
  At(21, cid_);
  // The message exists but Cid never received it, hence 0; the unknown id above is an error
  // instead.
  EXPECT_EQ(ReadPrivateMessage(kept), 0);
  LogOut();
  EXPECT_EQ(ErrorOf([] { ReceivePrivateMessages(); }), 10102);
}

// The message is sent at second 0, the memos are added at 10 and the follow-up comes at 100.
// Fetching at 200 must therefore lift the message above a memo that was newer until then.
TEST_F(PrivateMessageTest, AFollowUpMovesEachParticipantsElementUpAtTheirNextFetch) {
  // Ann has never fetched: sending alone gives her the record that keeps
  // her "SIDs".
  const int32_t m = Send({ben_, cid_});
  for (int32_t user : {ben_, cid_}) {
    At(10, user);
    ReceivePrivateMessages();
    AddMemo("later", "", GetInboxFolder()->GetId());  // newer than the message, for now
  }
  At(100, ben_);
  FollowUp(m, "reply", kPrivateMessage);
  // The follow-up itself enters the message in the lists of each participant, Ben who wrote it
  // included: the writer's in "SIDs", the receivers' in "WIDs".
  EXPECT_EQ(UserList(ann_, "SIDs"), Ids{m});
  EXPECT_EQ(UserList(ben_, "WIDs"), Ids{m});
  EXPECT_EQ(UserList(cid_, "WIDs"), Ids{m});

  struct Case {
    int32_t user;
    bool sent;
  };
  for (const Case& c : {Case{ann_, true}, Case{ben_, false}, Case{cid_, false}}) {
    At(200, c.user);
    CScriptObject* message = GetMessage(m, kPrivateMessage);
    CScriptObject* element = FindMessageElement(GetMyFolderMap(), message, c.sent);
    ASSERT_NE(element, nullptr) << c.user;
    CScriptObject* folder = c.sent ? GetSentFolder() : GetInboxFolder();
    // Only the Inboxes got a memo, so only there can the test show that the element was not in
    // front before the fetch.
    if (!c.sent) {
      EXPECT_NE(WhatsNew(folder).front(), element->GetId()) << c.user;
    }
    ReceivePrivateMessages();
    EXPECT_EQ(element->GetProperty("MTime").Compare(message->GetProperty("MTime")), 0) << c.user;
    EXPECT_EQ(WhatsNew(folder).front(), element->GetId()) << c.user;
  }
}

// Ben's filter sends messages from Ann to a folder of its own, so the deletion has to reach an
// element outside the Inbox as well as Cid's and Ann's sent copy.
TEST_F(PrivateMessageTest, TheWritersDeletionRemovesEveryElementAndFiltersFileReceivedOnes) {
  ReceivePrivateMessages();
  At(1, ben_);
  Params({{"Name", "FromAnn"}, {"From", "Ann"}, {"Message", "1"}});
  AddMyFolderFilter(GetRequestParameters(), 0);
  GetRequestParameters().RemoveAll();
  At(2, ann_);
  const int32_t m = Send({ben_, cid_});
  for (int32_t user : {ben_, cid_}) {
    At(10, user);
    ReceivePrivateMessages();
  }
  At(11, ben_);
  EXPECT_NE(FolderOf(Received(m)), GetInboxFolder()->GetId());
  EXPECT_STREQ(GetMyFolder(FolderOf(Received(m)))->GetProperty("Name").AsText(), "FromAnn");

  At(20, ann_);
  ASSERT_TRUE(DeleteMessage(m, kPrivateMessage));
  for (int32_t user : {ann_, ben_, cid_}) {
    At(30, user);
    // The element is still there before the fetch: deleting a message only marks it for the
    // participants, and each one's own fetch removes the element.
    ASSERT_EQ(ElementsOf(m).size(), 1u) << user;
    ReceivePrivateMessages();
    EXPECT_EQ(ElementsOf(m), Ids{}) << user;
  }
}

TEST_F(PrivateMessageTest, TheFirstReceiverIsNamedToParticipantsOnly) {
  const int32_t dan = dan_;
  const int32_t eve = eve_;
  const int32_t to_others = Send({ann_, ben_, cid_});
  const int32_t to_self = Send({ann_});
  // Sent while Dan and Eve still exist, so that their names are recorded on the message; they are
  // deleted in the next request.
  const int32_t to_gone = Send({dan, eve});
  At(1, ann_);
  DeleteOfficeUser(dan);
  DeleteOfficeUser(eve);

  struct Case {
    int32_t user;
    int32_t message;
    const char* expected;
  };
  const Case cases[] = {
      {ann_, to_others, "Ben"},                          // the first other receiver who exists
      {ben_, to_others, "Ann"},                          // Ann is listed before Ben
      {cid_, to_others, "Ann"}, {ann_, to_self, "Ann"},  // only oneself
      {ann_, to_gone, "Dan"},                            // everybody gone: as recorded
      {cid_, to_self, ""},                               // an outsider learns nothing
      {0, to_others, ""},       {ann_, 99999, ""},
  };
  // For Ann and the first message, her own entry only sets the fallback and Ben, the next in the
  // list, is answered. User 0 makes At log nobody in.
  for (const Case& c : cases) {
    At(2, c.user);
    EXPECT_EQ(FirstReceiver(c.message), c.expected) << c.user << " " << c.message;
  }
}

// The steps before the clearing fill the lists: Ben's fetch the cabinet's "RIDs", his follow-up
// "WIDs", and Ann's deletion "DIDs". Ben must not fetch in between for the marks to matter.
TEST_F(PrivateMessageTest, ClearingTheProfileEmptiesTheUsersLists) {
  const int32_t m = Send({ben_});
  At(1, ben_);
  ReceivePrivateMessages();
  FollowUp(m, "reply", kPrivateMessage);
  At(2, ann_);
  DeleteMessage(m, kPrivateMessage);
  At(3, ben_);
  ASSERT_EQ(UserList(ben_, "RIDs"), Ids{m});
  ClearMessageUserProfile();
  for (const char* name : {"RIDs", "WIDs", "SIDs"}) EXPECT_EQ(UserList(ben_, name), Ids{}) << name;
  // "DIDs" is a record and not a value list, so it needs its own check.
  EXPECT_TRUE(AsRecord(GetMessageUser(ben_)->GetObject("DIDs"))->IsEmpty());
  EXPECT_EQ(Filed(), Ids{});
}

TEST_F(PrivateMessageTest, TheCommandsReachOnlyTheUsersOwnElements) {
  // Clears the request first, so that a command sees its own parameters and none left from the one
  // before.
  auto run = [this](const char* command,
                    std::initializer_list<std::pair<const char*, std::string>> params) {
    ClearRequest();
    Params(params);
    return RunModuleCommand("Message", command, {});
  };
  const CValue sent = run("Send", {{"Subject", "s"}, {"UID", std::to_string(ben_)}});
  ASSERT_EQ(sent.GetType(), CValue::kInt);
  const int32_t m = sent.AsInt();
  At(1, ben_);
  run("Receive", {});
  const int32_t bens = ElementsOf(m).front();
  // The "EID" parameter of these commands is the id of Ben's element, unlike the element's
  // property of that name, which holds the message id. "Read" below takes the message id as "MID".
  const std::string eid = std::to_string(bens);
  run("Unsubscribe", {{"EID", eid}});
  EXPECT_EQ(GetMyFolderElement(bens)->GetProperty("Unsubscribe").AsInt(), 1);
  run("Subscribe", {{"EID", eid}});
  // Subscribing removes the mark altogether and does not set it to 0.
  EXPECT_TRUE(GetMyFolderElement(bens)->GetProperty("Unsubscribe").IsEmpty());
  run("Read", {{"MID", std::to_string(m)}});
  EXPECT_EQ(GetMyFolderElement(bens)->GetProperty("Read").AsInt(), 1);
  // Ids are looked up in Ben's own element map: his Inbox is no element.
  EXPECT_EQ(ErrorOf([&] {
              run("Unsubscribe", {{"EID", std::to_string(GetInboxFolder()->GetId())}});
            }),
            501);

  CValueList none;
  EXPECT_EQ(RunModuleCommand("Message", "GetFirstReceiver", none).GetType(), CValue::kNull);
  const CValue name = RunModuleCommand("Message", "GetFirstReceiver", {std::to_string(m)});
  EXPECT_EQ(name.GetType(), CValue::kUString);
  EXPECT_STREQ(name.AsText(), "Ben");
  At(2, cid_);
  EXPECT_STREQ(RunModuleCommand("Message", "GetFirstReceiver", {std::to_string(m)}).AsText(), "");
  // Cid is logged in and takes no part in the message, so the command passes on the refusal of
  // AddMessageReceivers.
  EXPECT_EQ(ErrorOf([&] {
              run("AddReceiver", {{"MID", std::to_string(m)}, {"UID", "1"}});
            }),
            kErrorNoRight);
}

}  // namespace
