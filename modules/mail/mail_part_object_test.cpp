// The part objects of a mail: type fields and names, the child collection
// and its enumerator, and "GetMail", which makes an attached message a
// mail record of its own once.
#include <gtest/gtest.h>

#include <string>

#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "modules/mail/mail_test_support.h"
#include "modules/mail/mime/mail_part_object.h"
#include "modules/mail/mime/mime_part.h"
#include "store/base/error_of.h"
#include "store/values/value_list.h"

namespace {

// Three children under one multipart, each for its own checks: HTML with mixed-case type, a file
// whose two headers name it differently, and a whole message with an encoded subject.
constexpr const char* kMessage =
    "From: bob@x.test\r\nSubject: Fwd\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
    "--b1\r\nContent-Type: Text/HTML; charset=us-ascii\r\n\r\n<p>see attached</p>\r\n"
    "--b1\r\nContent-Type: application/octet-stream; name=\"type-name.bin\"\r\n"
    "Content-Disposition: attachment; filename=\"disposition.bin\"\r\n\r\nxx\r\n"
    "--b1\r\nContent-Type: message/rfc822\r\n\r\n"
    "From: Carol <carol@x.test>\r\nTo: bob@x.test\r\nSubject: =?UTF-8?B?w4RwZmVs?=\r\n"
    "Date: Tue, 14 Nov 2023 10:00:00 +0000\r\nMessage-Id: <m1@x.test>\r\n"
    "Content-Type: text/plain\r\n\r\ninner text\r\n"
    "--b1--\r\n";

using MailPartObjectTest = MailTest;

std::string Text(CScriptObject* object, const char* name) {
  return object->GetProperty(name).AsText();
}

TEST_F(MailPartObjectTest, TypesNamesAndChildren) {
  CMail* mail = NewMail(kMessage);
  CMailPartObject& top = mail->GetPartObject();
  // The outermost part has no parent, so the answer is null, not empty text.
  EXPECT_EQ(top.GetProperty("ParentType").GetType(), CValue::kNull);
  EXPECT_EQ(Text(&top, "Type"), "multipart/mixed");
  EXPECT_EQ(Text(mail, "MIMEType"), "multipart/mixed") << "the mail answers for its part";
  ASSERT_EQ(top.GetCount(), 3);
  EXPECT_FALSE(top.IsEmpty());

  CMailPartObject* html = top.GetAt(0);
  // "Type", "MIMEType" and "MainType" come back in lower case, while "SubType" and "ContentType"
  // keep the spelling of the header: "Text/HTML" gives "text/html" but "HTML".
  EXPECT_EQ(Text(html, "Type"), "text/html");
  EXPECT_EQ(Text(html, "MIMEType"), "text/html");
  EXPECT_EQ(Text(html, "MainType"), "text");
  EXPECT_EQ(Text(html, "SubType"), "HTML");
  EXPECT_EQ(Text(html, "ContentType"), "Text/HTML; charset=us-ascii");
  EXPECT_EQ(Text(html, "ParentType"), "multipart/mixed");
  EXPECT_EQ(Text(html, "Name"), "");
  EXPECT_EQ(html->GetCount(), 0);
  EXPECT_TRUE(html->IsEmpty());
  CMailPartObject* file = top.GetAt(1);
  // The part carries two names; the one in Content-Disposition wins over the "name" parameter of
  // Content-Type.
  EXPECT_EQ(Text(file, "Name"), "disposition.bin");
  EXPECT_EQ(Text(file, "FileName"), "disposition.bin");
  EXPECT_EQ(file->GetNameText(), "disposition.bin");
  // A part that holds no card still hands out its (empty) card object.
  ASSERT_NE(file->GetObject("VCard"), nullptr);
  EXPECT_EQ(Text(file->GetObject("VCard"), "VCardLastName"), "");
  EXPECT_EQ(file->GetObject("NoSuchObject"), nullptr);
  // With three children the valid indexes are 0 to 2; one step outside on either side answers null
  // and does not throw.
  EXPECT_EQ(top.GetAt(-1), nullptr);
  EXPECT_EQ(top.GetAt(3), nullptr);
  EXPECT_NE(top.GetAt(0), html) << "each GetAt makes a new object";

  // The enumerator hands out one object per child, the same on every walk.
  std::vector<CScriptObject*> walks[2];
  for (auto& walk : walks) {
    CObjectEnumerator* children = GetObjectCollection(mail)->GetEnumerator();
    while (children->HasNext()) walk.push_back(children->Next());
    // Stepping past the last child throws 1, so a walk has to ask HasNext first.
    EXPECT_EQ(ErrorOf([&] { children->Next(); }), 1);
  }
  ASSERT_EQ(walks[0].size(), 3u);
  // Compares pointers, not contents: unlike GetAt, the second walk must meet the very objects of
  // the first.
  EXPECT_EQ(walks[0], walks[1]);
  EXPECT_EQ(Text(walks[0][2], "Type"), "message/rfc822");

  EXPECT_EQ(ErrorOf([] { CMailPartObject(nullptr, nullptr); }), 101);
  // Without a Content-Type header the type defaults to text/plain, and such a mail has no
  // children.
  EXPECT_EQ(Text(NewMail("Subject: one\r\n\r\nbody\r\n"), "Type"), "text/plain");
  EXPECT_EQ(NewMail("Subject: one\r\n\r\nbody\r\n")->GetCount(), 0);
}

TEST_F(MailPartObjectTest, GetMailMakesTheInsideMailOnce) {
  CMail* mail = NewMail(kMessage);
  CValue stamp;
  stamp.SetTimeStamp(1700000000);
  // The element's stamps lie 12 h 13 min 20 s after the attached message's Date, so the two times
  // cannot be confused in the checks below.
  CScriptObject* element = CreateMyFolderElement(GetMyFolderMap(), "Mail", stamp, stamp, nullptr);
  CMailPartObject* attached = mail->GetPartObject().GetAt(2);
  CValueList arguments;
  arguments.Add(CValue(element->GetId()));
  const int32_t id = attached->Invoke("GetMail", &arguments).AsInt();
  ASSERT_GT(id, 0);
  EXPECT_EQ(attached->GetMail(element->GetId()), id) << "made once";
  // Asked through a new object for a different part, the file at index 1, the same id returns: the
  // element's existing inside mail decides, not the part.
  EXPECT_EQ(mail->GetPartObject().GetAt(1)->GetMail(element->GetId()), id);

  auto* inside = dynamic_cast<CMail*>(element->GetObject("InsideMail"));
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->GetId(), id);
  EXPECT_EQ(Text(inside, "Subject"), "\xC3\x84pfel");
  EXPECT_EQ(Text(inside, "From"), "Carol <carol@x.test>");
  EXPECT_EQ(Text(inside, "MessageId"), "<m1@x.test>");
  EXPECT_EQ(Text(inside, "CT"), "text/plain");
  // 14 Nov 2023 10:00:00 UTC, from the attached message's own Date header and not the element's
  // 1700000000.
  EXPECT_EQ(inside->GetProperty("TimeStamp").AsTimeStamp(), 1699956000);
  // A header the attached message lacks leaves its property null.
  EXPECT_EQ(inside->GetProperty("Cc").GetType(), CValue::kNull);
  const std::string source = ScratchDir::ReadAll(SourcePath(id));
  // A match at position 0 proves that the stored source starts with the attached message's own
  // headers, without the boundary or the enclosing part's Content-Type line.
  EXPECT_EQ(source.rfind("From: Carol <carol@x.test>\r\n", 0), 0u) << source;

  // Has the area/owner form of the directory that holds the source, and is set before "Data" is
  // read.
  inside->SetPropertyText("Prefix", ("Personal/" + std::to_string(ann_)).c_str());
  EXPECT_EQ(Text(inside, "Data"), "inner text\r\n\n");
  // An element id that names no record throws 501 even though this part has already made its mail.
  EXPECT_EQ(ErrorOf([&] { attached->GetMail(99999); }), 501);
}

}  // namespace
