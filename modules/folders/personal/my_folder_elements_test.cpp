/*
 * Runs the element functions against a real store and checks their effects from outside: counts,
 * index members, mail totals, stored files and messages. The fixture supplies the store, the users
 * and helpers that make or file elements. Calling At sets the request time and commits what came
 * before, so file removals are checked after it and object pointers are fetched again. Many tests
 * walk a small table of cases whose last field is the expected effect.
 */
#include "modules/folders/personal/my_folder_elements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/module_api/module_services.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/personal/element_test_support.h"
#include "modules/folders/personal/folder.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/base/scratch_dir.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

using Ids = std::vector<int32_t>;

class MyFolderElementsTest : public ElementTest {
 protected:
  // A stored file of the current user under "Personal".
  std::string PersonalFile(int32_t id) const {
    // Mails and attachments share this directory and are told apart by object id alone.
    return instance_ + "/qrv4v2/file/Personal/" + std::to_string(mia_) + "/" + std::to_string(id);
  }
  // Gives an id a file to lose. Without one, a check that the file is gone would pass even if no
  // removal had been queued.
  void Store(int32_t id) const {
    std::filesystem::create_directories(std::filesystem::path(PersonalFile(id)).parent_path());
    ScratchDir::WriteAll(PersonalFile(id), "stored");
  }
  bool Exists(int32_t id) const { return std::filesystem::exists(PersonalFile(id)); }

  // A private message of the current user, as the message boards store it.
  static int32_t PrivateMessage() {
    // The request parameters are the message's input, so they are cleared afterwards to keep them
    // out of later calls in the same test.
    Params({{"Subject", "note"}, {"Data", "hello"}});
    CScriptObject* message = CreateMessage(GetMessageSet(kPrivateMessage), GetRequestParameters(),
                                           GetRequestUploads(), kPrivateMessage);
    GetRequestParameters().RemoveAll();
    return message->GetId();
  }
};

// Follows the unread count through filing, a move, a repeated move and a deletion, then through
// damaged values.
TEST_F(MyFolderElementsTest, UnreadCountsFollowFilingMovingAndDeleting) {
  CScriptObject* inbox = GetInboxFolder();
  // What filing with counting on adds to the count, by element.
  struct Case {
    const char* type;
    Properties properties;
    int32_t added;
  } cases[] = {
      {"Mail", {}, 1},     {"mail", {{"Read", "1"}}, 0},
      {"Message", {}, 1},  {"Message", {{"Sent", "1"}}, 0},
      {"SentMail", {}, 0}, {"Memo", {}, 0},
  };
  int32_t seconds = 0;
  for (const Case& c : cases) {
    // The difference is compared and not the total, because the cases share one inbox and its
    // count carries over.
    const int32_t before = Unread(inbox);
    File(inbox, c.type, ++seconds, c.properties);
    EXPECT_EQ(Unread(inbox) - before, c.added) << c.type;
  }
  // The plain mail and the plain message give 1 each; the read mail, the sent message, the sent
  // copy and the memo give nothing.
  ASSERT_EQ(Unread(inbox), 2);

  const int32_t work = AddMyFolder("Work", "", 0);
  const int32_t mail = File(inbox, "Mail", 100);
  EXPECT_EQ(Unread(inbox), 3);
  EXPECT_EQ(MoveMyFolderElement(mail, GetMyFolder(work)), 1);
  EXPECT_EQ(Unread(inbox), 2);
  EXPECT_EQ(Unread(GetMyFolder(work)), 1);
  // The repeated move must answer 0 and leave the count at 1; detaching and filing again would
  // show up in neither number, so the answer is checked as well.
  EXPECT_EQ(MoveMyFolderElement(mail, GetMyFolder(work)), 0) << "already there";
  EXPECT_EQ(Unread(GetMyFolder(work)), 1);
  EXPECT_EQ(FolderOf(mail), work);
  EXPECT_EQ(Members(GetFolderWhatsNewIndex(GetMyFolder(work))), Ids{mail});
  // The mail has no size, so its old entry stood under 0; the move must have taken it out of the
  // inbox.
  EXPECT_FALSE(Index(GetFolderSizeIndex(inbox))->Contains(CValue(0), mail));

  // Both message flags are set, yet they have no bearing on a mail; the folder's count falls from
  // 1 to 0.
  EXPECT_EQ(DeleteMyFolderElement(GetMyFolderMap(), mail, true, true), 1);
  EXPECT_EQ(Unread(GetMyFolder(work)), 0);

  // A damaged count: -3 becomes 1 on the next rise and 0 on the next fall.
  for (const bool rise : {true, false}) {
    inbox->SetPropertyInt("UnreadCount", -3);
    rise ? IncrementUnreadCount(inbox) : DecrementUnreadCount(inbox);
    EXPECT_EQ(Unread(inbox), rise ? 1 : 0);
  }
}

TEST_F(MyFolderElementsTest, DeletingMailUndoesItsSizeAndQueuesItsFiles) {
  CScriptObject* inbox = GetInboxFolder();
  CScriptObject* mail_object = GetPersonalMailObject();
  // A received mail of 2048 bytes against two totals: the total falls, but
  // never below 0; its stored source goes at the commit.
  for (const int32_t total : {3000, 1000}) {
    // The two totals lie on either side of 2048: 3000 falls to 952, and 1000 would go below zero
    // and stops at 0.
    mail_object->SetPropertyInt("ReceptSize", total);
    const int32_t mail = File(inbox, "Mail", total, {{"Size", "2048"}});
    Store(mail);
    EXPECT_EQ(DeleteMyFolderElement(GetMyFolderMap(), mail, false, false), 1);
    EXPECT_EQ(mail_object->GetProperty("ReceptSize").AsInt(), total > 2048 ? total - 2048 : 0);
    EXPECT_TRUE(Exists(mail)) << "removed only at the commit";
    // Commits, which carries out the queued removal. The mail object and the inbox are fetched
    // again before the next round uses them.
    At(0);
    mail_object = GetPersonalMailObject();
    inbox = GetInboxFolder();
    EXPECT_FALSE(Exists(mail));
  }

  // A sent copy: its attachments go with it unless they are gone already.
  struct Case {
    const char* file_deleted;
    bool removed;
  } cases[] = {{"0", true}, {"1", false}};
  for (const Case& c : cases) {
    // Set afresh in both rounds, so that 500 - 200 gives 300 whichever case runs.
    GetPersonalMailObject()->SetPropertyInt("SentSize", 500);
    // Make leaves the copy unfiled, so its attachment list can be filled before it goes into Sent.
    CScriptObject* copy = Make("SentMail", 10, {{"Size", "200"}, {"FileDeleted", c.file_deleted}});
    CScriptObject* files = GetChildObject(copy, "Files", kInterfaceObjectCollection, "List");
    CScriptObject* file = CreateObjectIn("Object", files);
    ASSERT_EQ(GetObjectCollection(files)->AddTail(file), 1);
    AddElementToFolder(copy, GetSentFolder(), true);
    const int32_t copy_id = copy->GetId();
    const int32_t file_id = file->GetId();
    // The copy's own id gets a file too, to show that a sent copy queues the removal of its
    // attachments and not of itself.
    Store(copy_id);
    Store(file_id);
    EXPECT_EQ(DeleteMyFolderElement(GetMyFolderMap(), copy_id, true, true), 1);
    EXPECT_EQ(GetPersonalMailObject()->GetProperty("SentSize").AsInt(), 300);
    At(0);
    // With "FileDeleted" 1 the attachment list comes back empty, so the file under the
    // attachment's id is still there after the commit.
    EXPECT_EQ(Exists(file_id), !c.removed) << "FileDeleted " << c.file_deleted;
    EXPECT_TRUE(Exists(copy_id)) << "a sent copy has no stored source";
  }
}

// The six rows cover the rule of who wrote the message, whether it is a sent copy, and which flag
// was given. A received message from someone else survives own_messages, and a message the user
// wrote with "Sent" 0 survives the sent flag alone.
TEST_F(MyFolderElementsTest, DeletingAMessageElementTakesTheMessageOnlyWhenAsked) {
  struct Case {
    const char* uid;  // "me", "other"
    const char* sent;
    bool own;
    bool sent_flag;
    bool message_deleted;
  } cases[] = {
      {"me", "0", true, true, true},      {"me", "0", false, false, false},
      {"other", "0", true, false, false}, {"other", "1", true, false, true},
      {"other", "1", false, true, true},  {"me", "0", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uid) + " sent " + c.sent + " own " + (c.own ? "1" : "0") +
                 " sent flag " + (c.sent_flag ? "1" : "0"));
    // A fresh message in each round, since some rounds delete theirs.
    const int32_t message = PrivateMessage();
    const std::string uid = std::to_string(std::string(c.uid) == "me" ? mia_ : ann_);
    const int32_t element =
        File(GetInboxFolder(), "Message", 1,
             {{"EID", std::to_string(message)}, {"UID", uid}, {"Sent", c.sent}});
    EXPECT_EQ(DeleteMyFolderElement(GetMyFolderMap(), element, c.own, c.sent_flag), 1);
    // The element goes in all six cases; just the message behind it depends on the flags.
    EXPECT_EQ(FindMyFolderElement(element), nullptr);
    EXPECT_EQ(FindMessage(message, kPrivateMessage) == nullptr, c.message_deleted);
    At(0);
  }
}

TEST_F(MyFolderElementsTest, ReadMarksCountOnlyUnreadMailAndReceivedMessages) {
  CScriptObject* inbox = GetInboxFolder();
  // Starts well above 0, so that a wrong extra fall would show and not be hidden by the floor: the
  // two marked cases take it from 5 to 3.
  inbox->SetPropertyInt("UnreadCount", 5);
  struct Case {
    const char* type;
    Properties properties;
    bool marked;
  } cases[] = {
      {"Mail", {}, true},    {"Mail", {{"Read", "1"}}, false},
      {"Message", {}, true}, {"Message", {{"Sent", "1"}}, false},
      {"Memo", {}, false},   {"SentMail", {}, false},
  };
  for (const Case& c : cases) {
    // The elements share creation second 1, so the map has to tell them apart by id under one key.
    CScriptObject* element = Make(c.type, 1, c.properties);
    // Filed without counting, so the number moves through the marking alone.
    AddElementToFolder(element, inbox, false);
    const int32_t before = Unread(inbox);
    const bool was_read = element->GetProperty("Read").AsInt() != 0;
    MarkMyFolderElementRead(element->GetId());
    // The second marking of the same element must change nothing, or the difference below would be
    // 2.
    MarkElementRead(element);
    EXPECT_EQ(before - Unread(inbox), c.marked ? 1 : 0) << c.type;
    // A sent message keeps "Read" at 0 here: it is left unmarked as well as uncounted.
    EXPECT_EQ(element->GetProperty("Read").AsInt() != 0, c.marked || was_read) << c.type;
  }
}

// Looks elements up under the exact key expected, fallbacks included, then checks that a changed
// property reaches the sort index after a resort.
TEST_F(MyFolderElementsTest, IndexKeysComeFromTheElementOrTheUser) {
  root_->GetCurrentUser()->SetPropertyText("Yomi", "mia-yomi");
  CScriptObject* inbox = GetInboxFolder();
  // Two elements of each key side by side, and the fallbacks.
  const int32_t a =
      File(inbox, "Mail", 1, {{"SizeKB", "4"}, {"FromName", "Bob"}, {"Subject", "Q3"}});
  const int32_t b =
      File(inbox, "Mail", 2, {{"SizeKB", "4"}, {"FromName", "Bob"}, {"Subject", "Q3"}});
  const int32_t message = File(inbox, "Message", 3, {{"Creator", "Cid"}});
  CScriptObject* memo = Make("Memo", 4);
  // Without "MTime" the memo has to appear in "WhatsNew" under its "CTime", second 4.
  memo->ResetProperty("MTime");
  AddElementToFolder(memo, inbox, true);
  struct Case {
    CScriptObject* index;
    CValue key;
    Ids members;
  } cases[] = {
      {GetFolderSizeIndex(inbox), CValue(4), {a, b}},
      {GetFolderSizeIndex(inbox), CValue(0), {message, memo->GetId()}},
      {GetFolderFromIndex(inbox), Value("Bob"), {a, b}},
      {GetFolderFromIndex(inbox), Value("Cid"), {message}},
      {GetFolderFromIndex(inbox), Value("mia-yomi"), {memo->GetId()}},
      {GetFolderSubjectIndex(inbox), Value("Q3"), {a, b}},
      {GetFolderSubjectIndex(inbox), Value(" "), {message, memo->GetId()}},
      {GetFolderWhatsNewIndex(inbox), Stamp(4), {memo->GetId()}},
  };
  for (const Case& c : cases) {
    for (int32_t id : c.members) {
      EXPECT_TRUE(Index(c.index)->Contains(c.key, id)) << c.key.AsText() << " " << id;
    }
  }
  for (CScriptObject* index :
       {GetFolderElementsIndex(inbox), GetFolderWhatsNewIndex(inbox), GetFolderSizeIndex(inbox),
        GetFolderFromIndex(inbox), GetFolderSubjectIndex(inbox)}) {
    // Four elements were filed, so four entries in each index show that none is missing and none
    // was added twice, even where two share a key.
    EXPECT_EQ(index->GetProperty("Count").AsInt(), 4);
  }

  // A changed sender is resorted; Sent's sort indexes take a copy there.
  GetMyFolderElement(a)->SetPropertyText("FromName", "Ann");
  // Setting the property does not move the entry by itself; the resort takes it from "Bob" to
  // "Ann".
  ResortMyFolderElement(GetMyFolderElement(a), inbox);
  EXPECT_TRUE(Index(GetFolderFromIndex(inbox))->Contains(Value("Ann"), a));
  EXPECT_FALSE(Index(GetFolderFromIndex(inbox))->Contains(Value("Bob"), a));
  CScriptObject* copy = Make("SentMail", 5, {{"Subject", "sent"}});
  // The first two entries are made by hand, because AddToSentSortIndexes supplies the other three.
  ASSERT_EQ(Index(GetSentElementsIndex())->Add(Stamp(5), copy), 1);
  ASSERT_EQ(Index(GetSentWhatsNewIndex())->Add(Stamp(5), copy), 1);
  AddToSentSortIndexes(copy);
  EXPECT_TRUE(Index(GetSentSubjectIndex())->Contains(Value("sent"), copy->GetId()));
  EXPECT_TRUE(Index(GetSentSizeIndex())->Contains(CValue(0), copy->GetId()));
  // The copy has neither sender nor creator, so it is filed under the current user's key.
  EXPECT_TRUE(Index(GetSentFromIndex())->Contains(Value("mia-yomi"), copy->GetId()));
}

// Covers the refusals first, then follows one memo through two changes, with the time moved on so
// that old and new stamps differ.
TEST_F(MyFolderElementsTest, MemosAreAddedAndChangedWithTheirKeys) {
  const int32_t work = AddMyFolder("Work", "", 0);
  EXPECT_EQ(ErrorOf([&] { AddMemo("", "x", work); }), 10204);
  EXPECT_EQ(ErrorOf([&] { AddMemo(nullptr, "x", work); }), 10204);
  EXPECT_EQ(ErrorOf([&] { AddMemo("s", "x", GetRootFolder()->GetId()); }), 101);
  EXPECT_EQ(ErrorOf([&] { AddMemo("s", "x", 99999); }), 501);
  // The map is still empty, so none of the four refused calls left a memo behind.
  EXPECT_EQ(GetMyFolderMap()->GetProperty("Count").AsInt(), 0) << "refused before it is made";

  const int32_t blank = AddMemo("   ", "", work);
  // A subject of three blanks is accepted and stored as given; just a null or empty one is
  // refused.
  EXPECT_EQ(GetMyFolderElement(blank)->GetProperty("Subject").AsCString(), "   ");
  const int32_t memo = AddMemo("Plan", "body", work);
  CScriptObject* folder = GetMyFolder(work);
  EXPECT_EQ(Unread(folder), 0);
  EXPECT_EQ(FolderOf(memo), work);

  At(60);
  folder = GetMyFolder(work);
  // Giving the old subject again must still answer 1 and keep the entry, while the change stamp
  // moves from second 0 to 60.
  EXPECT_EQ(ModifyMemo(memo, "Plan", "new body"), 1) << "an unchanged subject";
  EXPECT_TRUE(Index(GetFolderSubjectIndex(folder))->Contains(Value("Plan"), memo));
  EXPECT_TRUE(Index(GetFolderWhatsNewIndex(folder))->Contains(Stamp(60), memo));
  EXPECT_FALSE(Index(GetFolderWhatsNewIndex(folder))->Contains(Stamp(0), memo));
  EXPECT_TRUE(Index(GetFolderElementsIndex(folder))->Contains(Stamp(0), memo)) << "CTime stays";

  At(120);
  folder = GetMyFolder(work);
  EXPECT_EQ(ModifyMemo(memo, "Plan B", "b"), 1);
  EXPECT_TRUE(Index(GetFolderSubjectIndex(folder))->Contains(Value("Plan B"), memo));
  EXPECT_FALSE(Index(GetFolderSubjectIndex(folder))->Contains(Value("Plan"), memo));
  EXPECT_EQ(GetMyFolderElement(memo)->GetProperty("MTime").AsTimeStamp(), kStart + 120);
  EXPECT_EQ(GetMyFolderElement(memo)->GetProperty("Data").AsCString(), "b");

  const int32_t mail = File(folder, "Mail", 5);
  // The id is a real element of the map, so it is the type check that answers 501.
  EXPECT_EQ(ErrorOf([&] { ModifyMemo(mail, "x", ""); }), 501) << "no memo";
  EXPECT_EQ(ErrorOf([&] { ModifyMemo(memo, "", ""); }), 10204);
  EXPECT_EQ(GetMyFolderElement(memo)->GetProperty("Subject").AsCString(), "Plan B");

  EXPECT_EQ(DeleteMemo(memo, false, false), 1);
  EXPECT_EQ(FindMyFolderElement(memo), nullptr);
  // The blank memo and the mail remain; deleting the memo has also removed its entry from the
  // folder's subject index.
  EXPECT_EQ(GetFolderSubjectIndex(folder)->GetProperty("Count").AsInt(), 2);
}

// Element ids are ids of the element map: any other object of the user's
// database is refused before anything changes.
TEST_F(MyFolderElementsTest, OtherObjectsAreNoElements) {
  const int32_t work = AddMyFolder("Work", "", 0);
  const int32_t mail = File(GetInboxFolder(), "Mail", 1);
  // The first four are real objects of the same database, which a lookup by id alone would find.
  // The rest name nothing: 0 and -1 are out of range, and no object has 99999.
  const int32_t others[] = {work,
                            GetPersonalCabinet()->GetId(),
                            GetInboxFolder()->GetId(),
                            GetMyFolderFilters()->GetId(),
                            0,
                            -1,
                            99999};
  for (int32_t id : others) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ErrorOf([&] { SetElementUnsubscribe(id); }), 501);
    EXPECT_EQ(ErrorOf([&] { ClearElementUnsubscribe(id); }), 501);
    EXPECT_EQ(ErrorOf([&] { MarkMyFolderElementRead(id); }), 501);
    EXPECT_EQ(ErrorOf([&] { DeleteMemo(id, true, true); }), 501);
    // The valid mail comes first in the list, so it would already be moved if ids were checked one
    // at a time during the work.
    EXPECT_EQ(ErrorOf([&] { MoveMyFolderElements({mail, id}, work); }), 501);
    EXPECT_EQ(ErrorOf([&] { DeleteMyFolderElements({mail, id}, true, true); }), 501);
    EXPECT_EQ(FindMyFolderElement(id), nullptr);
  }
  // No flag was written to the folder whose id was passed as an element's.
  EXPECT_EQ(GetMyFolder(work)->GetProperty("Unsubscribe").GetType(), CValue::kNull);
  EXPECT_EQ(FolderOf(mail), GetInboxFolder()->GetId()) << "the list was refused whole";

  SetElementUnsubscribe(mail);
  EXPECT_EQ(GetMyFolderElement(mail)->GetProperty("Unsubscribe").AsInt(), 1);
  ClearElementUnsubscribe(mail);
  EXPECT_EQ(GetMyFolderElement(mail)->GetProperty("Unsubscribe").GetType(), CValue::kNull);

  // A detached element is filed nowhere, and cannot be detached again.
  DetachMyFolderElement(GetMyFolderElement(mail), true);
  // The mail was the inbox's one unread element, so detaching it takes the count from 1 to 0.
  EXPECT_EQ(Unread(GetInboxFolder()), 0);
  // The two refusals differ: a detach finds a link missing and gives 101, while a move finds no
  // folder to start from and gives 501.
  EXPECT_EQ(ErrorOf([&] { DetachMyFolderElement(GetMyFolderElement(mail), true); }), 101);
  EXPECT_EQ(ErrorOf([&] { MoveMyFolderElement(mail, GetMyFolder(work)); }), 501);
}

// Deleting a folder must have the same effects as deleting its mails one by one: two of 1000 bytes
// take the total from 5000 to 3000.
TEST_F(MyFolderElementsTest, FolderDeletionDeletesItsElementsWithWhatTheyStandFor) {
  const int32_t work = AddMyFolder("Work", "", 0);
  GetPersonalMailObject()->SetPropertyInt("ReceptSize", 5000);
  const int32_t mail = File(GetMyFolder(work), "Mail", 1, {{"Size", "1000"}});
  File(GetMyFolder(work), "Mail", 2, {{"Size", "1000"}});
  Store(mail);
  EXPECT_EQ(DeleteMyFolder(work, true, true), 1);
  EXPECT_EQ(GetPersonalMailObject()->GetProperty("ReceptSize").AsInt(), 3000);
  // The stored source goes at the commit, as it does when a single mail is deleted.
  At(0);
  EXPECT_FALSE(Exists(mail));
}

}  // namespace
