// Sending: the sender a Title or Name gives, the reply id that may go into
// a header, the limit and the refusals that come before any connection,
// and a whole send with the attachments not kept, against an in-process
// SMTP peer.
#include "modules/mail/mail_send.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/files/error_detail.h"
#include "framework/files/file_queue.h"
#include "framework/module_api/module_services.h"
#include "modules/admin/personal_data.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mail_settings.h"
#include "modules/mail/mail_test_support.h"
#include "modules/mail/memo_mail.h"
#include "modules/mail/mime/mail_part_object.h"
#include "modules/mail/mime/mime_message.h"
#include "modules/mail/protocols/scripted_peer_test_support.h"
#include "store/maps/object_map.h"
#include "store/objects/map_index.h"

namespace {

using mailtest::Pause;
using mailtest::ReadLine;
using mailtest::ScriptedPeer;

// Adds what a send needs to the mail fixture: a server entry, a draft attachment, and a call that
// turns a thrown code into a plain return value for the tests to compare.
class MailSendTest : public MailTest {
 protected:
  // A server entry for SMTP at the port, chosen by Ann's account.
  void UseServer(int32_t port) {
    // The entry is written straight into the list and not through CreateMailServer, whose
    // connection test would refuse a port where nothing listens.
    CScriptObject* list = GetMailServerList();
    CScriptObject* entry = CreateObjectIn("Object", list);
    ASSERT_TRUE(GetObjectCollection(list)->AddTail(entry));
    entry->SetPropertyText("Name", "local");
    entry->SetPropertyText("SMTP", "127.0.0.1");
    entry->SetPropertyText("POP3", "127.0.0.1");
    entry->SetPropertyInt("SMTPPort", port);
    GetUserMailAccount()->SetPropertyInt("MailServerID", entry->GetId());
  }

  // A draft file of Ann's with the bytes.
  int32_t DraftFile(const char* name, const std::string& bytes) {
    CScriptObject* slot = admin::GetDraftFileSlot();
    slot->SetPropertyText("FileName", name);
    ScratchDir::WriteAll(SourcePath(slot->GetId()), bytes);
    // The slot's id names both the file on disk and the draft record, so a test passes it as the
    // "File" parameter.
    return slot->GetId();
  }

  // Answers 0 when SendMail returns normally and the thrown int otherwise. An exception of another
  // type is not caught here and fails the test.
  int Error(bool close_office = false) {
    try {
      mail::SendMail(GetRequestParameters(), close_office);
    } catch (int code) {
      return code;
    }
    return 0;
  }
};

TEST_F(MailSendTest, SenderIsAlwaysTheUsersAddress) {
  struct Case {
    const char* title;
    const char* name;
    const char* sender;
  };
  // Title wins over Name, and with both empty the bare address is left. Quotes, angle brackets,
  // backslashes and line breaks are dropped from the display text, so a title can add neither a
  // second address nor a header line. The last title consists only of such characters, so nothing
  // remains of it and Name is used.
  const Case cases[] = {
      {"Sales", "Ann", "\"Sales\" <ann@x.test>"},
      {"", "Ann", "\"Ann\" <ann@x.test>"},
      {"", "", "ann@x.test"},
      {"x\" <boss@corp.test>", "Ann", "\"x boss@corp.test\" <ann@x.test>"},
      {"a\r\nBcc: e@v.test", "Ann", "\"aBcc: e@v.test\" <ann@x.test>"},
      {"\"<>\\", "Ann", "\"Ann\" <ann@x.test>"},
  };
  for (const Case& c : cases) {
    GetPersonalMailObject()->SetPropertyText("Title", c.title);
    root_->GetCurrentUser()->SetPropertyText("Name", c.name);
    EXPECT_EQ(mail::GetMailSender(), c.sender) << c.title;
  }
  // The same empty address gives two different errors: without a server entry the missing server
  // is reported, and once UseServer has added one, the bad sender. After the logout the login
  // error comes before both.
  root_->GetCurrentUser()->SetPropertyText("Mail", "");
  EXPECT_EQ(Error(), kErrorNoMailServer) << "the server comes first";
  UseServer(25);
  EXPECT_EQ(Error(), kMailErrorBadSender);
  LogOut();
  EXPECT_EQ(Error(), kErrorNotLoggedIn);
}

TEST_F(MailSendTest, OnlyOneMessageIdIsAReplyReference) {
  struct Case {
    const char* text;
    bool single;
  };
  // Accepted is exactly one nonempty pair of angle brackets without blanks, control characters or
  // a second "<" inside. A valid id followed by a line break is refused as a whole, not cut down
  // to its valid part.
  for (const Case& c : {Case{"<a.b@x.test>", true}, {"<a@x>", true}, {"", false}, {"<>", false},
                        {"a@x.test", false}, {"<a@x> <b@x>", false}, {"<a@x>\r\nBcc: c@x", false},
                        {"<a<b@x>", false}, {"<a\t@x>", false}}) {
    EXPECT_EQ(mail::IsSingleMessageId(c.text), c.single) << c.text;
  }
}

TEST_F(MailSendTest, RefusalsBeforeAnyConnection) {
  // Nothing listens at port 9 of the loopback: a refusal that came after
  // the connection would read 1112.
  UseServer(9);
  // Body and file are each below 512 KB, but together they make 600 KB, so the too-large case
  // passes only if the attachment is counted with the body.
  const std::string body(400 * 1024, 'x');
  const int32_t file = DraftFile("big.bin", std::string(200 * 1024, 'y'));
  struct Case {
    const char* what;
    const char* to;
    const char* bcc;
    int32_t send_limit_kb;
    int32_t quota_mb;
    int32_t received;
    int error;
  };
  // In the quota row 2 MB received stand against a limit of 1 MB. The last row is the control: the
  // same 600 KB message with both limits at 0 gets as far as the connection, so the earlier
  // refusals come from the values in their own rows.
  const Case cases[] = {
      {"only blind copies", "", "d@w.test", 0, 0, 0, kMailErrorBadRecipients},
      {"an address list that does not parse", "\"open@x.test", "", 0, 0, 0,
       kMailErrorBadRecipients},
      {"400 KB and 200 KB over 512 KB", "b@y.test", "", 512, 0, 0, kMailErrorTooLarge},
      {"the quota used up", "b@y.test", "", 0, 1, 2 * 1048576, kMailErrorQuotaUsedUp},
      {"within every limit the connection is next", "b@y.test", "", 0, 0, 0,
       kMailErrorSmtpConnect},
  };
  for (const Case& c : cases) {
    Start(ann_);
    Params({{"To", c.to}, {"BCC", c.bcc}, {"Subject", "s"}, {"Data", body},
            {"File", std::to_string(file)}});
    // A stored 0 is not an empty field, so GetMailLimits answers 0 here and not its default of
    // 512.
    GetMailConfig()->SetPropertyInt("SendLimit", c.send_limit_kb);
    GetMailConfig()->SetPropertyInt("UserLimit", c.quota_mb);
    GetPersonalMailObject()->SetPropertyInt("ReceptSize", c.received);
    EXPECT_EQ(Error(), c.error) << c.what;
  }
}

// A refused list names the entry to blame, as the error page shows it.
TEST_F(MailSendTest, ARefusedRecipientIsNamed) {
  UseServer(9);
  struct Case {
    const char* to;
    const char* cc;
    const char* bcc;
    const char* field;
    const char* entry;
  };
  // Semicolons do not separate entries, so the first list is blamed whole. A comma ends an entry
  // even inside an open "<", which leaves "Taro" without its closing bracket, while an unclosed
  // quote runs to the end of the list. Each character of a line break is shown as a space, hence
  // the two before "Bcc:". With blind copies only, there is no entry to blame and both details
  // stay empty.
  const Case cases[] = {
      {"\"A\" <a@x.test>;\"B\" <b@x.test>;", "", "", "To", "\"A\" <a@x.test>;\"B\" <b@x.test>;"},
      {"ok@x.test, \"\" <>", "", "", "To", "\"\" <>"},
      {"ok@x.test", "\"Taro\" <a@x.test, b@y.test>", "", "CC", "\"Taro\" <a@x.test"},
      {"ok@x.test", "", "c@x.test, \"open <o@x.test>", "BCC", "\"open <o@x.test>"},
      {"ok@x.test", "", "bad\r\nBcc: e@v.test", "BCC", "bad  Bcc: e@v.test"},
      {"", "", "d@w.test", "", ""},
  };
  for (const Case& c : cases) {
    Start(ann_);
    Params({{"To", c.to}, {"CC", c.cc}, {"BCC", c.bcc}, {"Subject", "s"}, {"Data", "x"}});
    // A detail left from an earlier error must not survive: the last row expects an empty entry
    // and would show this text if SendMail did not clear it.
    CValue stale;
    stale.SetText("left from before");
    GetErrorDetail().SetValue("RefusedRecipient", stale);
    EXPECT_EQ(Error(), kMailErrorBadRecipients) << c.to << c.cc << c.bcc;
    const CNameValueList& detail = GetErrorDetail().values;
    EXPECT_STREQ(detail.GetValue("RefusedField").AsText(), c.field) << c.to;
    EXPECT_STREQ(detail.GetValue("RefusedRecipient").AsText(), c.entry) << c.to;
  }
}

// SaveFiles off: the copy's size leaves the attachment out, the draft
// entry moves into the copy with "Size" 0 and its file is removed at the
// commit; the unsent draft is taken out of its map.
TEST_F(MailSendTest, SendsWithoutKeepingTheFiles) {
  // The steps follow the SMTP dialogue: greeting, hello, sender, one reply for each of the two
  // recipients, then 354 for the data. The message itself is not read line by line; the script
  // pauses and then confirms it.
  ScriptedPeer peer({mailtest::Send("220 ready\r\n"), ReadLine(), mailtest::Send("250 hi\r\n"),
                     ReadLine(), mailtest::Send("250 from\r\n"), ReadLine(),
                     mailtest::Send("250 to\r\n"), ReadLine(), mailtest::Send("250 bcc\r\n"),
                     ReadLine(), mailtest::Send("354 go\r\n"), Pause(300),
                     mailtest::Send("250 kept\r\n"), Pause(300), mailtest::Send("221 bye\r\n")});
  ASSERT_GT(peer.port(), 0);
  UseServer(peer.port());
  const std::string body(400 * 1024, 'x');
  const int32_t file = DraftFile("big.bin", std::string(200 * 1024, 'y'));
  GetMailConfig()->SetPropertyInt("SendLimit", 0);
  // The map key and "TimeStamp" hold the same text; the last check of the test looks up this key
  // together with the element's id.
  CScriptObject* unsent = CreateMyFolderElement(GetUnsentMap(), "Mail", Value("ts.1600000000"),
                                                Value("ts.1600000000"), nullptr);
  unsent->SetProperty("TimeStamp", Value("ts.1600000000"));
  const int32_t unsent_id = unsent->GetId();
  // The reference starts with a valid id but carries a second header line, so it must be left out
  // entirely: neither "In-Reply-To" nor "X-Evil" may reach the peer.
  Params({{"To", "b@y.test"}, {"BCC", "d@w.test"}, {"Subject", "s"}, {"Data", body},
          {"File", std::to_string(file)}, {"UnsentID", std::to_string(unsent_id)},
          {"References", "<r1@x.test>\r\nX-Evil: 1"}});
  ASSERT_EQ(Error(), 0);

  const std::string sent = peer.Received();
  EXPECT_NE(sent.find("MAIL FROM:<ann@x.test>\r\n"), std::string::npos);
  // The blind recipient appears in the envelope only. The search for "Bcc" covers all that the
  // peer received, so a header naming it would be found.
  EXPECT_NE(sent.find("RCPT TO:<d@w.test>\r\n"), std::string::npos);
  EXPECT_EQ(sent.find("Bcc"), std::string::npos);
  EXPECT_EQ(sent.find("X-Evil"), std::string::npos);
  EXPECT_EQ(sent.find("In-Reply-To"), std::string::npos);
  EXPECT_NE(sent.find("X-Mailer: Quorvane ver.2 WebMail\r\n"), std::string::npos);

  CObjectCollection* drafts = GetObjectCollection(GetChildObject(
      GetChildObject(root_->GetObject("Personal"), "Draft", 0, "Object"), "Files", 0, "List"));
  EXPECT_FALSE(drafts->Contains(file));
  // The copy is the one element of Sent.
  auto* sent_index = dynamic_cast<CObjectMap*>(GetSentElementsIndex());
  ASSERT_NE(sent_index, nullptr);
  sent_index->SetCanIterate(true);
  CMapIterator* walk = sent_index->StartIteration();
  ASSERT_TRUE(walk != nullptr && walk->Next());
  CScriptObject* copy = walk->Current();
  ASSERT_TRUE(IsSentMailElement(copy));
  EXPECT_FALSE(walk->Next());
  EXPECT_EQ(copy->GetProperty("Size").AsInt(), 400 * 1024);
  EXPECT_EQ(std::string(copy->GetProperty("BCC").AsText()), "d@w.test");
  CObjectCollection* files = GetObjectCollection(copy->GetObject("Files"));
  ASSERT_TRUE(files->Contains(file));
  EXPECT_EQ(files->Get(file)->GetProperty("Size").AsInt(), 0);
  // The user's counter grows by the copy's 409600 bytes alone, so the 200 KB that were not kept do
  // not use up quota.
  EXPECT_EQ(GetPersonalMailObject()->GetProperty("SentSize").AsInt(), 400 * 1024);
  // At this point the removal is only an entry in the file queue, recognised by its kind and by
  // the file's id as the last part of its path.
  bool removal_queued = false;
  for (const CFileQueue::Entry& entry : root_->GetFileOperations().GetFileQueue().entries()) {
    removal_queued |= entry.kind == CFileQueue::kRemove && !entry.parts.empty() &&
                      entry.parts.back() == std::to_string(file);
  }
  EXPECT_TRUE(removal_queued);
  auto* unsent_index = static_cast<CMapIndex*>(GetUnsentMap()->GetInterface(kInterfaceMapIndex));
  EXPECT_FALSE(unsent_index->Contains(Value("ts.1600000000"), unsent_id));
}

// The user's card as MakeUserVCard writes it, attached to a message and
// read back through the part object's "VCard".
TEST_F(MailSendTest, UserCardReadsBackThroughThePart) {
  // Name and Yomi are split at the blank, with the first word as the last name: "Ann Lee" must
  // come back as last name "Ann" and first name "Lee".
  CScriptObject* user = root_->GetCurrentUser();
  user->SetPropertyText("Name", "Ann Lee");
  user->SetPropertyText("Yomi", "An Rii");
  CScriptObject* office = root_->GetObject("Office");
  ASSERT_NE(office, nullptr);
  office->SetPropertyText("Name", "Velkar");
  office->SetPropertyText("Yomi", "Berukaa");
  office->SetPropertyText("URL", "http://velkar.test/");
  office->SetPropertyText("Tel", "03-1111");
  office->SetPropertyText("Fax", "03-2222");
  std::string card;
  ASSERT_TRUE(mail::MakeUserVCard(user, card));

  std::ostringstream out;
  CMIMEMessage written;
  written.SetLocalCharset("UTF-8");
  written.SetMailCharset("UTF-8");
  // The chain keeps the writer's order and stops at the first failure: type and addresses before
  // WriteHeaders, then the parts, then EndWrite.
  ASSERT_TRUE(written.BeginWrite(out) && written.SetContentType("multipart/mixed") &&
              written.SetAddress("From", "ann@x.test") && written.SetAddress("To", "b@y.test") &&
              written.WriteHeaders() && written.AddTextPart("Hi") &&
              written.AddAttachmentData(card, "text/x-vcard", "user.vcf") && written.EndWrite());
  CMailSource source(out.str());
  CMIMEMessage message;
  ASSERT_TRUE(message.Load(source, false));
  CMailPartObject whole(&message, nullptr);
  // Part 0 is the text "Hi"; the card was added second.
  CScriptObject* read = whole.GetAt(1)->GetObject("VCard");
  ASSERT_NE(read, nullptr);
  const std::pair<const char*, const char*> expected[] = {
      {"VCardLastName", "Ann"},          {"VCardFirstName", "Lee"},
      {"VCardLastYomi", "An"},           {"VCardFirstYomi", "Rii"},
      {"VCardPersonalMail", "ann@x.test"}, {"VCardCompanyName", "Velkar"},
      {"VCardCompanyYomi", "Berukaa"},   {"VCardCompanyURL", "http://velkar.test/"},
      {"VCardCompanyTel", "03-1111"},    {"VCardCompanyFax", "03-2222"},
  };
  for (const auto& [name, text] : expected) {
    EXPECT_EQ(std::string(read->GetProperty(name).AsText()), text) << name;
  }
}

// The memo mail: nothing without a login name, and the refusals that come
// before any connection (nothing listens at port 9).
TEST_F(MailSendTest, MemoMailRefusals) {
  UseServer(9);
  CScriptObject* ann = root_->GetCurrentUser();
  const CUString subject = Value("Call").AsUString();
  // This call has no catch around it: without a login name the memo is skipped with 0, and a
  // thrown code would fail the test.
  EXPECT_EQ(mail::SendMemoMail(ann, Value("ann@x.test"), Value("x@y.test"), subject, subject), 0)
      << "no login name";
  GetUserMailAccount()->SetPropertyText("Name", "alice");
  struct Case {
    const char* from;
    const char* to;
    int error;
  };
  // The sender is taken as given: an empty one is refused and not replaced by Ann's own address.
  // The last row has two valid addresses and ends at the connection, which shows that the others
  // were refused for their addresses.
  for (const Case& c : {Case{"ann@x.test", "", kMailErrorBadRecipients},
                        {"not an address", "x@y.test", kMailErrorBadSender},
                        {"", "x@y.test", kMailErrorBadSender},
                        {"ann@x.test", "x@y.test", kMailErrorSmtpConnect}}) {
    int error = 0;
    try {
      mail::SendMemoMail(ann, Value(c.from), Value(c.to), subject, subject);
    } catch (int code) {
      error = code;
    }
    EXPECT_EQ(error, c.error) << c.from << " to " << c.to;
  }
}

}  // namespace
