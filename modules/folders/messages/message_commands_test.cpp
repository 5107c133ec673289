/*
 * Runs the "Message" commands by name, as a page would, against a test store and checks three
 * things: the value answered, the int error thrown and what the store or the request holds
 * afterwards. A test picks a time and a visitor with At, fills the request with Params, then calls
 * Run or ErrorOfRun. The commands read the request left by earlier steps, so parameters are
 * cleared wherever old ones would change the next result. Rights depend on the visitor and on
 * BecomeAdministrator, which the tests here call after At.
 */
#include "modules/folders/messages/message_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/office/admin_access.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/messages/message_search.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/messages/message_test_support.h"
#include "modules/folders/messages/public_lists.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"

namespace {

class MessageCommandsTest : public MessageTest {
 protected:
  static constexpr int32_t kGroup = 9;

  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    return RunModuleCommand("Message", command, arguments);
  }
  // Drops the command's value; 0 means that nothing was thrown.
  int ErrorOfRun(const char* command) {
    return ErrorOf([&] { Run(command); });
  }
  // The board of kGroup: everybody may post, Ben has full rights.
  void RuleGroupBoard() {
    Params({{"All", "30"}, {std::to_string(ben_).c_str(), "100"}});
    SetBoardAccess(kGroup, GetRequestParameters());
    // The rights were passed as request parameters. Left there, they would be read again by the
    // command under test, "SetFolderAccess" above all.
    GetRequestParameters().RemoveAll();
  }
  void BecomeAdministrator() { root_->GetAdminAccess().AssumePasswordGiven(); }
  // Reads back what a list command wrote into the request, such as "Prev" and "Next".
  int32_t Parameter(const char* name) { return GetRequestParameters().GetValue(name).AsInt(); }
};

TEST_F(MessageCommandsTest, NamesAreTriedInTheModulesOrder) {
  const char* expected[] = {"Send",
                            "AddReceiver",
                            "Delete",
                            "Follow",
                            "DeleteFollow",
                            "Receive",
                            "Read",
                            "ClearUserProfile",
                            "GetFirstReceiver",
                            "Subscribe",
                            "Unsubscribe",
                            "SetFolderAccess",
                            "UpdateAccessTime",
                            "GetListIndex",
                            "GetPublicWhatsNewAroundMessageID",
                            "IsListed",
                            "GetSearch",
                            "DeleteAll"};
  // The bound is the table's own size, so a command added to the table needs its name in the list
  // above, at the same place.
  for (size_t i = 0; i < CMessageCommands::kCommands.size(); ++i) {
    EXPECT_STREQ(CMessageCommands::kCommands[i].name, expected[i]);
  }
  EXPECT_EQ(Run("NoSuchCommand", {"1"}).GetType(), CValue::kNull);

  // The lower-case "bc" and the mixed-case "sEnD" must both be recognized: the post is then looked
  // up among the public messages, where it lands only if "bc" was read as "BC".
  Params({{"bc", "1"}, {"GID", "0"}, {"Subject", "hello"}});
  const CValue id = Run("sEnD");
  ASSERT_EQ(id.GetType(), CValue::kInt);
  EXPECT_EQ(FindMessage(id.AsInt(), kPublicMessage)->GetProperty("Subject").AsText(),
            std::string("hello"));
  EXPECT_EQ(Run("GetSearch").AsObject(), GetMessageSearch());
}

TEST_F(MessageCommandsTest, SendAndDeleteAllCheckTheirParameters) {
  Params({{"BC", "1"}, {"Subject", "x"}});
  EXPECT_EQ(ErrorOfRun("Send"), kErrorNoBoard);
  ClearRequest();
  Params({{"BC", "1"}, {"GID", "0"}, {"Subject", "x"}, {"URL", "javascript:alert(1)"}});
  EXPECT_EQ(ErrorOfRun("Send"), kErrorBadMessageUrl);
  // The refused address must leave no trace: not even the collection of public messages has been
  // made.
  EXPECT_EQ(GetMessageDatabase(kPublicMessage)->GetObject("PublicMessages"), nullptr);

  // With the administrator's rights no case below can end in 10103, so the errors seen come from
  // the parameters alone.
  BecomeAdministrator();
  // Without "BC" the command answers null, and an empty "GID" is an error. The date needs its
  // "da." form and must exist, so 30 February is refused. Board names that lead to no board, such
  // as "X3" or a bare "G", are no error but delete nothing and count 0.
  struct Case {
    const char* bc;
    const char* gid;
    const char* date;
    int error;
    int32_t count;  // -1: the null value
  } cases[] = {{"0", "-1", "da.2037.12.1", 0, -1},
               {"1", "", "da.2037.12.1", kErrorNoBoard, 0},
               {"1", "-1", "da.2024.2.30", kErrorBadDate, 0},
               {"1", "-1", "2024-02-01", kErrorBadDate, 0},
               {"1", "-1", "", kErrorBadDate, 0},
               {"1", "X3", "da.2037.12.1", 0, 0},
               {"1", "G", "da.2037.12.1", 0, 0},
               {"1", "F1x", "da.2037.12.1", 0, 0},
               {"1", "0", "da.2037.12.1", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gid) + " " + c.date);
    ClearRequest();
    Params({{"BC", c.bc}, {"GID", c.gid}, {"DeleteDate", c.date}});
    CValue result;
    EXPECT_EQ(ErrorOf([&] { result = Run("DeleteAll"); }), c.error);
    if (c.error == 0 && c.count < 0) {
      EXPECT_EQ(result.GetType(), CValue::kNull);
    } else if (c.error == 0) {
      EXPECT_EQ(result.AsInt(), c.count);
    }
  }
}

TEST_F(MessageCommandsTest, DeleteAllOfOneGroupBoard) {
  const int32_t group_old = Post("old", 5);
  const int32_t broadcast_old = Post("old too");
  At(86400 * 40, ann_);
  const int32_t group_new = Post("new", 5);
  BecomeAdministrator();
  // "G5" names the board of group 5. Of the three posts only group_old goes: broadcast_old is old
  // enough but lies on another board, and group_new dates from 24 December, after the limit.
  Params({{"BC", "1"}, {"GID", "G5"}, {"DeleteDate", "da.2023.12.1"}});
  // kStart is 2023-11-14; 40 days later is past 2023-12-1.
  EXPECT_EQ(Run("DeleteAll").AsInt(), 1);
  EXPECT_EQ(FindMessage(group_old, kPublicMessage), nullptr);
  EXPECT_NE(FindMessage(broadcast_old, kPublicMessage), nullptr);
  EXPECT_NE(FindMessage(group_new, kPublicMessage), nullptr);
}

// Who may remove and rule: the writer, the administrator, a user with full
// rights on the board, anybody else.
TEST_F(MessageCommandsTest, RightsOfTheCommandsThatRemoveAndRule) {
  enum Who { kWriter, kAdministrator, kFullRights, kOther };
  // Full rights count only where a board has an "Access", so Ben is refused on the broadcast
  // board. Writing a message gives its writer no say over the board itself, hence the refusals for
  // "SetFolderAccess" and "DeleteAll". For "SetFolderAccess" a false group_board means board 3,
  // which has no "Access" either.
  struct Case {
    const char* command;
    Who who;
    bool group_board;  // else the broadcast board, which has no "Access"
    bool allowed;
  } cases[] = {
      {"Delete", kWriter, true, true},
      {"Delete", kAdministrator, true, true},
      {"Delete", kFullRights, true, true},
      {"Delete", kOther, true, false},
      {"Delete", kFullRights, false, false},
      {"Delete", kAdministrator, false, true},
      {"DeleteFollow", kWriter, true, true},
      {"DeleteFollow", kAdministrator, true, true},
      {"DeleteFollow", kFullRights, true, true},
      {"DeleteFollow", kOther, true, false},
      {"DeleteFollow", kFullRights, false, false},
      {"SetFolderAccess", kWriter, true, false},
      {"SetFolderAccess", kAdministrator, true, true},
      {"SetFolderAccess", kFullRights, true, true},
      {"SetFolderAccess", kOther, true, false},
      {"SetFolderAccess", kAdministrator, false, true},
      {"DeleteAll", kWriter, true, false},
      {"DeleteAll", kAdministrator, true, true},
      {"DeleteAll", kFullRights, true, true},
      {"DeleteAll", kOther, true, false},
      {"DeleteAll", kFullRights, false, false},
      {"DeleteAll", kAdministrator, false, true},
  };
  // Indexed by Who, so the order must match the enum.
  const char* who_names[] = {"writer", "administrator", "full rights", "other"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " by " + who_names[c.who] +
                 (c.group_board ? " on the group board" : " on the broadcast board"));
    // A fresh group board each time: a deletion must not spoil the next case.
    At(0, ann_);
    const int32_t group = c.group_board ? kGroup : 0;
    if (c.group_board) RuleGroupBoard();
    const int32_t message = Post("topic", group);
    At(1, ann_);
    // Ann writes both the message and the follow-up, so the kWriter case of "DeleteFollow" does
    // not tell the two writers apart.
    const int32_t follow = FollowUp(message, "own reply");
    // The administrator's cases run as Cid, who has no rights of his own here, so whatever is
    // allowed comes from the administrator check alone.
    At(2, c.who == kFullRights ? ben_ : c.who == kWriter ? ann_ : cid_);
    if (c.who == kAdministrator) BecomeAdministrator();

    const std::string command = c.command;
    Param("BC", "1");
    if (command == "Delete") {
      Param("MID", std::to_string(message));
    } else if (command == "DeleteFollow") {
      Params({{"MID", std::to_string(message)}, {"FRID", std::to_string(follow)}});
    } else if (command == "SetFolderAccess") {
      // Nobody keeps a right but Cid (and the administrator check).
      Params({{"GID", std::to_string(c.group_board ? kGroup : 3)},
              {std::to_string(cid_).c_str(), "10"}});
    } else {
      // The date lies far after the posts, so an allowed call removes every message of the board.
      // This command takes the group as "G9", while "SetFolderAccess" takes the plain number.
      Params({{"GID", c.group_board ? "G9" : "0"}, {"DeleteDate", "da.2037.12.1"}});
    }
    const int error = ErrorOfRun(c.command);
    EXPECT_EQ(error, c.allowed ? 0 : kErrorNoRight);

    // Refused: nothing changed.
    CMessage* record = FindMessage(message, kPublicMessage);
    if (command == "Delete" || command == "DeleteAll") {
      EXPECT_EQ(record == nullptr, c.allowed);
    } else if (command == "DeleteFollow") {
      ASSERT_NE(record, nullptr);
      // The message has a single follow-up, so "LastFollow" is empty exactly when it was deleted.
      EXPECT_EQ(record->GetObject("LastFollow") == nullptr, c.allowed);
    } else if (c.group_board) {
      CRecord* access = AsRecord(FindBoard(kGroup, 0)->GetObject("Access"));
      ASSERT_NE(access, nullptr);
      // The new list replaces the old one instead of adding to it: once allowed, Ben's 100 is gone
      // because the request named only Cid.
      EXPECT_EQ(access->GetField(ben_).IsEmpty(), c.allowed);
    }
    // Start over with an empty forum.
    if (FindMessage(message, kPublicMessage)) DeleteMessage(message, kPublicMessage);
    if (CScriptObject* board = FindBoard(kGroup, 0)) board->RemoveObject("Access");
  }
}

TEST_F(MessageCommandsTest, PrivateMessagesAreDeletedOnlyByTheirWriter) {
  Params({{"Subject", "note"}, {"Data", "hello"}});
  // Made by the store call instead of "Send", as the request names no receiver.
  const int32_t note = CreateMessage(GetMessageSet(kPrivateMessage), GetRequestParameters(),
                                     GetRequestUploads(), kPrivateMessage)
                           ->GetId();
  At(1, ben_);
  // Even the administrator may not delete another user's private message.
  BecomeAdministrator();
  Param("MID", std::to_string(note));
  EXPECT_EQ(ErrorOfRun("Delete"), kErrorNoRight);
  At(2, ann_);
  Param("MID", std::to_string(note));
  EXPECT_EQ(Run("Delete").GetType(), CValue::kNull);
  EXPECT_EQ(FindMessage(note, kPrivateMessage), nullptr);
  // An id that no message has is passed over without an error.
  Param("MID", "999999");
  EXPECT_EQ(ErrorOfRun("Delete"), 0);
  LogOut();
  // Nobody logged in writes nothing, so nothing matches an empty writer.
  At(3, 0);
  Params({{"BC", "1"}, {"GID", "0"}, {"Subject", "anonymous"}});
  const int32_t orphan = Run("Send").AsInt();
  ClearRequest();
  Params({{"BC", "1"}, {"MID", std::to_string(orphan)}});
  EXPECT_EQ(ErrorOfRun("Delete"), kErrorNoRight);
}

TEST_F(MessageCommandsTest, ListCommandsWriteTheirNeighboursIntoTheRequest) {
  // One post per second, so a higher index is a newer message.
  int32_t ids[5];
  for (int32_t i = 0; i < 5; ++i) {
    At(i, ann_);
    ids[i] = Post("m" + std::to_string(i));
  }
  At(10, ben_);
  // Two entries of the same name but for case show which one the command overwrites.
  Params({{"Prev", "7"}, {"prev", "8"}});
  // All five messages fit into 20 rows, so there is neither an earlier nor a later page, and both
  // neighbours are -1.
  EXPECT_EQ(Run("GetListIndex", {"0", "20"}).AsInt(), 1);
  EXPECT_EQ(Parameter("Prev"), -1);
  EXPECT_EQ(Parameter("Next"), -1);
  // Only the first "Prev" is overwritten.
  int32_t first = -1;
  GetRequestParameters().Find("Prev", &first);
  EXPECT_EQ(GetRequestParameters().GetAt(first + 1)->value.AsInt(), 8);
  // With 2 rows from index 0 the next page starts at 0 + 2 = 2.
  EXPECT_EQ(Run("GetListIndex", {"0", "2"}).AsInt(), 1);
  EXPECT_EQ(Parameter("Next"), 2);
  EXPECT_EQ(ErrorOf([&] { Run("GetListIndex", {"0"}); }), 501);

  ClearRequest();
  EXPECT_EQ(Run("GetPublicWhatsNewAroundMessageID").AsInt(), 0);
  // The list runs from the newest to the oldest. ids[4] is the newest, so it has no "Prev", which
  // here stays empty instead of becoming -1, and "Next" is the older ids[3].
  EXPECT_EQ(Run("GetPublicWhatsNewAroundMessageID", {std::to_string(ids[4])}).AsInt(), 1);
  EXPECT_TRUE(GetRequestParameters().GetValue("Prev").IsEmpty());
  EXPECT_EQ(Parameter("Next"), ids[3]);
  EXPECT_EQ(Run("GetPublicWhatsNewAroundMessageID", {std::to_string(ids[2])}).AsInt(), 1);
  EXPECT_EQ(Parameter("Prev"), ids[3]);
  EXPECT_EQ(Parameter("Next"), ids[1]);

  ClearRequest();
  Param("MID", std::to_string(ids[2]));
  Run("UpdateAccessTime");
  ClearRequest();
  Params({{"BC", "1"}, {"MID", std::to_string(ids[1])}});
  Run("Unsubscribe");
  ClearRequest();
  // Repeated "Group" parameters must all be taken, not just the first.
  Params({{"Group", "4"}, {"Group", "6"}});
  Run("Subscribe");
  CScriptObject* forum = GetPersonalForum();
  EXPECT_EQ(GetValueCollection(forum->GetObject("SubscribeGroups"))->GetCount(), 2);
  EXPECT_EQ(AsRecord(forum->GetObject("Unsubscribe"))->GetField(ids[1]).AsInt(), 1);
  // The time stored is that of the visit, 10 seconds after kStart, not that of the message.
  EXPECT_EQ(AsRecord(forum->GetObject("Read"))->GetField(ids[2]).AsTimeStamp(), kStart + 10);

  LogOut();
  // Both list commands need a logged-in user and throw 10102 without one.
  EXPECT_EQ(ErrorOf([&] { Run("GetListIndex", {"0", "20"}); }), 10102);
  EXPECT_EQ(ErrorOf([&] { Run("GetPublicWhatsNewAroundMessageID", {"1"}); }), 10102);
}

}  // namespace
