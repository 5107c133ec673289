// Phone memos through the "Calendar" commands: the stored memo and its
// call time, the unread count, the forwarding setting and the forwarding
// mail as the installed sender receives it.
#include "modules/schedule/memos/phone_memos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/module_api/memo_mail.h"
#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"

namespace {

// One call of the sender copied into plain strings, so a test can still compare the mail after the
// request that sent it is over.
struct SentMail {
  int32_t user_id;
  std::string from, to, subject, body;
};

// The senders below are plain functions that carry no state, so the mails are gathered in a static
// list. It outlives a single test, which is why SetUp empties it.
std::vector<SentMail>& Sent() {
  static std::vector<SentMail> sent;
  return sent;
}

// Converts a copy, since the caller's text is const.
std::string Local(const CUString& text) {
  CUString copy(text);
  return copy.ToLocal();
}

int32_t Record(CScriptObject* user, const CValue& from, const CValue& to, const CUString& subject,
               const CUString& body) {
  Sent().push_back({user->GetId(), from.AsText(), to.AsText(), Local(subject), Local(body)});
  return 1;
}

// Throws a bare integer, as a failed sending may, and records nothing, so Sent() stays empty
// although the sender was called.
int32_t Refuse(CScriptObject*, const CValue&, const CValue&, const CUString&, const CUString&) {
  throw 1112;
}

class PhoneMemoTest : public CalendarRequestTest {
 protected:
  void SetUp() override {
    CalendarRequestTest::SetUp();
    // A fatal assertion in the base set-up only returns from that function; without this check the
    // lines below would use a root_ and bob_ that may not be set.
    if (HasFatalFailure()) return;
    Sent().clear();
    SetMemoMailSender(Record);
    // Bob's own address, written as administration would.
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    GetObjectCollection(root_->GetObject("Users"))->Get(bob_)->SetPropertyText("Mail",
                                                                              "bob@example.org");
    NewRequest(2030, 5, 6);
  }
  void TearDown() override {
    // The sender is installed globally, so it is taken out before the fixture goes; a test may
    // also have replaced it with its own.
    SetMemoMailSender(nullptr);
    CalendarRequestTest::TearDown();
  }

  // Bob's forwarding setting, set by Bob.
  void Forward(const char* type, const char* address, const char* on = "1") {
    LogIn(bob_);
    Params({{"MemoForward", on}, {"MemoForwardType", type}, {"MemoForwardAddress", address}});
    // A failed ASSERT here leaves only this helper; the calling test runs on with the old setting.
    ASSERT_EQ(RunText("SetUserMemoForward"), "");
    NewRequest(2030, 5, 6);
  }
  // A memo from Ann to Bob with the page's labels and the fields given.
  std::string EnterMemo(std::initializer_list<std::pair<const char*, std::string>> fields) {
    // Logs Ann in itself, so it can follow Forward, which acted as Bob. The tests begin a new
    // request before each memo.
    LogIn(ann_);
    Params({{"ID", std::to_string(bob_)}, {"Title", "Call"}, {"TitleWhom", "for"},
            {"TitleNone", "(nobody)"}, {"TitleTime", "Time"}, {"TitleTel", "Tel"},
            {"TitleMemo", "Memo"}, {"TitleWriter", "Taken by"}});
    // Adds to the labels set above and does not replace them: the expected mails hold both labels
    // and fields.
    Params(fields);
    return RunText("EntryMemo");
  }
  CScriptObject* BobsRecord() { return GetUserCalendar(bob_); }
  CObjectCollection* BobsMemos() {
    return GetObjectCollection(BobsRecord()->GetObject("Memos"));
  }
};

TEST_F(PhoneMemoTest, AMemoIsStoredWithItsCallTimeAndCounted) {
  EXPECT_EQ(EnterMemo({{"Whom", "Oda"}, {"Request", "Call back"}, {"Tel", "03-12"},
                       {"UID", "77"}}),
            "");
  CScriptObject* memo = BobsMemos()->GetTail();
  ASSERT_NE(memo, nullptr);
  EXPECT_STREQ(memo->GetProperty("Whom").AsText(), "Oda");
  EXPECT_STREQ(memo->GetProperty("Request").AsText(), "Call back");
  EXPECT_EQ(memo->GetProperty("UID").AsInt(), 77) << "copied as it came";
  // The page sent no "Memo" parameter, so the property stays null and does not become an empty
  // text.
  EXPECT_EQ(memo->GetProperty("Memo").GetType(), CValue::kNull);
  EXPECT_EQ(memo->GetProperty("CTime").AsTimeStamp(), root_->GetRequestTime());
  EXPECT_EQ(BobsRecord()->GetProperty("UnreadMemos").AsInt(), 1);
  EXPECT_TRUE(Sent().empty()) << "Bob forwards nothing";

  // A call time in the session zone, nine hours ahead; a time that is no
  // time gives the request time.
  NewRequest(2030, 5, 6);
  // In this notation the sign counts hours west of UTC, so -9 lies nine hours ahead.
  SetSessionTimeZone("JST-9");
  EnterMemo({{"MemoDate", "da.2030.5.6"}, {"MemoTime", "tm.9.30.0"}});
  CDateTime call;
  // 9:30 in the session zone less nine hours is 0:30 on the same day.
  call.Set(2030, 5, 6, 0, 30, 0, 0);
  EXPECT_EQ(BobsMemos()->GetTail()->GetProperty("CTime").AsTimeStamp(), call.GetTimeStamp());
  NewRequest(2030, 5, 6);
  // Minute 60 is outside 0 to 59, so the time is invalid even though the date is good.
  EnterMemo({{"MemoDate", "da.2030.5.6"}, {"MemoTime", "tm.9.60.0"}});
  EXPECT_EQ(BobsMemos()->GetTail()->GetProperty("CTime").AsTimeStamp(), root_->GetRequestTime());
  EXPECT_EQ(BobsRecord()->GetProperty("UnreadMemos").AsInt(), 3);
  EXPECT_EQ(BobsMemos()->GetCount(), 3);
}

// The first memo names a valid recipient, so only the missing login can refuse it; later Ann is
// logged in, so only the unknown id 999 can.
TEST_F(PhoneMemoTest, TheMemoCommandsNeedAUserAndAnOfficeRecipient) {
  Params({{"ID", std::to_string(bob_)}, {"Whom", "Oda"}});
  EXPECT_EQ(RunText("EntryMemo"), "ERROR 10102");
  Params({{"MemoForward", "1"}});
  EXPECT_EQ(RunText("SetUserMemoForward"), "ERROR 10102");
  NewRequest(2030, 5, 6);
  LogIn(ann_);
  Params({{"ID", "999"}, {"Whom", "Oda"}});
  EXPECT_EQ(RunText("EntryMemo"), "ERROR 501");
}

TEST_F(PhoneMemoTest, TheForwardingMailIsBuiltFromTheMemoAndItsLabels) {
  Forward("Other", "x@example.org");
  EXPECT_EQ(BobsRecord()->GetProperty("MemoForwardType").AsText(), std::string("Other"));
  EnterMemo({{"Whom", "Oda"}, {"Request", "Call back"}, {"Tel", "03-12"}, {"Memo", "About May"},
             {"Writer", "Ann"}});
  // Fatal, because the lines below index the first mail.
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].user_id, bob_);
  EXPECT_EQ(Sent()[0].from, "bob@example.org");
  EXPECT_EQ(Sent()[0].to, "x@example.org");
  EXPECT_EQ(Sent()[0].subject, "Call : Oda for");
  // One item a line; the call's day and time as the server keeps them,
  // since Bob names no zone and the office none either.
  EXPECT_EQ(Sent()[0].body,
            "Time : Mon, May 6, 2030 12:00 PM\r\n"
            "\r\n"
            "Oda for\r\n"
            "Call back\r\n"
            "Tel : 03-12\r\n"
            "Memo : About May\r\n"
            "\r\n"
            "Taken by : Ann\r\n");

  // An initializer_list does not own its elements. Their arrays live as long as `cases` only
  // because the rows are initialised in place; a Case built in a function and returned would
  // dangle.
  struct Case {
    const char* what;
    std::initializer_list<std::pair<const char*, std::string>> fields;
    const char* subject;
    const char* body_after_date;
  } cases[] = {
      {"only a request", {{"Request", "Call back"}}, "Call : (nobody)", "Call back\r\n"},
      {"nothing at all", {}, "Call : (nobody)", ""},
      {"a line break in Whom", {{"Whom", "Oda\r\nBcc: y"}, {"Tel", "1"}}, "Call : Oda  Bcc: y for",
       "Oda\r\nBcc: y for\r\nTel : 1\r\n"},
  };
  // With no "Whom" the subject falls back to "TitleNone" and the body drops that line. In the last
  // row CR and LF each become one blank in the subject, hence two blanks after "Oda", while the
  // body keeps the break.
  for (const Case& c : cases) {
    NewRequest(2030, 5, 6);
    Sent().clear();
    EnterMemo(c.fields);
    ASSERT_EQ(Sent().size(), 1u) << c.what;
    EXPECT_EQ(Sent()[0].subject, c.subject) << c.what;
    EXPECT_EQ(Sent()[0].body, std::string("Time : Mon, May 6, 2030 12:00 PM\r\n\r\n") + c.body_after_date)
        << c.what;
  }

  // Any other type goes to Bob's own address.
  Forward("Self", "x@example.org");
  // Drops the mail of the last case above, so that the count of one below means this memo's mail.
  Sent().clear();
  EnterMemo({{"Whom", "Oda"}});
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].to, "bob@example.org");
}

TEST_F(PhoneMemoTest, AMemoIsKeptWhateverBecomesOfItsMail) {
  struct Case {
    const char* what;
    CMemoMailSender sender;
    const char* address;
  } cases[] = {
      {"no mail module", nullptr, "x@example.org"},
      {"a refused connection", Refuse, "x@example.org"},
      {"an address with a line break", Record, "x@example.org\r\nBcc: y@example.org"},
  };
  int32_t count = 0;
  for (const Case& c : cases) {
    // The address with a line break is accepted when the setting is stored; it only stops the mail
    // later.
    Forward("Other", c.address);
    Sent().clear();
    SetMemoMailSender(c.sender);
    EXPECT_EQ(EnterMemo({{"Whom", "Oda"}}), "") << c.what;
    EXPECT_TRUE(Sent().empty()) << c.what;
    // Bob's record carries over between the rounds, so the expected count grows from 1 to 3, and
    // the unread count must keep step with it.
    EXPECT_EQ(BobsMemos()->GetCount(), ++count) << c.what;
    EXPECT_EQ(BobsRecord()->GetProperty("UnreadMemos").AsInt(), count) << c.what;
    NewRequest(2030, 5, 6);
  }
  // Forwarding off, with an empty address: all three are written.
  Forward("", "", "0");
  // The parameter came as the text "0" but is stored as an integer.
  EXPECT_EQ(BobsRecord()->GetProperty("MemoForward").GetType(), CValue::kInt);
  // The loop left an address behind: if the empty text were skipped, the old address would fail
  // the comparison below, and if the property were removed, this null check would fail.
  EXPECT_NE(BobsRecord()->GetProperty("MemoForwardAddress").GetType(), CValue::kNull);
  EXPECT_STREQ(BobsRecord()->GetProperty("MemoForwardAddress").AsText(), "");
}

}  // namespace
