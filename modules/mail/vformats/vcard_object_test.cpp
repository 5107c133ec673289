// The vCard object: reading small cards (which line wins, the TEL and ADR
// rules, encodings, soft line breaks, blocks), writing a card and reading
// it back, and the card of a mail part through the part object.
#include "modules/mail/vformats/vcard_object.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "framework/formats/local_encoding.h"
#include "modules/mail/mime/mail_part_object.h"
#include "modules/mail/mime/mail_source.h"
#include "modules/mail/mime/mime_message.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

namespace {

// The conversion runs on a local copy, so the caller's text stays untouched, and the bytes go into
// the returned string before that copy is destroyed. A null conversion result reads as empty text.
std::string Utf8(const CUString& text) {
  CUString copy(text);
  const char* bytes = copy.ToEncoding("UTF-8");
  return bytes != nullptr ? bytes : "";
}

// An unknown name gives "(none)" and not "", so a misspelled member name cannot pass for a member
// that is empty.
std::string Member(const CVCardObject& card, const char* name) {
  const CUString* member = card.FindMember(name);
  return member != nullptr ? Utf8(*member) : "(none)";
}

// Every member that is not empty, "Name=value;" in member order.
std::string Filled(const CVCardObject& card) {
  std::string out;
  for (size_t i = 0; i < CVCardObject::kMemberCount; ++i) {
    const std::string value = Utf8(card.Member(i));
    // Empty members are left out, so comparing the whole string also checks that no unexpected
    // member was filled. Values go in unescaped: "VCardTitle=a=b;" means the value a=b.
    if (!value.empty()) out += std::string(CVCardObject::kMemberNames[i]) + "=" + value + ";";
  }
  return out;
}

// Fixes the local encoding around each test, because card values are read and written in it. The
// reset afterwards keeps the switch to Shift_JIS in WritesAndReadsBack from reaching the next
// test.
class VCardTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLocalEncoding("UTF-8"); }
  void TearDown() override { ResetLocalEncoding(); }
};

// Runs a table of property lines through ParseBody, each row in its own block and on its own card,
// and compares everything the card then holds. A row can therefore fail both for a missing value
// and for one that should have stayed empty.
TEST_F(VCardTest, ReadsSmallCards) {
  struct Case {
    const char* what;
    const char* lines;            // between BEGIN:VCARD and END:VCARD, CR LF ended
    // Handed to ParseBody as the part's Content-Transfer-Encoding; empty stands for a part without
    // that header.
    const char* transfer_encoding;
    // The exact output of Filled, so the values stand in member order, not in the order of the
    // card's lines.
    const char* filled;
  };
  // Some rows need tracing. "a=3Db;c" decodes =3D to "=" and stops at the bare semicolon, giving
  // a=b. The base64 text decodes to x=41y; a second, quoted-printable pass would turn =41 into A.
  // The work address joins parts five, four and three without separators: Region, City, 1-2
  // Street. Of the five telephones, the second 03-1 is a duplicate, 03-2 is the work number and
  // 03-4 a home fax, which leaves "03-1, 090-3". The line marked 7bit keeps its "=" and is not
  // joined, so the N line after it survives and wins over FN.
  const Case cases[] = {
      {"N wins over an FN before it", "FN:Wrong Name\r\nN:Yamada;Taro\r\n", "",
       "VCardLastName=Yamada;VCardFirstName=Taro;"},
      {"N wins over an FN after it", "N:Yamada;Taro\r\nFN:Wrong Name\r\n", "",
       "VCardLastName=Yamada;VCardFirstName=Taro;"},
      {"FN alone: first word, then the rest", "FN:  Hanako  Suzuki Jr\r\n", "",
       "VCardLastName=Hanako;VCardFirstName=Suzuki Jr;"},
      {"NICKNAME is no N", "NICKNAME:Nick\r\nFN:Full Name\r\n", "",
       "VCardLastName=Full;VCardFirstName=Name;"},
      {"work voice and work fax",
       "TEL;WORK;VOICE:03-1111\r\nTEL;WORK;FAX:03-2222\r\n", "",
       "VCardCompanyTel=03-1111;VCardCompanyFax=03-2222;"},
      {"home fax fills nothing, fax alone fills the fax",
       "TEL;HOME;FAX:03-3333\r\nTEL;FAX:03-4444\r\n", "", "VCardCompanyFax=03-4444;"},
      {"TYPE=WORK,VOICE reads as WORK;VOICE", "TEL;TYPE=WORK,VOICE:03-5555\r\n", "",
       "VCardCompanyTel=03-5555;"},
      {"the last of two EMAIL lines", "EMAIL:a@x.test\r\nEMAIL;INTERNET:b@x.test\r\n", "",
       "VCardPersonalMail=b@x.test;"},
      {"work mail and URLs", "EMAIL;WORK:w@x.test\r\nURL:http://me.test/\r\nURL;WORK:http://x.test/\r\n",
       "", "VCardPersonalURL=http://me.test/;VCardCompanyMail=w@x.test;VCardCompanyURL=http://x.test/;"},
      {"a plain value is quoted-printable decoded", "TITLE:a=3Db;c\r\n", "", "VCardTitle=a=b;"},
      {"a base64 value keeps every byte", "TITLE;ENCODING=BASE64:eD00MXk=\r\n", "",
       "VCardTitle=x=41y;"},
      {"ORG parts and yomi", "ORG:Velkar;Sales;East\r\nX-ZQ-ORG-YOMI:Berukaa\r\n", "",
       "VCardCompanyName=Velkar;VCardCompanyYomi=Berukaa;VCardPostName1=Sales;"
       "VCardPostName2=East;"},
      {"SORT-STRING splits like FN", "SORT-STRING:Yamada Taro\r\n", "",
       "VCardLastYomi=Yamada;VCardFirstYomi=Taro;"},
      {"a work ADR of seven parts",
       "ADR;HOME:;;Home St;Town;Pref;999;JP\r\nADR;WORK:;;1-2 Street;City;Region;100-0001;Japan\r\n",
       "",
       "VCardCompanyAddress=RegionCity1-2 Street;VCardCompanyZip=100-0001;VCardPersonalZip=999;"
       "VCardPersonalAddress=Home St;VCardPersonalCity=Town;VCardPersonalState=Pref;"
       "VCardPersonalCountry=JP;VCardCompanyCountry=Japan;"},
      {"the person's own telephones, each once, beside the work ones",
       "TEL;HOME;VOICE:03-1\r\nTEL;WORK:03-2\r\nTEL;CELL:090-3\r\nTEL:03-1\r\nTEL;HOME;FAX:03-4\r\n",
       "", "VCardCompanyTel=03-2;VCardPersonalTel=03-1, 090-3;"},
      {"the first home address only, its extended part after the street",
       "ADR;HOME:;Flat 2;9 Elm St;Leeds;;LS1 4AP;UK\r\nADR:;;Other;;;;\r\n", "",
       "VCardPersonalZip=LS1 4AP;VCardPersonalAddress=9 Elm St Flat 2;VCardPersonalCity=Leeds;"
       "VCardPersonalCountry=UK;"},
      {"a note whole, its escapes undone", "NOTE:Met in Osaka\\nTea\\; no milk\\, ok;x\r\n", "",
       "VCardNote=Met in Osaka\nTea; no milk, ok;x;"},
      {"a quoted-printable soft line break joins the next line",
       "FN;ENCODING=QUOTED-PRINTABLE:Yama=\r\nda Taro\r\n", "",
       "VCardLastName=Yamada;VCardFirstName=Taro;"},
      {"soft breaks of a quoted-printable part", "FN:Yama=\r\nda Taro\r\n", "quoted-printable",
       "VCardLastName=Yamada;VCardFirstName=Taro;"},
      {"no soft break for a 7bit line of such a part", "FN;7bit:Yama=\r\nN:;x\r\n",
       "quoted-printable", "VCardFirstName=x;"},
      {"escaped marks stay in their part",
       "N:O\\;Brien\\, Jr;Pat\\\\Lee\r\nORG:x=3Dy\\;z;Sales\\, East\r\nADR;WORK:;;1\\;2;City\\, West;;100;\r\n", "",
       "VCardLastName=O;Brien, Jr;VCardFirstName=Pat\\Lee;VCardCompanyName=x=y;z;VCardPostName1=Sales, East;"
       "VCardCompanyAddress=City, West1;2;VCardCompanyZip=100;"},
      {"UTF-8 names in quoted-printable",
       "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=B1=B1=E7=94=B0;=E5=A4=AA=E9=83=8E\r\n", "",
       "VCardLastName=山田;VCardFirstName=太郎;"},
  };
  for (const Case& c : cases) {
    // A fresh card for each row, so nothing read from an earlier row can satisfy or spoil this
    // one.
    CVCardObject card;
    // The rows end their last line in CR LF themselves; without it END:VCARD would run into that
    // line's value.
    const std::string body = std::string("BEGIN:VCARD\r\nVERSION:2.1\r\n") + c.lines + "END:VCARD\r\n";
    EXPECT_EQ(card.ParseBody(body, c.transfer_encoding), 1) << c.what;
    EXPECT_EQ(Filled(card), c.filled) << c.what;
  }
}

// Checks where a block starts and stops and what ParseBody returns, apart from how single
// properties are read.
TEST_F(VCardTest, ReadsOnlyTheFirstBlock) {
  struct Case {
    const char* what;
    const char* body;
    int32_t result;
    const char* filled;
  };
  // The first row opens its block with "begin:", a blank, a tab and a lower-case word, which still
  // counts. In the cut-off row the result is 1 although no member is filled: the BEGIN line itself
  // was read as a line, while "N:Cut;Off" has no LF and is dropped. Without a BEGIN line nothing
  // is collected and the result is 0.
  const Case cases[] = {
      {"lines outside and a second block are ignored",
       "N:Outside;X\r\nbegin: \tvcard\r\nN:In;Y\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Second;Z\r\nEND:VCARD\r\n",
       1, "VCardLastName=In;VCardFirstName=Y;"},
      {"a last piece without LF is no line", "BEGIN:VCARD\nN:Cut;Off", 1, ""},
      {"LF line ends", "BEGIN:VCARD\nN:Lf;Only\nEND:VCARD\n", 1,
       "VCardLastName=Lf;VCardFirstName=Only;"},
      {"no block", "N:Loose;Line\r\n", 0, ""},
      {"an empty body", "", 0, ""},
  };
  for (const Case& c : cases) {
    CVCardObject card;
    EXPECT_EQ(card.ParseBody(c.body, ""), c.result) << c.what;
    EXPECT_EQ(Filled(card), c.filled) << c.what;
  }
}

// Fills a card by name, compares the written text byte for byte, then reads it back to show which
// members survive the trip and which change. Two further round trips follow, one for a name that
// splits and one under Shift_JIS.
TEST_F(VCardTest, WritesAndReadsBack) {
  CVCardObject card;
  // The lower-case name checks that SetProperty ignores case. VCardTitle is set but must not
  // appear in the output, and the unknown name must change nothing.
  const std::pair<const char*, const char*> members[] = {
      {"VCardLastName", "山田"},          {"VCardFirstName", "太郎"},
      {"vcardfirstyomi", "Taro"},          {"VCardPersonalMail", "taro@x.test"},
      {"VCardCompanyName", "x=y;z, A\\B"}, {"VCardCompanyYomi", "Berukaa"},
      {"VCardCompanyMail", "info@x.test"}, {"VCardCompanyURL", "http://x.test/"},
      {"VCardCompanyAddress", "1-2\r\nTokyo"}, {"VCardCompanyTel", "03-1111"},
      {"VCardCompanyFax", "03-2222"},      {"VCardTitle", "not written"},
      {"NoSuchMember", "ignored"},
  };
  for (const auto& [name, text] : members) {
    CValue value;
    CUString unicode;
    // The encoding is named here, so the literals are taken as UTF-8 whatever the local encoding
    // is.
    unicode.SetEncoded(text, "UTF-8");
    value.SetUString(unicode);
    card.SetProperty(name, value);
  }
  // The unknown name was also set in the loop above, so this shows that SetProperty did not store
  // it.
  EXPECT_TRUE(card.GetProperty("NoSuchMember").IsEmpty());
  // Old content in the target, so that a Write which appended instead of replacing would fail the
  // comparison.
  std::string text = "old";
  EXPECT_EQ(card.Write(text), 1);
  // The company name shows both layers of writing: ";", "," and the backslash each get a backslash
  // before them, and "=" becomes =3D, so x=y;z, A\B turns into x=3Dy\;z\, A\\B. The CR LF inside
  // the address becomes one backslash and an n, which keeps the value on a single line.
  EXPECT_EQ(text,
            "BEGIN:VCARD\r\nVERSION:2.1\r\nPRODID:-//Velkar Corporation//Quorvane ver.2//US\r\n"
            "FN;ENCODING=QUOTED-PRINTABLE:=E5=B1=B1=E7=94=B0 =E5=A4=AA=E9=83=8E\r\n"
            "SORT-STRING;ENCODING=QUOTED-PRINTABLE:Taro\r\n"
            "EMAIL;ENCODING=QUOTED-PRINTABLE:taro@x.test\r\n"
            "ORG;ENCODING=QUOTED-PRINTABLE:x=3Dy\\;z\\, A\\\\B\r\n"
            "X-ZQ-ORG-YOMI;ENCODING=QUOTED-PRINTABLE:Berukaa\r\n"
            "EMAIL;WORK;ENCODING=QUOTED-PRINTABLE:info@x.test\r\n"
            "URL;WORK;ENCODING=QUOTED-PRINTABLE:http://x.test/\r\n"
            "ADR;WORK;ENCODING=QUOTED-PRINTABLE:1-2\\nTokyo\r\n"
            "TEL;WORK;VOICE;ENCODING=QUOTED-PRINTABLE:03-1111\r\n"
            "TEL;WORK;FAX;ENCODING=QUOTED-PRINTABLE:03-2222\r\n"
            "TZ:00:00\r\nEND:VCARD\r\n");

  // The reading, set as VCardFirstYomi, returns as VCardLastYomi: SORT-STRING holds the single
  // word Taro, and the first word goes to the last name's member.
  CVCardObject read;
  EXPECT_EQ(read.ParseBody(text, ""), 1);
  // The names come back from FN; the one-value address reads as no address.
  EXPECT_EQ(Filled(read),
            "VCardLastName=山田;VCardFirstName=太郎;VCardLastYomi=Taro;"
            "VCardPersonalMail=taro@x.test;VCardCompanyName=x=y;z, A\\B;"
            "VCardCompanyYomi=Berukaa;VCardCompanyMail=info@x.test;"
            "VCardCompanyURL=http://x.test/;VCardCompanyTel=03-1111;VCardCompanyFax=03-2222;");

  // A first name alone of two words comes back split.
  CVCardObject first_only;
  // With no last name, FN is just "Taro Yamada", and the reader cannot tell that both words were
  // the first name.
  CValue name;
  name = "Taro Yamada";
  first_only.SetProperty("VCardFirstName", name);
  first_only.Write(text);
  CVCardObject split;
  split.ParseBody(text, "");
  EXPECT_EQ(Member(split, "VCardLastName"), "Taro");
  EXPECT_EQ(Member(split, "VCardFirstName"), "Yamada");

  // In Shift_JIS the second byte of many characters is the backslash's:
  // escapes are read on the characters, never on those bytes. A card of a
  // Japanese phone, and one written here, come back whole.
  SetLocalEncoding("sjis");
  CVCardObject phone;
  // Here 表 is the bytes 95 5C and ソ is 83 5C, where 5C is also the backslash. In 83 5C 5C 2C the
  // first 5C belongs to ソ and the second escapes the comma; pairing the two 5C bytes would lose
  // the character. The bare semicolon then starts the second ORG part.
  phone.ParseBody("BEGIN:VCARD\r\nORG:\x95\\\x8e\xa6\\;\x83\\\\,x;\x83\\\r\nEND:VCARD\r\n", "");
  EXPECT_EQ(Member(phone, "VCardCompanyName"), "表示;ソ,x");
  EXPECT_EQ(Member(phone, "VCardPostName1"), "ソ");
  // The same name now goes through Write, which must escape by character as well for the result to
  // read back equal.
  CVCardObject jis;
  jis.SetProperty("VCardCompanyName", phone.GetProperty("VCardCompanyName"));
  jis.Write(text);
  CVCardObject jis_read;
  jis_read.ParseBody(text, "");
  EXPECT_EQ(Member(jis_read, "VCardCompanyName"), "表示;ソ,x");
}

// The card attached to a message, read through the part object's "VCard".
TEST_F(VCardTest, PartObjectHandsOutTheCard) {
  // Follows a card through a whole mail: written as text, attached to a multipart message, loaded
  // again and reached by the "VCard" request on its part.
  CVCardObject card;
  CValue value;
  value = "Ann";
  card.SetProperty("VCardFirstName", value);
  value = "ann@x.test";
  card.SetProperty("VCardPersonalMail", value);
  value = "Velkar";
  card.SetProperty("VCardCompanyName", value);
  std::string vcard;
  card.Write(vcard);

  std::ostringstream out;
  CMIMEMessage written;
  written.SetLocalCharset("UTF-8");
  written.SetMailCharset("UTF-8");
  // The calls follow the order of the output: type and addresses before WriteHeaders, then the
  // parts, and EndWrite before the stream's text is used.
  ASSERT_TRUE(written.BeginWrite(out));
  ASSERT_TRUE(written.SetContentType("multipart/mixed"));
  ASSERT_TRUE(written.SetAddress("From", "ann@x.test"));
  ASSERT_TRUE(written.SetAddress("To", "bob@x.test"));
  ASSERT_TRUE(written.WriteHeaders());
  ASSERT_TRUE(written.AddTextPart("Hello"));
  ASSERT_TRUE(written.AddAttachmentData(vcard, "text/x-vcard", "user.vcf"));
  ASSERT_TRUE(written.EndWrite());

  CMailSource source(out.str());
  CMIMEMessage message;
  message.SetLocalCharset("UTF-8");
  ASSERT_TRUE(message.Load(source, false));
  CMailPartObject whole(&message, nullptr);
  // Index 1 is the attachment, since the text part was added first. This request makes the part
  // object read its body into the card.
  CScriptObject* attached = whole.GetAt(1)->GetObject("VCard");
  ASSERT_NE(attached, nullptr);
  // The first name was set alone, so FN is the one word "Ann", and a single word is read as the
  // last name.
  EXPECT_EQ(Utf8(attached->GetProperty("VCardLastName").AsUString()), "Ann");
  EXPECT_EQ(Utf8(attached->GetProperty("vcardpersonalmail").AsUString()), "ann@x.test");
  EXPECT_EQ(Utf8(attached->GetProperty("VCardCompanyName").AsUString()), "Velkar");
  EXPECT_TRUE(attached->GetProperty("Unknown").IsEmpty());

  // A part without a card still hands out the (empty) object.
  CScriptObject* text = whole.GetAt(0)->GetObject("VCard");
  // Stops the test here on a null pointer, which the next line would dereference.
  ASSERT_NE(text, nullptr);
  // "Hello" has no VCARD block, so the reading fails and the member keeps its initial empty text.
  EXPECT_EQ(Utf8(text->GetProperty("VCardLastName").AsUString()), "");
}

}  // namespace
