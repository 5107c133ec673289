// Mail settings: the quota rule, size and limit texts, the check interval,
// the account's sealed password and its placeholder, the receive account,
// signatures, the administrator's checks, and the "Mail" command table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/files/database_entry.h"
#include "framework/office/admin_access.h"
#include "modules/mail/mail_commands.h"
#include "modules/mail/mail_password.h"
#include "modules/mail/mail_settings.h"
#include "modules/mail/mail_test_support.h"
#include "platform/files/file_system.h"
#include "store/base/error_of.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"

namespace {

// Checks the mail settings functions against a live instance: a test puts values into the request
// parameters or straight into the stored objects, calls one settings function and then reads the
// stored records or the thrown error number. Ann is logged in through the fixture. Administrator
// access is granted only in the tests that need it, after the refusals have been checked. The
// request, the mail configuration and the account records live on between the steps of a test, so
// loops reset what the previous case left, and later checks build on earlier stores.
class MailSettingsTest : public MailTest {
 protected:
  // Takes the place of entering the administrator password that the fixture writes. Calls that
  // threw 10104 before this succeed after it, so the refusal checks have to come first.
  void Admin() { root_->GetAdminAccess().AssumePasswordGiven(); }
  static CNameValueList& Request() { return GetRequestParameters(); }
  // Goes to the stored record itself, so a check sees what a store call really left there, not
  // what the reading functions make of it.
  CScriptObject* Account(int32_t user) {
    return GetChildObject(GetCollectionMember(root_->GetObject("Users"), user, 0), "MailAccount",
                          0, "Object");
  }
  // Converts through CValue, because the signature functions take CUString and the tests write
  // plain literals.
  static CUString U(const char* text) {
    CValue value;
    value = text;
    return value.AsUString();
  }
};

// Covers the arithmetic on the two counters "ReceptSize" and "SentSize": their sum against a limit
// in MB, their sum as text, and the limits copied into the request.
TEST_F(MailSettingsTest, QuotaAndSizeTexts) {
  constexpr int32_t kMB = 1048576;
  struct QuotaCase {
    int32_t limit;
    int32_t received;
    int32_t sent;
    bool passes;
  };
  CScriptObject* mail = GetPersonalMailObject();
  // The sum of both counters is compared, and reaching the limit exactly still passes: with limit
  // 5, 2 MB + 3 MB passes while 5 MB + 1 byte fails. Limit 0 and limit 101 let anything through.
  // Two counters of INT32_MAX add up to 4294967294, which does not fit in 32 bits, so the last
  // case fails the quota only if the sum is formed in a wider type.
  for (const QuotaCase& c : {QuotaCase{0, INT32_MAX, INT32_MAX, true},
                             {101, 200 * kMB, 0, true},
                             {5, 3 * kMB, 3 * kMB, false},
                             {5, 6 * kMB, 0, false},
                             {5, 0, 5 * kMB + 1, false},
                             {5, 2 * kMB, 3 * kMB, true},
                             {5, INT32_MAX, INT32_MAX, false}}) {
    mail->SetPropertyInt("ReceptSize", c.received);
    mail->SetPropertyInt("SentSize", c.sent);
    EXPECT_EQ(CheckPersonalMailQuota(c.limit), c.passes) << c.limit << " " << c.received;
    // The same limit now comes from the configuration instead of an argument, and both checks must
    // agree on every case.
    GetMailConfig()->SetPropertyInt("UserLimit", c.limit);
    EXPECT_EQ(CheckReceiveQuota(mail), c.passes);
  }

  struct SizeCase {
    int32_t received;
    int32_t sent;
    const char* text;
  };
  // The unit changes at 1024 bytes and at 1 MB, and KB and MB are rounded up: 1025 bytes read
  // "2KB" and 1048575 bytes read "1024KB", not "1MB". The two largest counters together are two
  // bytes short of 4096 MB and therefore read "4096MB".
  for (const SizeCase& c : {SizeCase{0, 0, "0byte"},
                            {1000, 23, "1023byte"},
                            {1024, 0, "1KB"},
                            {1024, 1, "2KB"},
                            {kMB - 1, 0, "1024KB"},
                            {kMB, 0, "1MB"},
                            {kMB, 1, "2MB"},
                            {INT32_MAX, INT32_MAX, "4096MB"}}) {
    mail->SetPropertyInt("ReceptSize", c.received);
    mail->SetPropertyInt("SentSize", c.sent);
    EXPECT_EQ(FormatTotalMailSize(), c.text);
  }

  // The limits in force: the defaults while the fields are empty, 0 for
  // none (also the send limit's "largest" value and a user limit above
  // 100 MB, which nothing enforces).
  struct LimitCase {
    const char* send;
    const char* receive;
    const char* user;
    int32_t send_kb, receive_kb, user_mb;
  };
  // The last two rows sit on either side of the user limit's bound: 101 is reported as 0, 100
  // stays 100. The send limit 2097151 likewise comes out as 0, while 1023 is passed on unchanged.
  for (const LimitCase& c : {LimitCase{nullptr, nullptr, nullptr, 512, 1024, 0},
                             {"0", "3000", "5", 0, 3000, 5},
                             {"2097151", "0", "101", 0, 0, 0},
                             {"1023", "1", "100", 1023, 1, 100}}) {
    ClearRequest();
    // The configuration outlives a case, and the quota loop above left a "UserLimit" of 5 in it.
    // Without the reset the first row would not see empty fields.
    for (const char* name : {"SendLimit", "ReceiveLimit", "UserLimit"}) GetMailConfig()->ResetProperty(name);
    if (c.send != nullptr) GetMailConfig()->SetProperty("SendLimit", Value(c.send));
    if (c.receive != nullptr) GetMailConfig()->SetProperty("ReceiveLimit", Value(c.receive));
    if (c.user != nullptr) GetMailConfig()->SetProperty("UserLimit", Value(c.user));
    // One of the three names is already present with an outdated value. The call has to overwrite
    // it and append the other two, which is why the count is 3 and not 4.
    Param("SendLimit", "old");
    SetMailLimitsInForce(Request());
    EXPECT_EQ(Request().GetValue("SendLimit").AsInt(), c.send_kb) << c.send;
    EXPECT_EQ(Request().GetValue("ReceiveLimit").AsInt(), c.receive_kb) << c.receive;
    EXPECT_EQ(Request().GetValue("UserLimit").AsInt(), c.user_mb) << c.user;
    EXPECT_EQ(Request().GetCount(), 3) << "found or appended";
  }
}

// The interval is stored in minutes and reported in seconds, and 0 stands for no checking, whether
// by the user's choice, by the administrator's denial or because nobody is logged in.
TEST_F(MailSettingsTest, CheckIntervalAndOwnAccount) {
  struct Case {
    const char* check;
    const char* interval;
    int32_t deny;
    int32_t seconds;
  };
  // 15 minutes give 15 * 60 = 900 seconds, but 5 minutes give 600 and not 300, so a short interval
  // is raised to ten minutes. In the last row the user's choice is on and the denial alone turns
  // it into 0.
  for (const Case& c : {Case{"1", "5", 0, 600},
                        {"1", "15", 0, 900},
                        {"0", "15", 0, 0},
                        {"1", "15", 1, 0}}) {
    // The denial of the previous case has to go before the store, since a denied store leaves the
    // old choices in place. The case's own denial is set afterwards, so it acts on the reading
    // only.
    GetMailConfig()->SetPropertyInt("DenyMailCheck", 0);
    ClearRequest();
    Params({{"MailCheck", c.check}, {"MailCheckInterval", c.interval}, {"Leave", "1"}});
    StoreOwnMailAccount(Request());
    GetMailConfig()->SetPropertyInt("DenyMailCheck", c.deny);
    EXPECT_EQ(GetMailCheckInterval(), c.seconds) << c.check << " " << c.interval;
  }
  // Denied: the stored choices stay as they were.
  ClearRequest();
  // "DenyMailCheck" is still 1 from the last row of the loop, and "Leave" is denied on the next
  // line. The expected 15, 1 and 1 are the values that row stored.
  Params({{"MailCheck", "0"}, {"MailCheckInterval", "50"}, {"Leave", "0"}});
  GetMailConfig()->SetPropertyInt("DenyMailLeave", 1);
  StoreOwnMailAccount(Request());
  EXPECT_EQ(Account(ann_)->GetProperty("MailCheckInterval").AsInt(), 15);
  EXPECT_EQ(Account(ann_)->GetProperty("MailCheck").AsInt(), 1);
  EXPECT_EQ(Account(ann_)->GetProperty("Leave").AsInt(), 1);
  EXPECT_EQ(Account(ann_)->GetProperty("Name").AsText(), std::string()) << "no login name";

  LogOut();
  EXPECT_EQ(GetMailCheckInterval(), 0);
  EXPECT_EQ(ErrorOf([] { StoreOwnMailAccount(Request()); }), 10102);
}

// Follows one password through its life: sealed on store, kept when the form returns its
// placeholder, sealed later if it was clear text, and removed in the end.
TEST_F(MailSettingsTest, PasswordsAreSealedAndTheirPlaceholderTellsNothing) {
  ClearRequest();
  Params({{"Password", "secret"}, {"Code", ""}, {"Mail", "ann@x.test"}});
  StoreOwnMailAccount(Request());
  const std::string stored = Account(ann_)->GetProperty("_Password").AsText();
  // The prefix marks a sealed value. The two checks together show that the property is neither
  // clear text nor merely prefixed clear text.
  EXPECT_EQ(stored.rfind("sb1:", 0), 0u) << stored;
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  EXPECT_EQ(ReadMailPassword(Account(ann_)), "secret");
  // Storing the first password also creates the instance's key file, 32 bytes long.
  EXPECT_EQ(platform::GetFileStatus(instance_ + "/qrv4v2/data/mail.key").size, 32);

  // Untouched fields send the placeholder back in both: the password stays.
  const std::string code = GetMailPasswordCode(0);
  // Fifteen characters whatever the password's length ("secret" has six). The character depends
  // only on whether the user id is odd or even.
  EXPECT_EQ(code, std::string(15, ann_ % 2 != 0 ? '*' : '-'));
  ClearRequest();
  // Equal "Password" and "Code" mean that the user did not touch the field. If the placeholder
  // were stored as a password, the next read would return fifteen marks instead of "secret".
  Params({{"Password", code}, {"Code", code}});
  StoreOwnMailAccount(Request());
  EXPECT_EQ(ReadMailPassword(Account(ann_)), "secret");

  // Bob's password is clear text of an older release: read as it is,
  // sealed at the next store. Another user's placeholder is the
  // administrator's to read.
  Account(bob_)->SetPropertyText("_Password", "old");
  EXPECT_EQ(ErrorOf([&] { GetMailPasswordCode(bob_); }), 10104);
  Admin();
  EXPECT_EQ(GetMailPasswordCode(bob_), std::string(15, bob_ % 2 != 0 ? '*' : '-'));
  EXPECT_NE(GetMailPasswordCode(bob_), GetMailPasswordCode(ann_)) << "ids of both parities";
  ClearRequest();
  // Again both fields are equal, so "x" does not become the password. The store still rewrites
  // "old" in sealed form, as the next two checks show.
  Params({{"Password", "x"}, {"Code", "x"}});
  SetMailAccountOfUser(bob_, Request());
  EXPECT_EQ(std::string(Account(bob_)->GetProperty("_Password").AsText()).rfind("sb1:", 0), 0u);
  EXPECT_EQ(ReadMailPassword(Account(bob_)), "old");

  // A value that does not open (another key) counts as no password.
  Account(bob_)->SetPropertyText("_Password", "sb1:AAAA");
  EXPECT_EQ(ReadMailPassword(Account(bob_)), "");
  EXPECT_EQ(GetMailPasswordCode(bob_), "");
  ClearRequest();
  Params({{"Password", ""}, {"Code", ""}});
  StoreOwnMailAccount(Request());
  // The property itself is gone, not left behind with a sealed value.
  EXPECT_EQ(Account(ann_)->GetProperty("_Password").GetType(), CValue::kNull);
  EXPECT_EQ(GetMailPasswordCode(0), "");
  LogOut();
  EXPECT_EQ(ErrorOf([] { GetMailPasswordCode(0); }), 10102);
}

// Moves from an account without a server to a complete one, checking at each stage what is refused
// and in which order.
TEST_F(MailSettingsTest, ReceiveAccountAndServerEntries) {
  ReceiveAccount account;
  // The second argument decides whether a missing server entry is an error: false gives a plain
  // false, true throws 11101. A missing login name, tested further down, returns false even with
  // true.
  EXPECT_FALSE(GetReceiveAccount(account, false, true));
  EXPECT_EQ(ErrorOf([&] { GetReceiveAccount(account, true, true); }), 11101);

  // Office-wide changes are the administrator's; blank fields are refused
  // before any server is asked.
  ClearRequest();
  Params({{"Name", "local"}, {"SMTP", "127.0.0.1"}, {"POP3", "127.0.0.1"}});
  EXPECT_EQ(ErrorOf([] { CreateMailServer(Request()); }), 10104);
  EXPECT_EQ(ErrorOf([] { StoreMailLimits(Request()); }), 10104);
  EXPECT_EQ(ErrorOf([&] { SetMailAccountOfUser(bob_, Request()); }), 10104);
  Admin();
  // A change of "Office" the request would not commit is refused.
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritableOnPost;
  // Both stores must check the open mode of the "Office" entry, even for an administrator. The
  // mode is set back afterwards, or every later store in this test would end in 403 as well.
  EXPECT_EQ(ErrorOf([] { StoreMailLimits(Request()); }), 403);
  EXPECT_EQ(ErrorOf([] { StoreOwnMailAccount(Request()); }), 403);
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  for (const char* blank : {"Name", "SMTP", "POP3"}) {
    ClearRequest();
    Params({{"Name", "local"}, {"SMTP", "127.0.0.1"}, {"POP3", "127.0.0.1"}});
    // The form is complete except for one field, which holds a single space: that counts as blank,
    // so the test for emptiness ignores spaces.
    Request().Find(blank)->value = " ";
    EXPECT_EQ(ErrorOf([] { CreateMailServer(Request()); }), 10204) << blank;
  }
  // None of the refused calls above may have left a half-made entry in the list.
  EXPECT_EQ(GetObjectCollection(GetMailServerList())->GetCount(), 0);
  EXPECT_EQ(ErrorOf([] { UpdateMailServer(4242, Request()); }), 501);
  EXPECT_EQ(ErrorOf([] { RemoveMailServer(0); }), 501);

  // An entry stored as the page would (no connection test needed here).
  CScriptObject* server = CreateObjectIn("Object", GetMailServerList());
  GetObjectCollection(GetMailServerList())->AddTail(server);
  server->SetPropertyText("POP3", "pop.x.test");
  server->SetPropertyInt("POP3Port", 1110);
  server->SetPropertyInt("APOP", 1);
  CScriptObject* mine = Account(ann_);
  mine->SetPropertyInt("MailServerID", server->GetId());
  mine->SetPropertyInt("Leave", 1);
  EXPECT_FALSE(GetReceiveAccount(account, true, true)) << "no login name";
  mine->SetPropertyText("Name", "ann");
  StoreMailPassword(mine, "pw");
  ASSERT_TRUE(GetReceiveAccount(account, true, true));
  EXPECT_EQ(account.host, "pop.x.test");
  EXPECT_EQ(account.port, 1110);
  EXPECT_TRUE(account.apop);
  EXPECT_EQ(account.user, "ann");
  EXPECT_EQ(account.password, "pw");
  EXPECT_EQ(account.leave, 1);
  // No "ReceiveLimit" is configured in this test, so the default of 1024 KB is in force.
  EXPECT_EQ(account.receive_limit_kb, 1024);
  // The account still stores "Leave" as 1. The denial is applied when the account is read, so the
  // stored choice survives it.
  GetMailConfig()->SetPropertyInt("DenyMailLeave", 1);
  ASSERT_TRUE(GetReceiveAccount(account, true, true));
  EXPECT_EQ(account.leave, 0);

  // A login name needs a server that exists.
  ClearRequest();
  // Server id 0 means none chosen and is an input error, 10204. An id that is set but unknown,
  // such as 4242, is 501.
  Params({{"Name", "ann"}, {"MailServerID", "0"}});
  EXPECT_EQ(ErrorOf([] { StoreOwnMailAccount(Request()); }), 10204);
  Request().Find("MailServerID")->value = CValue(4242);
  EXPECT_EQ(ErrorOf([] { StoreOwnMailAccount(Request()); }), 501);

  RemoveMailServer(server->GetId());
  EXPECT_EQ(GetObjectCollection(GetMailServerList())->GetCount(), 0);
}

// Signatures belong to the current user and need no administrator access, only a login.
TEST_F(MailSettingsTest, Signatures) {
  const int32_t id = CreateMailSignature(U("Work"), U("-- \nAnn"));
  CObjectCollection* list = GetObjectCollection(GetMailSignatures());
  ASSERT_TRUE(list->Contains(id));
  EXPECT_EQ(std::string(list->Get(id)->GetProperty("Data").AsText()), "-- \nAnn");
  UpdateMailSignature(id, U("Home"), U("Ann"));
  EXPECT_EQ(std::string(list->Get(id)->GetProperty("Name").AsText()), "Home");
  // The name is checked before anything is written, so a refused update changes neither field and
  // a refused creation adds no entry.
  EXPECT_EQ(ErrorOf([&] { UpdateMailSignature(id, U(" "), U("x")); }), 10204);
  EXPECT_EQ(std::string(list->Get(id)->GetProperty("Name").AsText()), "Home") << "unchanged";
  EXPECT_EQ(ErrorOf([&] { CreateMailSignature(U(""), U("x")); }), 10204);
  EXPECT_EQ(list->GetCount(), 1) << "nothing made for a blank name";
  EXPECT_EQ(ErrorOf([&] { UpdateMailSignature(id + 100, U("x"), U("x")); }), 501);
  RemoveMailSignature(id);
  EXPECT_EQ(list->GetCount(), 0);
  // Removing the same id twice is an error, not a silent success.
  EXPECT_EQ(ErrorOf([&] { RemoveMailSignature(id); }), 501);
  LogOut();
  EXPECT_EQ(ErrorOf([&] { CreateMailSignature(U("x"), U("x")); }), 10102);
}

// Checks the table itself first, then runs commands through it by name, the way a page does.
TEST_F(MailSettingsTest, CommandTable) {
  // The position of a command matters as well as its name: a new command has to be entered here at
  // the same index as in kCommands.
  const char* const kOrder[] = {
      "Send",           "GetForwardFiles",   "Receive",          "GetMailCheckInterval",
      "PopupMailCheck", "CheckNewMail",      "DELE",             "Read",
      "DeleteAttachFiles", "AddMailServer",  "ModifyMailServer", "DeleteMailServer",
      "SetAccount",     "SetMailLimit",      "GetMailConfig",    "GetCode",
      "SetUserAccount", "SetUserSending",    "AddSignature",     "ModifySignature",
      "DeleteSignature", "GetVCalEntryURL",  "MakeVCalendar",    "OutputVCalendarValues",
      "CheckTotalSize", "GetTotalSize",      "GetMailLimits",
      "SaveDraft",      "AttachmentFits"};
  // Has to be an ASSERT, because the loop below indexes kCommands by the length of kOrder.
  ASSERT_EQ(std::size(kOrder), CMailCommands::kCommands.size());
  for (size_t i = 0; i < std::size(kOrder); ++i) {
    EXPECT_STREQ(CMailCommands::kCommands[i].name, kOrder[i]);
  }
  EXPECT_NE(dynamic_cast<CMailCommands*>(root_->GetCommands().GetObject("Mail")), nullptr);

  GetPersonalMailObject()->SetPropertyInt("ReceptSize", 6 * 1048576);
  // Command names are matched without regard to case, so the spelling is varied on purpose here
  // and below.
  EXPECT_EQ(RunModuleCommand("Mail", "gettotalsize", {}).AsCString(), "6MB");
  // 6 MB are stored: limit "5" answers 0, limit "0" means no limit and answers 1. Without the
  // argument the command fails instead of assuming a limit.
  EXPECT_EQ(RunModuleCommand("Mail", "CHECKTOTALSIZE", {"5"}).AsInt(), 0);
  EXPECT_EQ(RunModuleCommand("Mail", "CheckTotalSize", {"0"}).AsInt(), 1);
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Mail", "CheckTotalSize", {}); }), 501);
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Mail", "send", {}); }), 11111)
      << "\"send\" runs Send, which needs a server entry";
  EXPECT_EQ(RunModuleCommand("Mail", "GetForwardFiles", {}).GetType(), CValue::kNull);
  EXPECT_EQ(RunModuleCommand("Mail", "MakeVCalendar", {}).AsInt(), 0)
      << "false without its two arguments";
  // An unknown name yields null and does not throw.
  EXPECT_EQ(RunModuleCommand("Mail", "NoSuchCommand", {}).GetType(), CValue::kNull);
  EXPECT_EQ(RunModuleCommand("Mail", "GetMailConfig", {}).AsObject(), GetMailConfig());

  ClearRequest();
  Params({{"Name", "Sig"}, {"Data", "text"}});
  // The command returns the new signature's id, which the next request sends back as "ID".
  const int32_t id = RunModuleCommand("Mail", "AddSignature", {}).AsInt();
  ClearRequest();
  Params({{"ID", std::to_string(id)}, {"Name", "Renamed"}, {"Data", "t"}});
  RunModuleCommand("Mail", "ModifySignature", {});
  EXPECT_EQ(std::string(GetObjectCollection(GetMailSignatures())->Get(id)->GetProperty("Name").AsText()),
            "Renamed");
  ClearRequest();
  Params({{"Title", "Ann A"}, {"SaveFiles", "1"}});
  RunModuleCommand("Mail", "SetUserSending", {});
  EXPECT_EQ(std::string(GetPersonalMailObject()->GetProperty("Title").AsText()), "Ann A");
  // "SendCard" was not among the parameters, and a missing field ends up as null, not as 0 or
  // text.
  EXPECT_EQ(GetPersonalMailObject()->GetProperty("SendCard").GetType(), CValue::kNull);
  LogOut();
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Mail", "SetUserSending", {}); }), 10102);
}

}  // namespace
