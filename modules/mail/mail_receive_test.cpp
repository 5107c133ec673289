// Receiving against an in-process POP3 peer: a power cut during the early
// commit ends the run before any message is deleted on the server. And the
// pop-up script of the automatic check, which names the program and the
// page inside a quoted script string.
#include "modules/mail/mail_receive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/module_api/module_services.h"
#include "modules/mail/mail_password.h"
#include "modules/mail/mail_settings.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "modules/mail/mail_test_support.h"
#include "modules/mail/protocols/scripted_peer_test_support.h"
#include "platform/files/file.h"
#include "platform/files/output_capture.h"
#include "store/base/error_of.h"
#include "store/objects/map_index.h"
#include "store/objects/script_object.h"
#include "store/values/value_collection.h"
#include "store/records/store_access.h"

namespace {

using mailtest::ReadLine;
using mailtest::ScriptedPeer;
using mailtest::Send;

// Fixture for whole receive runs over a real socket. A test scripts a peer first, since the peer's
// port has to be stored in the server entry, then starts a request and runs the receiver. A run
// closes "Office", so a test calls Start(ann_) again before it changes the server list for the
// next peer.
class MailReceiveTest : public MailTest {
 protected:
  void TearDown() override {
    // The write cut is process-wide, and a failed ASSERT can leave a test while one is set. -1
    // lifts it before the base class tears down, so neither that step nor the next test meets
    // refused writes.
    platform::SetWriteCut(-1);
    MailTest::TearDown();
  }

  // Ann's account on a POP3 server at the port, committed.
  void SetUpAccount(int port, bool leave) {
    CScriptObject* list = GetMailServerList();
    CScriptObject* server = CreateObjectIn("Object", list);
    // A failed ASSERT here returns from this helper only; the calling test goes on with an account
    // that is not set up.
    ASSERT_TRUE(GetObjectCollection(list)->AddTail(server));
    server->SetPropertyText("Name", "local");
    // No "ServerType" is set, and the runs against this entry speak POP3. Host and port lead to
    // the scripted peer on the local machine.
    server->SetPropertyText("POP3", "127.0.0.1");
    server->SetPropertyInt("POP3Port", port);
    CScriptObject* account = GetUserMailAccount();
    // The account refers to its server by id, so the server object has to be created first. Later
    // peers change only the port of the same entry and leave this link intact.
    account->SetPropertyInt("MailServerID", server->GetId());
    account->SetPropertyText("Name", "ann");
    account->SetPropertyInt("Leave", leave ? 1 : 0);
    StoreMailPassword(account, "pw");
    Start(ann_);
  }

  // Changes only the "Leave" choice and starts a new request, so the next run sees it as a stored
  // setting. "UIDs" gathered by earlier runs stay as they are.
  void SetLeave(bool leave) {
    GetUserMailAccount()->SetPropertyInt("Leave", leave ? 1 : 0);
    Start(ann_);
  }

  // A POP3 session that offers one message and answers every later
  // command (a DELE included) with +OK.
  static std::vector<mailtest::Step> OneMessageSession(const std::string& uid) {
    // The uid also goes into the Message-ID. Two sessions with different uids thus offer messages
    // that differ by both marks a run uses to recognise one it already has.
    const std::string message =
        "From: bob@x.test\r\nSubject: hello\r\nMessage-ID: <" + uid + "@x.test>\r\n\r\nbody\r\n";
    const std::string size = std::to_string(message.size());
    // The replies go out strictly in this order, whatever the command was, so a run that asked for
    // LIST before UIDL would read the wrong answer. The last three replies are spare: they cover a
    // DELE and the QUIT without requiring either.
    return {Send("+OK ready\r\n"),
            ReadLine(), Send("+OK\r\n"),                                   // USER
            ReadLine(), Send("+OK\r\n"),                                   // PASS
            ReadLine(), Send("+OK 1 " + size + "\r\n"),                    // STAT
            ReadLine(), Send("+OK\r\n1 " + uid + "\r\n.\r\n"),             // UIDL
            ReadLine(), Send("+OK\r\n1 " + size + "\r\n.\r\n"),            // LIST
            ReadLine(), Send("+OK\r\n" + message + ".\r\n"),               // RETR 1
            ReadLine(), Send("+OK\r\n"),
            ReadLine(), Send("+OK\r\n"),
            ReadLine(), Send("+OK\r\n")};
  }
};

TEST_F(MailReceiveTest, AFailedEarlyCommitEndsTheRunBeforeAnyDelete) {
  // With "Leave" the run commits nothing early. Without it the run writes
  // the message's source once before its early commit, whose first write
  // (the database's mark, before the commit point) the cut below refuses:
  // a cut after the commit point would leave the commit kept, and then the
  // message may go on the server.
  {
    ScriptedPeer peer(OneMessageSession("first"));
    SetUpAccount(peer.port(), true);
    // A cut this far off is never reached; it is set only to start the count of writes, which is
    // read before the cut is lifted again.
    platform::SetWriteCut(1 << 30);
    mail::ReceiveMail(false);
    const int64_t fetch_writes = platform::WritesSinceCut();
    platform::SetWriteCut(-1);
    EXPECT_EQ(peer.Received().find("DELE"), std::string::npos);
    Start(ann_);
    SetLeave(false);

    // A new uid is needed here: "first" is already among the stored "UIDs" and its Message-ID
    // belongs to a record, so offering it again could end the run with nothing fetched and nothing
    // to commit.
    ScriptedPeer second(OneMessageSession("second"));
    CScriptObject* server = GetObjectCollection(GetMailServerList())->GetHead();
    server->SetPropertyInt("POP3Port", second.port());
    Start(ann_);
    ASSERT_GT(fetch_writes, 0);
    // One write is let through, the message's source; the second, the commit's first, is refused.
    // A cut of 0 would already fail the source, and the run would then have no record to commit.
    platform::SetWriteCut(1);
    EXPECT_EQ(ErrorOf([] { mail::ReceiveMail(false); }), 403);
    // Refused writes are counted too, so a count above 1 shows that the run got past the source
    // and failed in the commit, not earlier.
    EXPECT_GT(platform::WritesSinceCut(), 1) << "the early commit was tried";
    platform::SetWriteCut(-1);
    const std::string received = second.Received();
    // RETR without DELE is the point of the test: the message was fetched, its record was not
    // committed, and the server still has it.
    EXPECT_NE(received.find("RETR 1"), std::string::npos) << received;
    EXPECT_EQ(received.find("DELE"), std::string::npos) << received;
  }
}

// A source that cannot be written takes its record with it, and the
// message stays on offer: the next run stores it.
TEST_F(MailReceiveTest, ASourceThatCannotBeWrittenLeavesNoRecordAndTheMessageOnOffer) {
  // Lists the subjects of the records in the user's cabinet. "CanIterate" is set before the walk
  // starts, and the subjects are copied into strings so that they outlast it.
  const auto stored = [] {
    std::vector<std::string> subjects;
    CScriptObject* elements = GetMyFolderMap();
    elements->SetProperty("CanIterate", CValue(1));
    auto* map = static_cast<CMapIndex*>(elements->GetInterface(kInterfaceMapIndex));
    for (CMapIterator* walk = map->StartIteration(); walk != nullptr && walk->Next();) {
      subjects.push_back(walk->Current()->GetProperty("Subject").AsText());
    }
    return subjects;
  };
  // Only the directory matters; the id 1 is a placeholder for building a path. The directory may
  // not exist yet, which the count below treats as zero files.
  const std::filesystem::path folder = std::filesystem::path(SourcePath(1)).parent_path();
  const auto files = [&] {
    size_t count = 0;
    if (std::filesystem::exists(folder)) {
      for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
      }
    }
    return count;
  };
  {
    // A run over an empty mailbox makes the user's records and files first.
    ScriptedPeer empty({Send("+OK ready\r\n"), ReadLine(), Send("+OK\r\n"), ReadLine(),
                        Send("+OK\r\n"), ReadLine(), Send("+OK 0 0\r\n"), ReadLine(),
                        Send("+OK\r\n")});
    SetUpAccount(empty.port(), true);
    EXPECT_EQ(ErrorOf([] { mail::ReceiveMail(false); }), 0);
    Start(ann_);
    ScriptedPeer peer(OneMessageSession("first"));
    GetObjectCollection(GetMailServerList())->GetHead()->SetPropertyInt("POP3Port", peer.port());
    Start(ann_);
    // Even the first write is refused. The earlier empty run matters here: without it this write
    // could be one that sets up the user's records, not the message's source.
    platform::SetWriteCut(0);
    // A source that fails is no error of the run, unlike the 403 of a failed early commit: the
    // message is skipped and the run ends normally.
    EXPECT_EQ(ErrorOf([] { mail::ReceiveMail(false); }), 0);
    // Lifted before Start, so that what the run left behind is committed without hindrance and the
    // checks below look at stored state.
    platform::SetWriteCut(-1);
    Start(ann_);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(files(), 0u);
    EXPECT_TRUE(GetValueCollection(GetPersonalMailObject()->GetObject("UIDs"))->IsEmpty())
        << "the message is not counted as taken";
  }
  // The same uid as before, on purpose: had the failed run noted "first" in "UIDs", this run would
  // pass it over and store nothing.
  ScriptedPeer again(OneMessageSession("first"));
  GetObjectCollection(GetMailServerList())->GetHead()->SetPropertyInt("POP3Port", again.port());
  Start(ann_);
  EXPECT_EQ(ErrorOf([] { mail::ReceiveMail(false); }), 0);
  Start(ann_);
  EXPECT_EQ(stored(), (std::vector<std::string>{"hello"}));
  EXPECT_EQ(files(), 1u);
}

TEST_F(MailReceiveTest, AnOverSizeMessageIsAStubUntilItIsDeletedOnTheServer) {
  const std::string small = "From: bob@x.test\r\nSubject: small\r\n\r\nbody\r\n";
  const std::string big_header = "From: Big <big@x.test>\r\nSubject: big\r\n"
                                 "Date: Tue, 01 Dec 2026 10:00:00 +0000\r\n\r\n";
  // The listed sizes decide, not the bytes sent: message 1 is listed with 100 and fetched whole,
  // message 2 with 5000 and asked only for its header by TOP. STAT's 5100 is their sum. One DELE
  // is scripted, for message 1.
  ScriptedPeer receiving({Send("+OK ready\r\n"), ReadLine(), Send("+OK\r\n"), ReadLine(),
                          Send("+OK\r\n"), ReadLine(), Send("+OK 2 5100\r\n"),
                          ReadLine(), Send("+OK\r\n1 a\r\n2 b\r\n.\r\n"),
                          ReadLine(), Send("+OK\r\n1 100\r\n2 5000\r\n.\r\n"),
                          ReadLine(), Send("+OK\r\n" + small + ".\r\n"),           // RETR 1
                          ReadLine(), Send("+OK\r\n" + big_header + ".\r\n"),      // TOP 2 0
                          ReadLine(), Send("+OK\r\n"),                               // DELE 1
                          ReadLine(), Send("+OK\r\n")});                             // QUIT
  SetUpAccount(receiving.port(), false);
  // A limit of 1 lies between the two listed sizes, 100 and 5000, so exactly one message is taken
  // and one becomes a stub.
  GetMailConfig()->SetPropertyInt("ReceiveLimit", 1);
  Start(ann_);
  mail::ReceiveMail(false);
  const std::string received = receiving.Received();
  EXPECT_NE(received.find("DELE 1\r\n"), std::string::npos) << received;
  EXPECT_EQ(received.find("DELE 2"), std::string::npos) << received;
  CScriptObject* mail_object = GetPersonalMailObject();
  CObjectCollection* stubs = GetObjectCollection(mail_object->GetObject("ErrMails"));
  ASSERT_NE(stubs, nullptr);
  ASSERT_EQ(stubs->GetCount(), 1);
  CScriptObject* stub = stubs->GetHead();
  EXPECT_STREQ(stub->GetProperty("UID").AsText(), "b");
  EXPECT_EQ(stub->GetProperty("Size").AsInt(), 5000);
  EXPECT_STREQ(stub->GetProperty("Subject").AsText(), "big");
  EXPECT_STREQ(stub->GetProperty("From").AsText(), "Big <big@x.test>");
  // 1 December 2026 is day 20788 after 1 January 1970: 20788 * 86400 + 10 * 3600 = 1796119200. The
  // header's zone is +0000, so no shift applies.
  EXPECT_EQ(stub->GetProperty("TimeStamp").AsInt(), 1796119200);
  const int32_t stub_id = stub->GetId();

  // Message numbers hold for one session only. "b" was number 2 in the receive run and is number 1
  // here, so the deletion has to find it again by the stub's "UID" and send DELE 1.
  ScriptedPeer deleting({Send("+OK ready\r\n"), ReadLine(), Send("+OK\r\n"), ReadLine(),
                         Send("+OK\r\n"), ReadLine(), Send("+OK 1 5000\r\n"),
                         ReadLine(), Send("+OK\r\n1 b\r\n.\r\n"),
                         ReadLine(), Send("+OK\r\n1 5000\r\n.\r\n"),
                         ReadLine(), Send("+OK\r\n"), ReadLine(), Send("+OK\r\n")});
  Start(ann_);
  GetObjectCollection(GetMailServerList())->GetHead()->SetPropertyInt("POP3Port", deleting.port());
  Start(ann_);
  // An unknown id throws before anything is deleted. The peer's single session must remain unused
  // for the call after it, and the new request replaces the one the error ended.
  EXPECT_EQ(ErrorOf([&] { mail::DeleteErrMailsOnServer({stub_id + 1000}); }), 501);
  Start(ann_);
  EXPECT_TRUE(mail::DeleteErrMailsOnServer({stub_id}));
  EXPECT_NE(deleting.Received().find("DELE 1\r\n"), std::string::npos);
  EXPECT_EQ(GetObjectCollection(GetPersonalMailObject()->GetObject("ErrMails"))->GetCount(), 0);
  EXPECT_EQ(GetPersonalMailObject()->GetProperty("NewMails").AsInt(), 0);

  // Without "Leave" the count comes from STAT alone: 3 messages, all of them new, then the closing
  // command. No UIDL is scripted.
  ScriptedPeer checking({Send("+OK ready\r\n"), ReadLine(), Send("+OK\r\n"), ReadLine(),
                         Send("+OK\r\n"), ReadLine(), Send("+OK 3 300\r\n"),
                         ReadLine(), Send("+OK\r\n")});
  Start(ann_);
  GetObjectCollection(GetMailServerList())->GetHead()->SetPropertyInt("POP3Port", checking.port());
  Start(ann_);
  EXPECT_EQ(mail::CheckNewMail(0, 0), 3);
  EXPECT_EQ(mail::CheckNewMail(1, 0), 3) << "the stored count, without a session";
  EXPECT_EQ(GetPersonalMailObject()->GetProperty("NewMails").AsInt(), 3);
}

// The stored source is what the server sent with every line ended by CR
// LF, across the writer's 64 KiB chunks, and the record's size is its size.
TEST_F(MailReceiveTest, TheStoredSourceEndsEveryLineWithCrLf) {
  // 70000 characters in one line exceed a 65536-byte chunk, so the line is split between two
  // writes wherever it begins.
  const std::string wide(70000, 'x');
  const std::string sent = "From: bob@x.test\r\nSubject: long\r\n\r\nshort\r\nbare\nlf\r\n" +
                           wide + "\r\nend\r\n";
  // Differs from the sent text in one place, the bare LF after "bare", which becomes CR LF. Sent
  // are 70058 bytes, stored 70059, so a "Size" copied from the LIST reply would fail the last
  // check.
  const std::string stored = "From: bob@x.test\r\nSubject: long\r\n\r\nshort\r\nbare\r\nlf\r\n" +
                             wide + "\r\nend\r\n";
  const std::string size = std::to_string(sent.size());
  ScriptedPeer peer({Send("+OK ready\r\n"), ReadLine(), Send("+OK\r\n"), ReadLine(),
                     Send("+OK\r\n"), ReadLine(), Send("+OK 1 " + size + "\r\n"),
                     ReadLine(), Send("+OK\r\n1 long\r\n.\r\n"),
                     ReadLine(), Send("+OK\r\n1 " + size + "\r\n.\r\n"),
                     ReadLine(), Send("+OK\r\n" + sent + ".\r\n"),  // RETR 1
                     ReadLine(), Send("+OK\r\n"), ReadLine(), Send("+OK\r\n")});
  SetUpAccount(peer.port(), true);
  mail::ReceiveMail(false);
  // The one file of Ann's stored files: the source, and nothing beside it.
  const std::filesystem::path folder = std::filesystem::path(SourcePath(1)).parent_path();
  std::vector<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    sources.push_back(entry.path().string());
  }
  ASSERT_EQ(sources.size(), 1u);
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 70 KB.
  EXPECT_TRUE(ScratchDir::ReadAll(sources[0]) == stored) << "the stored source differs";
  auto* personal = dynamic_cast<CPersistentObject*>(root_->GetObject("Personal"));
  ASSERT_NE(personal, nullptr);
  // The source file is named by its record's id, so the file name leads back to the record.
  CScriptObject* record = personal->GetDatabase()->LoadObject(
      std::stoi(std::filesystem::path(sources[0]).filename().string()));
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->GetProperty("Subject").AsText(), "long");
  EXPECT_EQ(record->GetProperty("Size").AsInt(), static_cast<int32_t>(stored.size()));
}

TEST_F(MailReceiveTest, ThePopupNamesOnlyPlainProgramAndPageNames) {
  CScriptObject* account = GetUserMailAccount();
  account->SetPropertyInt("MailCheck", 1);
  account->SetPropertyInt("MailCheckInterval", 10);
  CValue long_ago;
  // An age of 3600 s is past the interval of 10, while the 60 s used further down is still within
  // it; the interval is therefore not in seconds.
  long_ago.SetTimeStamp(root_->GetRequestTime() - 3600);
  GetPersonalMailObject()->SetProperty("MailCheckedTime", long_ago);

  // The flags are passed as 0 and 1, not -1, so the stored settings for them are not read. Each
  // call has its own capture, and an empty result means that nothing was written.
  const auto popup = [](const char* program, const char* page, bool force) {
    platform::OutputCapture capture(true);
    mail::WriteMailCheckPopup(program, 0, 1, page, force);
    return capture.Take();
  };
  EXPECT_EQ(popup("qrv4.exe", "Portal", false),
            "<script language=\"JavaScript\"> \n<!-- \nfunction CheckMail(){ \n"
            " wndCheck = window.open('qrv4.exe?page=MailCheck&currentPage=Portal', 'MailCheck', "
            "'width=300,height=120,toolbar=0,status=0,resizable=yes,scrollbars=yes'); \n}\n"
            " CheckMail();\n// -->\n</script>\n");
  // The quote in this page name would end the script string it stands in. One character outside
  // the plain set suppresses the whole script; nothing is escaped or cut. An empty name, a space
  // and a null program name have the same effect.
  EXPECT_EQ(popup("qrv4.exe", "x');alert(1);//", false), "");
  EXPECT_EQ(popup("qrv4.exe", "", false), "");
  EXPECT_EQ(popup("a b.exe", "Portal", false), "");
  EXPECT_EQ(popup(nullptr, "Portal", false), "");

  // A check within the interval is not due unless forced.
  CValue recently;
  recently.SetTimeStamp(root_->GetRequestTime() - 60);
  GetPersonalMailObject()->SetProperty("MailCheckedTime", recently);
  EXPECT_EQ(popup("qrv4.exe", "Portal", false), "");
  EXPECT_NE(popup("qrv4.exe", "Portal", true), "");
  LogOut();
  // Force skips only the interval, not the need for a user.
  EXPECT_EQ(popup("qrv4.exe", "Portal", true), "") << "nobody logged in";
}

}  // namespace
