/*
 * Drives the message store through posts, follow-ups and deletions by several users and checks the
 * properties, ordered lists and stored files that result. At sets the time and the user for the
 * steps after it, with times checked as offsets from kStart. File work is queued by the store, so
 * the tests look at the disk after a further At. Messages fetched before an At are fetched again
 * where they are needed later. Errors are compared by number through ErrorOf.
 */
#include "modules/folders/messages/message_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "modules/folders/folders_errors.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_test_support.h"
#include "store/maps/dword_map.h"
#include "store/maps/object_map.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Adds readers for the keyed relations and the update counter, and a way to build a private
// message with receivers, which CreateMessage alone does not provide.
class MessageStoreTest : public MessageTest {
 protected:
  // The members of a keyed map, highest key first.
  static std::vector<int32_t> Members(CScriptObject* map_object) {
    std::vector<int32_t> ids;
    auto* map = dynamic_cast<CObjectMap*>(map_object);
    // A missing relation gives the same empty list as one without members.
    if (!map) return ids;
    // The maps are keyed by time or by counter, so walking in reverse puts the latest activity
    // first in the expected lists.
    map->SetReverse(true);
    map->SetCanIterate(true);
    CMapIterator* walk = map->StartIteration();
    while (walk->Next()) {
      if (CScriptObject* member = walk->Current()) ids.push_back(member->GetId());
    }
    return ids;
  }
  static CScriptObject* Relation(CScriptObject* owner, const char* name) {
    return dynamic_cast<CStoreObject*>(owner)->GetRelation(name);
  }
  CScriptObject* Forum() { return GetMessageDatabase(kPublicMessage); }
  int32_t UpdateIndex() { return Forum()->GetProperty("UpdateIndex").AsInt(); }
  int32_t MessageCount(int32_t kind) {
    // GetMessageSet makes a missing set, so the count is 0 and not an error before the first
    // message.
    return GetObjectCollection(GetMessageSet(kind))->GetCount();
  }

  // A private message of the current user to the receivers, stored as
  // sending will store them.
  int32_t PrivateMessage(std::initializer_list<int32_t> receivers) {
    Params({{"Subject", "note"}, {"Data", "hello"}});
    CMessage* message = CreateMessage(GetMessageSet(kPrivateMessage), GetRequestParameters(),
                                      GetRequestUploads(), kPrivateMessage);
    // Cleared so that "Subject" and "Data" do not reach a later call that reads the same request.
    GetRequestParameters().RemoveAll();
    CScriptObject* uids = CreateObjectIn("Items", message);
    // FollowMessage reads "UIDs" to decide who may answer, and TouchPrivateMessage reads it to
    // find the receivers. The "SIDs" and "WIDs" lists are not filled here.
    message->SetObject("UIDs", uids);
    for (int32_t receiver : receivers) GetValueCollection(uids)->Add(CValue(receiver));
    return message->GetId();
  }
};

TEST_F(MessageStoreTest, DeletingFollowUpsInEitherOrderRestoresTheModifier) {
  struct Case {
    bool newest_first;
  } cases[] = {{true}, {false}};
  // Both orders run in full, each on a message of its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newest_first ? "newest first" : "oldest first");
    // Three users act ten seconds apart, so both the name and the time tell whose entry the
    // message currently shows.
    At(0, ann_);
    const int32_t message = Post("plans");
    At(10, ben_);
    const int32_t first = FollowUp(message, "from Ben");
    At(20, cid_);
    const int32_t second = FollowUp(message, "from Cid");
    CMessage* record = GetMessage(message, kPublicMessage);
    EXPECT_EQ(Text(record, "Modifier"), "Cid");
    EXPECT_EQ(record->GetProperty("MID").AsInt(), cid_);
    EXPECT_EQ(record->GetProperty("MTime").AsTimeStamp(), kStart + 20);

    At(30, ann_);
    record = GetMessage(message, kPublicMessage);
    if (c.newest_first) {
      // With the follow-up from 20 gone, the one from 10 is the newest, and its writer and time
      // must come back.
      EXPECT_EQ(DeleteMessageFollow(message, second, kPublicMessage), 1);
      EXPECT_EQ(Text(record, "Modifier"), "Ben");
      EXPECT_EQ(record->GetProperty("MID").AsInt(), ben_);
      EXPECT_EQ(record->GetProperty("MTime").AsTimeStamp(), kStart + 10);
    } else {
      // Not the newest: the modifier and the list places stay.
      const int32_t index = UpdateIndex();
      EXPECT_EQ(DeleteMessageFollow(message, first, kPublicMessage), 1);
      EXPECT_EQ(Text(record, "Modifier"), "Cid");
      EXPECT_EQ(record->GetProperty("MTime").AsTimeStamp(), kStart + 20);
      // An unchanged counter shows that DeleteMessageFollow returned before MarkMessageUpdated.
      EXPECT_EQ(UpdateIndex(), index);
    }
    // Deletes whichever follow-up is left: the first when the newest went first, otherwise the
    // second.
    EXPECT_EQ(DeleteMessageFollow(message, c.newest_first ? first : second, kPublicMessage), 1);
    // The first follow-up is gone in both cases by now, so a repeated deletion answers 0.
    EXPECT_EQ(DeleteMessageFollow(message, first, kPublicMessage), 0);
    EXPECT_TRUE(record->GetProperty("Modifier").IsEmpty());
    EXPECT_TRUE(record->GetProperty("MID").IsEmpty());
    EXPECT_TRUE(record->GetProperty("ModifierGroup").IsEmpty());
    // With no follow-up left, "MTime" falls back to the message's own creation time.
    EXPECT_EQ(record->GetProperty("MTime").AsTimeStamp(), kStart);
    EXPECT_EQ(record->GetObject("LastFollow"), nullptr);
  }
}

TEST_F(MessageStoreTest, AFollowUpNeedsTextButABoardsMayCarryAFileInstead) {
  const int32_t message = Post("files");
  At(5, ben_);
  Upload("notes.txt", "board file");
  // The empty text is accepted because an upload is present and the message is on a board.
  const int32_t follow = FollowUp(message, "");
  EXPECT_EQ(Text(GetMessage(message, kPublicMessage)->GetObject("LastFollow"), "FileName"),
            "notes.txt");
  At(6, ben_);
  EXPECT_EQ(StoredFile("Forum/" + std::to_string(follow)), "board file");
  // Blanks do not count as text, and this request brings no file to make up for it.
  EXPECT_EQ(ErrorOf([&] { FollowUp(message, "  \t"); }), kErrorEmptyFollow);

  At(7, ann_);
  const int32_t note = PrivateMessage({ben_});
  Upload("private.txt", "never stored");
  // The same mixture of an upload and no text fails for a private message, where uploads are not
  // considered.
  EXPECT_EQ(ErrorOf([&] { FollowUp(note, "", kPrivateMessage); }), kErrorEmptyFollow);
  // "Follows" is made on demand, so its absence shows that the refusal came before the store was
  // changed.
  EXPECT_EQ(GetMessage(note, kPrivateMessage)->GetObject("Follows"), nullptr);
  // Cid neither wrote nor receives it.
  At(8, cid_);
  EXPECT_EQ(ErrorOf([&] { FollowUp(note, "hi", kPrivateMessage); }), kErrorNoRight);
  At(9, ben_);
  // Ben is listed in "UIDs", so he may answer although he did not write the message.
  EXPECT_GT(FollowUp(note, "thanks", kPrivateMessage), 0);
}

TEST_F(MessageStoreTest, EveryPostAndFollowUpMovesTheMessageToTheTop) {
  const int32_t first = Post("one");
  EXPECT_EQ(UpdateIndex(), 1);
  At(10, ann_);
  const int32_t second = Post("two");
  EXPECT_EQ(UpdateIndex(), 2);
  // The post made last has the higher counter and stands first.
  EXPECT_EQ(Members(Relation(Forum(), "Update")), (std::vector<int32_t>{second, first}));

  At(20, ben_);
  FollowUp(first, "up again");
  EXPECT_EQ(UpdateIndex(), 3);
  // The first message gave up 1 for 3, and the second still holds 2.
  EXPECT_EQ(Members(Relation(Forum(), "Update")), (std::vector<int32_t>{first, second}));
  EXPECT_EQ(Members(Relation(Forum(), "PublicWhatsNew")), (std::vector<int32_t>{first, second}));
  CScriptObject* board = FindBoard(0, 0);
  EXPECT_EQ(Members(Relation(board, "WhatsNew")), (std::vector<int32_t>{first, second}));
  // This relation is keyed by the time of posting, so the follow-up does not change its order.
  EXPECT_EQ(Members(Relation(board, "Messages")), (std::vector<int32_t>{second, first}));
  EXPECT_EQ(GetMessage(first, kPublicMessage)->GetProperty("TimeStamp").AsTimeStamp(), kStart + 20);

  // Past the counter's range nothing moves.
  Forum()->SetPropertyInt("UpdateIndex", 2147483647);
  // 2147483647 is above the last value from which the counter may step, so MarkMessageUpdated
  // throws.
  EXPECT_EQ(ErrorOf([&] { FollowUp(second, "too late"); }), 101);
}

TEST_F(MessageStoreTest, DraftAttachmentsMoveIntoTheMessage) {
  CScriptObject* personal = root_->GetObject("Personal");
  CScriptObject* draft = GetChildObject(personal, "Draft", kInterfaceNamedLists, "Object");
  CScriptObject* files = GetChildObject(draft, "Files", kInterfaceObjectCollection, "List");
  CScriptObject* slot = CreateObjectIn("Object", files);
  ASSERT_TRUE(GetObjectCollection(files)->Add(slot));
  // The name is what makes the slot usable, since DraftAttachment refuses one without it.
  slot->SetPropertyText("FileName", "plan.pdf");
  slot->SetPropertyTimeStamp("TimeStamp", kStart);
  const int32_t slot_id = slot->GetId();
  const std::string draft_path = "Personal/" + std::to_string(ann_) + "/" + std::to_string(slot_id);
  At(1, ann_);
  std::filesystem::create_directories(instance_ + "/qrv4v2/file/Personal/" + std::to_string(ann_));
  // Real bytes are put where the queued copy will look for the draft's file, so that the move can
  // be checked on disk.
  ScratchDir::WriteAll(instance_ + "/qrv4v2/file/" + draft_path, "draft bytes");

  // No member has this id. The request must fail before a message exists, which the count below
  // confirms.
  EXPECT_EQ(ErrorOf([&] {
              Params({{"Subject", "x"}, {"File", "999999"}});
              PostPublicMessage(GetRequestParameters(), GetRequestUploads(), 0, 0);
            }),
            501);
  EXPECT_EQ(MessageCount(kPublicMessage), 0);
  At(2, ann_);
  Params({{"Subject", "with plan"}, {"File", std::to_string(slot_id)}});
  const int32_t message = PostPublicMessage(GetRequestParameters(), GetRequestUploads(), 0, 0);
  CScriptObject* attachment =
      GetObjectCollection(GetMessage(message, kPublicMessage)->GetObject("Files"))->GetHead();
  ASSERT_NE(attachment, nullptr);
  const int32_t attachment_id = attachment->GetId();
  EXPECT_EQ(Text(attachment, "FileName"), "plan.pdf");
  EXPECT_EQ(GetMessage(message, kPublicMessage)->GetProperty("FileAttached").AsInt(), 1);
  // The slot is read again in a later request to see that its reset was kept.
  At(3, ann_);
  CScriptObject* used =
      GetObjectCollection(root_->GetObject("Personal")->GetObject("Draft")->GetObject("Files"))
          ->Get(slot_id);
  EXPECT_TRUE(used->GetProperty("FileName").IsEmpty());
  EXPECT_TRUE(used->GetProperty("TimeStamp").IsEmpty());
  // The bytes are now found under the attachment's id and the draft's path is empty, so the file
  // was moved and not duplicated.
  EXPECT_EQ(StoredFile("Forum/" + std::to_string(attachment_id)), "draft bytes");
  EXPECT_FALSE(std::filesystem::exists(instance_ + "/qrv4v2/file/" + draft_path));
  // The slot's file is gone: naming it again is refused.
  Params({{"Subject", "again"}, {"File", std::to_string(slot_id)}});
  EXPECT_EQ(ErrorOf([&] { PostPublicMessage(GetRequestParameters(), GetRequestUploads(), 0, 0); }),
            501);
}

TEST_F(MessageStoreTest, ABareMessageHasNoLastFollowAndNoAttachment) {
  const int32_t id = Post("bare");
  CMessage* message = GetMessage(id, kPublicMessage);
  EXPECT_EQ(message->GetObject("LastFollow"), nullptr);
  // The property is null rather than 0 when nothing is attached.
  EXPECT_EQ(message->GetProperty("FileAttached").GetType(), CValue::kNull);
  EXPECT_EQ(message->GetProperty("BackwardCompatibility").AsInt(), 1);
  EXPECT_EQ(Text(message, "Creator"), "Ann");
  message->SetProperty("GID", Value("12"));
  message->SetProperty("FID", Value("4"));
  // The values were set as text and are read back as integers.
  EXPECT_EQ(message->GetProperty("GID").AsInt(), 12);
  EXPECT_EQ(message->GetProperty("FID").AsInt(), 4);
  // The two integers are never stored.
  At(1, ann_);
  message = GetMessage(id, kPublicMessage);
  EXPECT_EQ(message->GetProperty("GID").AsInt(), 0);
  EXPECT_EQ(message->GetProperty("FID").AsInt(), 0);
  // The two kinds have separate sets, so the id of a public message finds nothing on the private
  // side.
  EXPECT_EQ(FindMessage(id, kPrivateMessage), nullptr);
  EXPECT_EQ(ErrorOf([&] { GetMessage(id + 1000, kPublicMessage); }), 501);
}

TEST_F(MessageStoreTest, OnlyWebAndMailAddressesAreStoredAsUrl) {
  // The accepted cases cover upper case and leading blanks. The refused ones cover other schemes,
  // a missing scheme and blanks alone.
  struct Case {
    const char* url;
    bool stored;
  } cases[] = {{"http://example.com/", true},
               {"HTTPS://example.com", true},
               {"  ftp://files.example", true},
               {"mailto:ann@example.com", true},
               {"javascript:alert(1)", false},
               {" JavaScript:alert(1)", false},
               {"data:text/html,x", false},
               {"www.example.com", false},
               {"   ", false},
               {"vbscript:x", false}};
  // Gives the follow-ups in the loop a message to attach to.
  const int32_t message = Post("links");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsAllowedMessageUrl(c.url), c.stored);
    const int32_t before = UpdateIndex();
    Params({{"Subject", "s"}, {"URL", c.url}, {"Data", "d"}});
    const int error =
        ErrorOf([&] { PostPublicMessage(GetRequestParameters(), GetRequestUploads(), 0, 0); });
    // A follow-up with the same parameters must end with the same result as the post, as both
    // apply one rule.
    EXPECT_EQ(ErrorOf([&] {
                FollowMessage(message, GetRequestParameters(), GetRequestUploads(), kPublicMessage);
              }),
              error);
    GetRequestParameters().RemoveAll();
    EXPECT_EQ(error, c.stored ? 0 : kErrorBadMessageUrl);
    if (!c.stored) {
      // Neither the refused post nor the refused follow-up may have moved a message up.
      EXPECT_EQ(UpdateIndex(), before);
    }
  }
}

TEST_F(MessageStoreTest, PrivateListsFollowActivityAndDeletion) {
  const int32_t note = PrivateMessage({ben_, cid_});
  // The records are made in advance because TouchPrivateMessage skips users who have none.
  GetMessageUser(ann_);
  GetMessageUser(ben_);
  GetMessageUser(cid_);
  At(5, ben_);
  // Cid leaves the office: the next change of the message drops his record.
  ASSERT_TRUE(GetObjectCollection(root_->GetObject("Users"))->Remove(cid_));
  // The reply touches the lists of the sender and of both receivers, and so comes upon the record
  // of the user who was removed.
  const int32_t reply = FollowUp(note, "seen", kPrivateMessage);
  // Answers the id at the head of the list, 0 for an empty list and -1 when there is none.
  auto list = [&](int32_t user, const char* name) {
    CValueCollection* ids = GetValueCollection(GetMessageUser(user)->GetObject(name));
    return ids ? ids->GetCount() > 0 ? ids->GetAt(0).AsInt() : 0 : -1;
  };
  EXPECT_EQ(list(ann_, "SIDs"), note);
  EXPECT_EQ(list(ben_, "WIDs"), note);
  auto* users = dynamic_cast<CDWordMap*>(GetMessageUsers());
  ASSERT_NE(users, nullptr);
  // Asked of the map itself, because GetMessageUser would make the record anew.
  EXPECT_EQ(users->GetByKey(CValue(cid_)), nullptr);
  EXPECT_NE(users->GetByKey(CValue(ben_)), nullptr);
  CRecord* last = AsRecord(GetMessage(note, kPrivateMessage)->GetObject("LastFollowIDs"));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetField(ben_).AsInt(), reply);
  EXPECT_EQ(DeleteMessageFollow(note, reply, kPrivateMessage), 1);
  // The deleted reply was Ben's only one, so his field is removed rather than pointed at an older
  // reply.
  EXPECT_TRUE(last->GetField(ben_).IsEmpty());

  At(6, ann_);
  EXPECT_TRUE(DeleteMessage(note, kPrivateMessage));
  // The message is already gone, which is reported as false and not as an error.
  EXPECT_FALSE(DeleteMessage(note, kPrivateMessage));
  for (int32_t user : {ann_, ben_}) {
    CRecord* deleted = AsRecord(GetMessageUser(user)->GetObject("DIDs"));
    ASSERT_NE(deleted, nullptr);
    // The mark holds the creation time, kStart, although the deletion took place six seconds
    // later.
    EXPECT_EQ(deleted->GetField(note).AsTimeStamp(), kStart);
  }
}

TEST_F(MessageStoreTest, DeletingAMessageRemovesItsStoredFiles) {
  Upload("a.txt", "attached");
  const int32_t message = Post("with file");
  At(1, ben_);
  Upload("b.txt", "followed");
  const int32_t follow = FollowUp(message, "");
  At(2, ann_);
  // The id has to be read before the deletion, since the path of the file is built from it.
  const int32_t attachment =
      GetObjectCollection(GetMessage(message, kPublicMessage)->GetObject("Files"))
          ->GetHead()
          ->GetId();
  EXPECT_EQ(StoredFile("Forum/" + std::to_string(attachment)), "attached");
  EXPECT_TRUE(DeleteMessage(message, kPublicMessage));
  EXPECT_EQ(MessageCount(kPublicMessage), 0);
  // DeleteMessage does not remove this relation itself, so the entry has to go when the message
  // leaves its set.
  EXPECT_TRUE(Members(Relation(Forum(), "PublicWhatsNew")).empty());
  // The removals were only queued, so the files are looked for after one more step.
  At(3, ann_);
  EXPECT_FALSE(
      std::filesystem::exists(instance_ + "/qrv4v2/file/Forum/" + std::to_string(attachment)));
  EXPECT_FALSE(std::filesystem::exists(instance_ + "/qrv4v2/file/Forum/" + std::to_string(follow)));
}

}  // namespace
