// The vCalendar writer and reader: the written lines of a record (repeat
// codes, date forms, attendees and their safe names), the reader's rules
// on mail parts (date-times, soft breaks, CLASS, CN, blocks, repeat
// codes), "MakeVCalendar" on events of the office calendar, and the round
// trip of a golden through "OutputVCalendarValues" and "GetVCalEntryURL".
#include "modules/mail/vformats/vcalendar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/formats/local_encoding.h"
#include "modules/admin/office_users.h"
#include "modules/admin/user_groups.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "modules/mail/mail_commands.h"
#include "modules/mail/mail_test_support.h"
#include "modules/mail/mime/ascii_text.h"
#include "modules/mail/vformats/vcalendar_writer.h"
#include "modules/schedule/events/event_entry.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "store/base/error_of.h"
#include "store/values/value_collection.h"
#include "store/values/value_list.h"

namespace {

// The user's local form encoding for one scope.
struct LocalEncodingScope {
  explicit LocalEncodingScope(const char* name) { SetLocalEncoding(name); }
  // The scope keeps no record of an encoding set before it: leaving it means no chosen encoding at
  // all. Two scopes therefore do not nest; the end of an inner one would leave the rest of the
  // outer block without its encoding.
  ~LocalEncodingScope() { ResetLocalEncoding(); }
};

CUString U(const char16_t* text) { return CUString::FromUTF16(text); }

// The bytes depend on the local encoding chosen at the moment of the call. With none chosen, the
// tests below expect UTF-8, so a caller inside a LocalEncodingScope has to compare with that
// encoding's bytes instead.
std::string Local(const CUString& text) {
  CUString copy(text);
  return copy.ToLocal();
}

// The name is joined to VCAL_GOLDEN_DIR as it is, so the macro has to bring its own separator at
// the end. Binary mode keeps the CR LF pairs, on which the reader's date-times depend. A file that
// cannot be opened gives an empty string and no failure here; it shows up later, when the text
// yields no VCALENDAR block.
std::string Golden(const std::string& name) {
  std::ifstream in(std::string(VCAL_GOLDEN_DIR) + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The record's lines, each without its CR LF; every line must end so.
std::vector<std::string> Lines(const CVCalendarWriter& record) {
  CUString text;
  EXPECT_EQ(WriteVCalendar(record, text), 1);
  const std::string bytes = Local(text);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << bytes;
    // EXPECT_NE records the failure but does not stop the loop. Without this break, end + 2 would
    // wrap from npos to 1 and the search would start over from the second byte, possibly without
    // end.
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The line that starts with the keyword and ":" or ";", or "(none)".
std::string LineOf(const std::vector<std::string>& lines, const std::string& keyword) {
  // rfind with position 0 matches at the start of the line and nowhere else. The ':' or ';' is
  // part of the match, so that a keyword does not find a longer property name that begins with it.
  // The first matching line wins, and later ones of the same name are not seen.
  for (const std::string& line : lines) {
    if (line.rfind(keyword + ":", 0) == 0 || line.rfind(keyword + ";", 0) == 0) return line;
  }
  return "(none)";
}

// A complete one-day event that tests change field by field. 8 May 2030 is a Wednesday, which
// agrees with the repeat day 3 that the weekly cases use.
CVCalendarWriter TimedRecord() {
  CVCalendarWriter record;
  record.user_id = 8;
  record.stamp = CDateTime(CDate{2030, 5, 1}, CTimeOfDay{9, 7, 5, 0});
  record.start_date = CDate{2030, 5, 8};
  // The 41 seconds are there to be lost: DTSTART is expected as T090000Z, while the stamp above
  // keeps its 5 seconds and is written as T090705Z.
  record.start_time = CTimeOfDay{9, 0, 41, 0};
  record.end_date = CDate{2030, 5, 8};
  record.end_time = CTimeOfDay{10, 30, 0, 0};
  return record;
}

TEST(VCalendarWriterTest, RepeatCodes) {
  // Type and day make one number. Type 1 counts from 10 (day 3 gives 13) and types 3 to 7 from ten
  // times the type less one: type 3, day 2 gives 22 and type 7, day 6 gives 66. Type 8 adds the
  // day to 100, so day 5 gives 105, with 199 for day 0. Types 0 and 9 are the bare codes 0 and 1.
  // Type 2 has no number: its line is still written, with an empty value, whereas type -1 leaves
  // the line out.
  const struct {
    int32_t type, day;
    const char* line;
  } kCases[] = {
      {0, 0, "X-ZQ-DTLOOP-START:0"},  {1, 3, "X-ZQ-DTLOOP-START:13"},
      {2, 3, "X-ZQ-DTLOOP-START:"},   {3, 2, "X-ZQ-DTLOOP-START:22"},
      {7, 6, "X-ZQ-DTLOOP-START:66"}, {8, 5, "X-ZQ-DTLOOP-START:105"},
      {8, 0, "X-ZQ-DTLOOP-START:199"}, {9, 4, "X-ZQ-DTLOOP-START:1"},
      {-1, 3, "(none)"},
  };
  for (const auto& c : kCases) {
    CVCalendarWriter record = TimedRecord();
    record.repeat_type = c.type;
    record.repeat_day = c.day;
    EXPECT_EQ(LineOf(Lines(record), "X-ZQ-DTLOOP-START"), c.line) << c.type << " " << c.day;
  }
  // A name without a code gives -1, the same type that leaves the repeat line out in the table
  // above. An unknown name therefore ends as an event without a repeat and not as some other
  // pattern.
  EXPECT_EQ(RepeatTypeOfName(U(u"week")), 1);
  EXPECT_EQ(RepeatTypeOfName(U(u"twoweek")), -1) << "no code carries it";
  EXPECT_EQ(RepeatTypeOfName(U(u"Week")), -1) << "compared exactly";
  EXPECT_EQ(RepeatTypeOfName(U(u"weekday")), 9);
}

TEST(VCalendarWriterTest, LinesInOrderAndDateForms) {
  CVCalendarWriter record = TimedRecord();
  record.has_limit = 1;
  // 26 June 2030 is again a Wednesday, seven weeks after the start. The limit is a date without a
  // time and is written with midnight, T000000Z.
  record.limit_date = CDate{2030, 6, 26};
  record.repeat_type = 1;
  record.repeat_day = 3;
  record.private_flag = 1;
  record.event = U(u"Meeting");
  record.attendees.push_back({U(u"Ann"), U(u"a@x.test")});
  // An attendee is kept or dropped by the name alone. This one has an address but no name and gets
  // no line; Bob below has a name but no address and gets a line that ends at its ':'.
  record.attendees.push_back({CUString(), U(u"nobody@x.test")});
  record.attendees.push_back({U(u"Bob"), CUString()});
  const std::vector<std::string> expected = {
      "BEGIN:VCALENDAR",
      "PRODID:-//Velkar Corporation//Quorvane ver.2//US",
      "VERSION:1.0",
      "BEGIN:VEVENT",
      "UID:8",
      "DTSTAMP:20300501T090705Z",
      "X-ZQ-EVENT;ENCODING=QUOTED-PRINTABLE:Meeting",
      "DTSTART:20300508T090000Z",
      "DTEND:20300508T103000Z",
      "X-ZQ-DTLOOP-START:13",
      "X-ZQ-DTLOOP-END:20300626T000000Z",
      "CLASS:PRIVATE",
      "ATTENDEE;CN=\"Ann\";ROLE=REQ-PARTICIPANT;RSVP=TRUE:MAILTO:a@x.test",
      "ATTENDEE;CN=\"Bob\";ROLE=REQ-PARTICIPANT;RSVP=TRUE:",
      "TZ:00:00",
      "END:VEVENT",
      "END:VCALENDAR"};
  // The whole list is compared, so a line too many, a missing one or a changed order fails here,
  // which the LineOf checks elsewhere would not notice.
  EXPECT_EQ(Lines(record), expected);

  // A lone start time; an end time without an end date lies on the start
  // date; an end date alone is a date.
  CVCalendarWriter lone;
  lone.start_time = CTimeOfDay{9, 30, 0, 0};
  // The missing date is written as eight zeros and keeps the value at its full 16 characters.
  // DateTimeValues below reads the same text back as a valid time with date 0-0-0.
  EXPECT_EQ(LineOf(Lines(lone), "DTSTART"), "DTSTART:00000000T093000Z");
  lone.start_date = CDate{2030, 5, 3};
  // A default CTimeOfDay is an invalid time, not midnight. That is what turns the line into its
  // VALUE=DATE form; a time of 0:00 set on purpose would be a time of day.
  lone.start_time = CTimeOfDay();
  lone.end_time = CTimeOfDay{17, 15, 0, 0};
  EXPECT_EQ(LineOf(Lines(lone), "DTSTART"), "DTSTART;VALUE=DATE:20300503Z");
  EXPECT_EQ(LineOf(Lines(lone), "DTEND"), "DTEND:20300503T171500Z");
  lone.end_time = CTimeOfDay();
  lone.end_date = CDate{2030, 5, 4};
  EXPECT_EQ(LineOf(Lines(lone), "DTEND"), "DTEND;VALUE=DATE:20300504Z");
  EXPECT_EQ(LineOf(Lines(CVCalendarWriter()), "DTSTART"), "(none)");
  EXPECT_EQ(LineOf(Lines(CVCalendarWriter()), "DTEND"), "(none)");

  // A banner: 1000 whatever its type, DTEND only as a date.
  CVCalendarWriter banner = TimedRecord();
  banner.banner = 1;
  banner.repeat_type = 8;
  EXPECT_EQ(LineOf(Lines(banner), "X-ZQ-DTLOOP-START"), "X-ZQ-DTLOOP-START:1000");
  EXPECT_EQ(LineOf(Lines(banner), "DTEND"), "DTEND;VALUE=DATE:20300508Z");
  // The end time of 10:30 is still set here. For a timed event it would move to the start date and
  // give a DTEND, as the lone record above shows; a banner ignores it and writes none.
  banner.end_date = CDate();
  EXPECT_EQ(LineOf(Lines(banner), "DTEND"), "(none)");
}

TEST(VCalendarWriterTest, TextValuesAreOneEncodedLine) {
  CVCalendarWriter record;
  // One text for four rules: '=' must become =3D since it introduces an escape, CR LF becomes a
  // backslash and an 'n', a CR without LF is escaped as =0D, and the last letter is one byte or
  // two depending on the encoding.
  record.memo = U(u"first = line\r\nsecond\rthird\u00e9");
  std::string out;
  WriteEncodedVCalendarValue(record.memo, out);
  EXPECT_EQ(out, ";ENCODING=QUOTED-PRINTABLE:first =3D line\\nsecond=0Dthird=C3=A9")
      << "UTF-8 while no local encoding is chosen";
  {
    LocalEncodingScope latin("iso-8859-1");
    // Cleared before each call, so that the expectation after it sees the output of that call and
    // nothing left from the one before.
    out.clear();
    WriteEncodedVCalendarValue(record.memo, out);
    EXPECT_EQ(out, ";ENCODING=QUOTED-PRINTABLE:first =3D line\\nsecond=0Dthird=E9")
        << "the chosen encoding where it holds the text";
    out.clear();
    // The choice of encoding is made for the value as a whole. The last letter alone would fit
    // iso-8859-1 as =E9, but the two characters before it do not, so it too is written in UTF-8,
    // as =C3=A9.
    WriteEncodedVCalendarValue(U(u"\u4f1a\u8b70 \u00e9"), out);
    EXPECT_EQ(out, ";ENCODING=QUOTED-PRINTABLE:=E4=BC=9A=E8=AD=B0 =C3=A9")
        << "UTF-8 where it does not";
  }
  {
    LocalEncodingScope utf8("UTF-8");
    out.clear();
    WriteEncodedVCalendarValue(record.memo, out);
    EXPECT_EQ(out, ";ENCODING=QUOTED-PRINTABLE:first =3D line\\nsecond=0Dthird=C3=A9");
    // The encoded value brings its own ";ENCODING=..." and ':' with it, which is why the property
    // name put directly in front of it gives the complete line.
    EXPECT_EQ(LineOf(Lines(record), "DESCRIPTION"), "DESCRIPTION" + out);
  }
  std::string text = "a\r\nb\nc\r";
  // The pair CR LF is what gets replaced. The LF after 'b' has no CR before it and the CR at the
  // end has no LF after it, so both stay as they are.
  EscapeLineBreaks(text);
  EXPECT_EQ(text, "a\\nb\nc\r");
  EXPECT_STREQ(GetVCalendarFileName(), "schedule.vcs");
}

// A name cannot add parameters or properties: CR, LF and '"' go, ':' and
// ';' become blanks, and the reader gets back one attendee of that name.
TEST(VCalendarWriterTest, AttendeeNamesCannotBreakTheLine) {
  CVCalendarWriter record = TimedRecord();
  // Traced through: the quote goes and ';' becomes a blank, giving "x ROLE=OWNER"; each ':'
  // becomes a blank; CR and LF go without a replacement, so "x.test" and "X-EVIL" run together
  // into one word.
  record.attendees.push_back({U(u"x\";ROLE=OWNER:MAILTO:evil@x.test\r\nX-EVIL:1"), U(u"a@x.test")});
  const std::vector<std::string> lines = Lines(record);
  EXPECT_EQ(LineOf(lines, "ATTENDEE"),
            "ATTENDEE;CN=\"x ROLE=OWNER MAILTO evil@x.testX-EVIL 1\";ROLE=REQ-PARTICIPANT;"
            "RSVP=TRUE:MAILTO:a@x.test");
  EXPECT_EQ(LineOf(lines, "X-EVIL"), "(none)");
  CVCalendar reader;
  CUString text;
  WriteVCalendar(record, text);
  // The written text goes straight to the reader, with the empty transfer encoding that stands for
  // a part without such a header. The name has to survive both directions unchanged after the
  // writer has cleaned it.
  ASSERT_EQ(reader.ParseBody(Local(text), ""), 1);
  ASSERT_EQ(reader.GetAttendees().size(), 1u);
  EXPECT_EQ(Local(reader.GetAttendees()[0]), "x ROLE=OWNER MAILTO evil@x.testX-EVIL 1");
}

TEST(VCalendarReaderTest, DateTimeValues) {
  // The length is counted with the CR, 17 characters in all, and is checked apart from the digits:
  // "20300503T2400Z00" plus CR passes although its 'Z' stands in an odd place, and hour 24 is
  // accepted, while minute 60 is not. A date alone succeeds either through the date_only argument
  // or through "VALUE=DATE" in the text, as the row with the false flag shows. A year before 1970
  // still gives result 1, but with year 0.
  const struct {
    const char* value;
    bool date_only;
    int32_t result;
    const char* fields;  // year-month-day hour:minute as stored
  } kCases[] = {
      {"20300503T091542Z\r", false, 1, "2030-5-3 9:15"},
      {"20300503T2400Z00\r", false, 1, "2030-5-3 24:0"},
      {"20300503T0900\r", false, 0, nullptr},          // 13 characters and the CR
      {"20300503T090000Z", false, 0, nullptr},         // an LF-only line: no CR
      {"2030-05-03T0900Z\r", false, 0, nullptr},       // holds "-"
      {"20300503Z\r", true, 1, "2030-5-3 99:99"},
      {"20300503Z", true, 1, "2030-5-3 99:99"},
      {"00000000T093000Z\r", false, 1, "0-0-0 9:30"},
      {"20300503T096000Z\r", false, 0, nullptr},       // minute 60
      {"19690503T090000Z\r", false, 1, "0-5-3 9:0"},   // year 0 for one before 1970
      {"20301303T090000Z\r", false, 0, nullptr},       // month 13
      {"20300231T090000Z\r", false, 0, nullptr},       // no such day
      {"X;VALUE=DATE:20300503Z\r", false, 1, "2030-5-3 99:99"},
      {"2030\r", true, 0, nullptr},
  };
  for (const auto& c : kCases) {
    CDateTime out;
    EXPECT_EQ(ParseVCalendarDateTime(c.value, out, c.date_only), c.result) << c.value;
    // Rows that are refused have no fields: the contents of `out` after a result of 0 are not part
    // of what is tested.
    if (c.fields == nullptr) continue;
    char fields[64];
    // Hour and minute are printed as stored, so a time that was never set appears as 99:99. This
    // tells a date alone from an event at midnight.
    std::snprintf(fields, sizeof fields, "%d-%d-%d %d:%d", out.date.year, out.date.month,
                  out.date.day, out.time.hour, out.time.minute);
    EXPECT_STREQ(fields, c.fields) << c.value;
  }
}

TEST(VCalendarReaderTest, RepeatCodeTable) {
  // The reverse of the writer's numbers. 13 is type 1 with day 3; from 20 to 69 the type is the
  // tens digit plus one, so 25 gives type 3 and day 5. The last digit is passed on without a check
  // against a week: 69 gives day 9. 101 to 131 give the day of the month and 199 gives day 0, but
  // 132 and 1000 keep type 8 with day -1. Numbers that fit no range, such as 2, 75 or -3, give
  // kind 1 with type and day -1.
  const struct {
    const char* code;  // null: no code
    int32_t kind, type, day;
  } kCases[] = {
      {nullptr, -1, 77, 77}, {"0", 0, 0, -1},    {"1", 9, 9, -1},    {"13", 1, 1, 3},
      {"10", 1, 1, 0},       {"25", 1, 3, 5},    {"36", 1, 4, 6},    {"44", 1, 5, 4},
      {"51", 1, 6, 1},       {"69", 1, 7, 9},    {"101", 8, 8, 1},   {"131", 8, 8, 31},
      {"199", 8, 8, 0},      {"132", 8, 8, -1},  {"1000", 8, 8, -1}, {"2", 1, -1, -1},
      {"75", 1, -1, -1},     {"100", 1, -1, -1}, {"-3", 1, -1, -1},
  };
  for (const auto& c : kCases) {
    CValue code;
    if (c.code != nullptr) code.SetInt(std::atoi(c.code));
    // 77 occurs nowhere else in the table, so the row without a code can show that kind was set to
    // -1 while type and day were left untouched.
    int32_t kind = 77, type = 77, day = 77;
    DecodeRepeatCode(code, kind, type, day);
    EXPECT_EQ(kind, c.kind) << (c.code ? c.code : "none");
    EXPECT_EQ(type, c.type) << (c.code ? c.code : "none");
    EXPECT_EQ(day, c.day) << (c.code ? c.code : "none");
  }
  CValue banner(1000);
  // DecodeRepeatCode gives 1000 the same type 8 as a monthly code with a day out of range. Code
  // that must tell a banner from a series has to ask these functions and cannot go by the type.
  EXPECT_TRUE(IsBannerCode(banner));
  EXPECT_FALSE(IsRepeatingCode(banner));
  // Code 0 is a real pattern, the one the writer gives for type 0. Whether an event repeats
  // therefore depends on the code being null or not, never on its being zero.
  EXPECT_TRUE(IsRepeatingCode(CValue(0)));
  EXPECT_FALSE(IsRepeatingCode(CValue::Null));
}

// Puts a calendar text into a mail in two ways. Read and Filled make a mail record and drive the
// reader directly; NewElement stores the mail under an element id, which is what the module
// commands take as their first argument.
class VCalendarMailTest : public MailTest {
 protected:
  // The source of a mail with a text part and a text/calendar part 1 of
  // that body (and transfer encoding, when given).
  static std::string Source(const std::string& body, const std::string& encoding = "") {
    std::string source =
        "Subject: invitation\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nSee the event.\r\n"
        "--b\r\nContent-Type: text/calendar; name=\"schedule.vcs\"\r\n";
    // The header has to be added before the empty line in the return below, which ends the part's
    // headers. Added later it would be read as the first line of the body.
    if (!encoding.empty()) source += "Content-Transfer-Encoding: " + encoding + "\r\n";
    // The closing boundary follows the body at once and is a boundary only at the start of a line,
    // so a body given to this function must end with a line break.
    return source + "\r\n" + body + "--b--\r\n";
  }

  // A received mail of Ann's in the personal folder element map.
  int32_t NewElement(const std::string& source) {
    CValue stamp;
    stamp.SetTimeStamp(1700000000);
    CScriptObject* element =
        CreateMyFolderElement(GetMyFolderMap(), "Mail", stamp, stamp, "Mail");
    // The path of the source file is made from the element's id, so the element has to be created
    // first and the file written after it.
    ScratchDir::WriteAll(SourcePath(element->GetId()), source);
    return element->GetId();
  }

  // A reader on part 1 of a mail of that body, parsed.
  void Read(CVCalendar& reader, const std::string& body, const std::string& encoding = "") {
    CMail* mail = NewMail(Source(body, encoding).c_str());
    // A failed ASSERT leaves this helper but not the test that called it. Filled then goes on with
    // a reader that is not selected or not parsed, and its own check of OutputValues fails too;
    // the first message is the one to look at.
    ASSERT_EQ(reader.OpenMailPart(ann_, mail, 1), 1);
    ASSERT_EQ(reader.Parse(), 1) << body;
  }

  CVCalendarWriter Filled(const std::string& body, const std::string& encoding = "") {
    CVCalendar reader;
    CVCalendarWriter record;
    Read(reader, body, encoding);
    EXPECT_EQ(reader.OutputValues(record), 1);
    return record;
  }

  // The caller writes plain '\n' and ends the last line with one, because END:VEVENT is added
  // right behind it. Each '\n' is then replaced by the wanted line end, so one text can be tried
  // with CR LF and with LF alone. A backslash followed by 'n' inside a value is two other
  // characters and passes through.
  static std::string Event(const std::string& lines, const char* eol = "\r\n") {
    std::string text = "BEGIN:VCALENDAR\nBEGIN:VEVENT\n" + lines + "END:VEVENT\nEND:VCALENDAR\n";
    std::string out;
    for (char c : text) {
      if (c == '\n') {
        out += eol;
      } else {
        out += c;
      }
    }
    return out;
  }

  // The reference points into the request's own list. Tests for a parameter that must be null ask
  // for the value's type instead of its text form.
  const CValue& Parameter(const char* name) { return GetRequestParameters().GetValue(name); }
  std::string ParameterText(const char* name) { return Parameter(name).AsCString(); }
};

TEST_F(VCalendarMailTest, DatesClassAndTexts) {
  CVCalendar reader;
  // The two lines fail and succeed independently: the DTEND is too short and stays null, while the
  // DTSTART before it is kept as a date without a time.
  Read(reader, Event("DTSTART;VALUE=DATE:20300509Z\nDTEND:20300503T0900\nSUMMARY:Away\n"));
  CVCalendarWriter record;
  reader.OutputValues(record);
  EXPECT_TRUE(record.start_date.IsValid());
  EXPECT_FALSE(record.start_time.IsValid());
  EXPECT_EQ(reader.GetValues().end.GetType(), CValue::kNull) << "13 characters are refused";
  std::string url;
  ASSERT_EQ(reader.BuildEntryUrl(url), 1);
  // RP and bn are 0 here because the event has no repeat code, and gid is 0 as the user has no
  // group yet. bdate does not come from the event: the round trip below expects the same bdate for
  // another start.
  EXPECT_EQ(url, "id=" + std::to_string(ann_) + "&gid=0&date=da.2030.5.9&bdate=da.2023.11.14&RP=0&bn=0");

  // Values are compared without regard to case but in full length, so "Private" with a blank
  // behind it is not private. Each is tried with both line ends, since the CR of CR LF stays at
  // the end of a parsed value and must not spoil the comparison.
  for (const char* eol : {"\r\n", "\n"}) {
    for (const char* value : {"PRIVATE", "private", "Private "}) {
      const CVCalendarWriter filled = Filled(Event(std::string("CLASS:") + value + "\n", eol));
      EXPECT_EQ(filled.private_flag, std::string(value) == "Private " ? 0 : 1)
          << value << (eol[0] == '\r' ? " CR LF" : " LF");
    }
  }
  // The text is the same as a valid one except for its line ends. Without the CR the date-time has
  // 16 characters instead of 17 and is refused, but the summary on the next line is still read.
  const CVCalendarWriter lf = Filled(Event("DTSTART:20300503T090000Z\nSUMMARY:a\\nb\n", "\n"));
  EXPECT_FALSE(lf.start_date.IsValid()) << "a date-time needs the CR of CR LF";
  // The SUMMARY arrives in the record as `detail`. Its backslash and 'n' become CR LF even though
  // the body's own lines end in LF.
  EXPECT_EQ(Local(lf.detail), "a\r\nb");
}

TEST_F(VCalendarMailTest, AttendeesBlocksAndSoftBreaks) {
  CVCalendar reader;
  Read(reader,
       "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n"
       "ATTENDEE:MAILTO:plain@x.test\r\n"
       "ATTENDEE;CN=\"A \"\"B\"\" C\";ROLE=REQ-PARTICIPANT:MAILTO:a@x.test\r\n"
       "attendee;ROLE=REQ-PARTICIPANT:MAILTO:nameless@x.test\r\n"
       "ATTENDEE;ROLE=X;CN=Last:MAILTO:last@x.test\r\n"
       "SUMMARY;ENCODING=QUOTED-PRINTABLE:One long =\r\nsumm=E4ry\r\n"
       "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Line =3D 1\\nLine 2\r\n"
       "END:VEVENT\r\nEND:VCALENDAR\r\n"
       "BEGIN:VCALENDAR\r\nSUMMARY:second block\r\nEND:VCALENDAR\r\n");
  ASSERT_EQ(reader.GetAttendees().size(), 3u) << "a line without parameters names nobody";
  // The value is in quotes, and a doubled quote inside them stands for one quote character.
  EXPECT_EQ(Local(reader.GetAttendees()[0]), "A \"B\" C");
  // This line has parameters but no CN and is counted with an empty name. The property name in
  // lower case is accepted as well.
  EXPECT_EQ(Local(reader.GetAttendees()[1]), "");
  EXPECT_EQ(Local(reader.GetAttendees()[2]), "Last:") << "the last parameter keeps its ':'";
  // Three things meet in this value: the "=" at the end of the line is a soft break and joins the
  // next line, =E4 is decoded and converted, and the SUMMARY of the second VCALENDAR block does
  // not replace it.
  EXPECT_EQ(Local(reader.GetValues().summary), "One long summ\xC3\xA4ry")
      << "iso-8859-1 bytes while no local encoding is chosen";
  // =3D is decoded to a plain '=' while the backslash and 'n' become a real line break, so both
  // kinds of escape work within one value.
  EXPECT_EQ(Local(reader.GetValues().description), "Line = 1\r\nLine 2");
  CVCalendarWriter record;
  // The reader lists three attendees and the record takes two: the nameless one is dropped on the
  // way into the record, not while parsing.
  reader.OutputValues(record);
  ASSERT_EQ(record.attendees.size(), 2u) << "empty names are left out";

  // A part that is quoted-printable as a whole joins soft breaks of any
  // line but one that says 7bit or BASE64 (in a mail the part's decoding
  // has taken them out before).
  CVCalendar whole;
  ASSERT_EQ(whole.ParseBody("BEGIN:VCALENDAR\r\nX-ZQ-EVENT:Part =\r\nwide\r\n"
                            "SUMMARY;ENCODING=7bit:kept =\r\napart\r\nEND:VCALENDAR\r\n",
                            "Quoted-Printable"),
            1);
  EXPECT_EQ(Local(whole.GetValues().event), "Part wide");
  // The line's own ENCODING=7bit takes precedence over the transfer encoding of the part. Its
  // trailing '=' is ordinary text there, and the line "apart" is not added to the summary.
  EXPECT_EQ(Local(whole.GetValues().summary), "kept =");
}

TEST_F(VCalendarMailTest, BannerAndLimitReadBack) {
  // The banner's code 1000 decodes to type 8 without a usable day, hence type and week kind 8 with
  // day -1. The banner flag is set and the repeating flag is not, although a type is present.
  const CVCalendarWriter banner = Filled(Golden("banner.vcs"));
  EXPECT_EQ(banner.banner, 1);
  EXPECT_EQ(banner.repeating, 0);
  EXPECT_EQ(banner.repeat_type, 8);
  EXPECT_EQ(banner.week_kind, 8);
  EXPECT_EQ(banner.repeat_day, -1);
  EXPECT_EQ(banner.end_date.Compare(CDate{2030, 5, 3}), 0);

  const CVCalendarWriter daily = Filled(Golden("daily.vcs"));
  // Type 0 with the repeating flag set is a series. Code that tests repeat_type for being nonzero
  // would take it for a single event.
  EXPECT_EQ(daily.repeating, 1);
  EXPECT_EQ(daily.has_limit, 0);
  EXPECT_EQ(daily.repeat_type, 0);
  const CVCalendarWriter twoweek = Filled(Golden("twoweek.vcs"));
  EXPECT_EQ(twoweek.repeating, 0) << "written without a repeat code";
  EXPECT_EQ(twoweek.repeat_type, -1);
}

TEST_F(VCalendarMailTest, PartsThatAreNoCalendar) {
  CMail* mail = NewMail(Source(Event("SUMMARY:x\n")).c_str());
  CVCalendar reader;
  // User id 0 is answered with a plain 0, whereas the unsuitable parts below raise error 501; a
  // caller has to handle both ways.
  EXPECT_EQ(reader.OpenMailPart(0, mail, 1), 0);
  EXPECT_EQ(ErrorOf([&] { reader.OpenMailPart(ann_, mail, 0); }), 501) << "text/plain";
  EXPECT_EQ(ErrorOf([&] { reader.OpenMailPart(ann_, mail, 2); }), 501) << "no such part";
  CVCalendarWriter record;
  // The refused attempts have selected nothing, so the reader still behaves like a fresh one.
  EXPECT_EQ(reader.OutputValues(record), 0) << "nothing selected";

  CVCalendar empty;
  // Opening looks at the part's MIME type and not at its text, so a text/calendar part without a
  // block opens with 1. Parse is the call that reports 0, and OutputValues then gives 0 for a part
  // that is selected but not parsed.
  ASSERT_EQ(empty.OpenMailPart(ann_, NewMail(Source("SUMMARY:no block\r\n").c_str()), 1), 1);
  EXPECT_EQ(empty.Parse(), 0);
  EXPECT_EQ(empty.OutputValues(record), 0);
}

// The weekly golden of the writer's script, received as part 1 of a mail.
TEST_F(VCalendarMailTest, RoundTripThroughTheCommands) {
  const int32_t id = NewElement(Source(Golden("weekly.vcs")));
  const std::string mail = std::to_string(id);
  EXPECT_EQ(RunModuleCommand("Mail", "OutputVCalendarValues", {mail, "1"}).AsInt(), 1);
  // The values as a page shows them: their text forms.
  EXPECT_EQ(ParameterText("SetDate"), "da.2030.5.8");
  EXPECT_EQ(ParameterText("SetTime"), "tm.9.0.0");
  EXPECT_EQ(ParameterText("EndDate"), "da.2030.5.8");
  EXPECT_EQ(ParameterText("EndTime"), "tm.10.30.0");
  EXPECT_EQ(ParameterText("Event"), "Meeting");
  EXPECT_EQ(ParameterText("Detail"), "Weekly review");
  // The description comes first, then an empty line and the attendees' names joined by commas.
  // Their addresses are not carried over.
  EXPECT_EQ(ParameterText("Memo"), "Room 4\r\n\r\nMember:Ann Lee,Bob");
  EXPECT_EQ(ParameterText("RP"), "1");
  EXPECT_EQ(ParameterText("RType"), "week");
  EXPECT_EQ(ParameterText("WType"), "week");
  // The code 13 comes back as two parameters: type 1 as "week" and day 3 as wday, the Wednesday on
  // which the series starts.
  EXPECT_EQ(ParameterText("wday"), "3");
  EXPECT_EQ(ParameterText("MDay"), "14") << "today's day of the month";
  EXPECT_EQ(ParameterText("Limit"), "1");
  EXPECT_EQ(ParameterText("LimitDate"), "da.2030.6.26");
  EXPECT_EQ(Parameter("Private").GetType(), CValue::kNull);

  // Parameters the page already has are replaced, not added again.
  ClearRequest();
  Param("Event", "old");
  EXPECT_EQ(RunModuleCommand("Mail", "outputvcalendarvalues", {mail, "1"}).AsInt(), 1);
  int32_t events = 0;
  // The pairs are counted one by one because a lookup by name returns a single value and could not
  // show that a second "Event" had been added.
  for (const auto& pair : GetRequestParameters().pairs()) events += pair->name == "Event";
  EXPECT_EQ(events, 1);
  EXPECT_EQ(ParameterText("Event"), "Meeting");

  admin::OfficeGroupFields sales;
  sales.name = "Sales";
  const int32_t group = admin::AddOfficeGroup(sales);
  admin::SetUserGroup(root_->GetCurrentUser(), group);
  // The third argument has no effect on the result. Compared with the earlier address, gid now
  // names the group just assigned and RP is 1 because the mail holds a series.
  EXPECT_EQ(RunModuleCommand("Mail", "GetVCalEntryURL", {mail, "1", "ignored"}).AsCString(),
            "id=" + std::to_string(ann_) + "&gid=" + std::to_string(group) +
                "&date=da.2030.5.8&bdate=da.2023.11.14&RP=1&bn=0");

  // In a session zone nine hours ahead the series, which names its zone,
  // keeps that zone's times, and the page gets its own beside them.
  ClearRequest();
  // In a POSIX zone text the sign is turned round: "JST-9" is nine hours ahead of UTC. The series
  // at 9:00 to 10:30 in UTC0 is therefore 18:00 to 19:30 for the viewer, still on 8 May.
  SetSessionTimeZone("JST-9");
  EXPECT_EQ(RunModuleCommand("Mail", "OutputVCalendarValues", {mail, "1"}).AsInt(), 1);
  // The zone can be reset before the checks, as the command has already placed its results in the
  // request.
  SetSessionTimeZone("");
  EXPECT_EQ(ParameterText("Zone"), "UTC0");
  EXPECT_EQ(ParameterText("SetDate"), "da.2030.5.8");
  EXPECT_EQ(ParameterText("SetTime"), "tm.9.0.0");
  EXPECT_EQ(ParameterText("EndTime"), "tm.10.30.0");
  EXPECT_EQ(ParameterText("ViewerDate"), "da.2030.5.8");
  EXPECT_EQ(ParameterText("ViewerSetTime"), "tm.18.0.0");
  EXPECT_EQ(ParameterText("ViewerEndTime"), "tm.19.30.0");

  ClearRequest();
  const std::string memo = std::to_string(NewElement(Source(Golden("memo.vcs"))));
  EXPECT_EQ(RunModuleCommand("Mail", "OutputVCalendarValues", {memo, "1"}).AsInt(), 1);
  EXPECT_EQ(ParameterText("Memo"), "Bring the figures\r\nand the plan\r\n\r\nMember:Ann Lee");
  EXPECT_EQ(ParameterText("Private"), "1");
  // As request parameters a single event leaves RP null, whereas BuildEntryUrl writes RP=0 for an
  // event without a repeat.
  EXPECT_EQ(Parameter("RP").GetType(), CValue::kNull) << "a single event";
  EXPECT_EQ(Parameter("LimitDate").GetType(), CValue::kNull);

  // A part without VCALENDAR: false and null.
  const std::string blank = std::to_string(NewElement(Source("SUMMARY:none\r\n")));
  EXPECT_EQ(RunModuleCommand("Mail", "OutputVCalendarValues", {blank, "1"}).AsInt(), 0);
  EXPECT_EQ(RunModuleCommand("Mail", "GetVCalEntryURL", {blank, "1"}).GetType(), CValue::kNull);

  for (const char* command : {"GetVCalEntryURL", "OutputVCalendarValues"}) {
    EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Mail", command, {mail, "0"}); }), 501)
        << command << ": a part of another type";
    // Four kinds of bad arguments end in the same 501: a part of another type, the id 0, a missing
    // part number and an id that names no mail.
    EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Mail", command, {"0", "1"}); }), 501) << command;
    EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Mail", command, {mail}); }), 501) << command;
    EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Mail", command, {"99999", "1"}); }), 501)
        << command;
  }
  // Without a user the error is 10102 instead, even for MakeVCalendar, which is given a mail id
  // and "1" here in place of its event and day.
  LogOut();
  for (const char* command : {"GetVCalEntryURL", "OutputVCalendarValues", "MakeVCalendar"}) {
    EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Mail", command, {mail, "1"}); }), 10102)
        << command;
  }
}

TEST_F(VCalendarMailTest, MakeVCalendarSavesTheWholeText) {
  LocalEncodingScope utf8("UTF-8");
  EventTexts texts;
  // Two characters that take six bytes in UTF-8. They make the difference between a size counted
  // in characters and one counted in bytes visible in the checks below.
  texts.event.SetUString(U(u"\u4f1a\u8b70"));
  texts.memo.SetUString(U(u"Agenda \u00e9"));
  const CDate day{2030, 5, 3};
  const int32_t event = InsertSingleEvent(CDateTime(day, CTimeOfDay{10, 0, 0, 0}),
                                          CDateTime(day, CTimeOfDay{11, 0, 0, 0}), texts, 0,
                                          {ann_, bob_}, {}, nullptr, {});
  const int32_t draft = RunModuleCommand("Mail", "MakeVCalendar", {std::to_string(event),
                                                                   "da.2030.5.3"})
                            .AsInt();
  ASSERT_GT(draft, 0);
  std::string path;
  ASSERT_TRUE(root_->GetFilePaths().BuildFilePath(
      {"Personal", std::to_string(ann_), std::to_string(draft)}, path, false));
  const std::string file = ScratchDir::ReadAll(path);
  EXPECT_NE(file.find("X-ZQ-EVENT;ENCODING=QUOTED-PRINTABLE:=E4=BC=9A=E8=AD=B0\r\n"),
            std::string::npos) << file;
  EXPECT_NE(file.find("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Agenda =C3=A9\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("UID:" + std::to_string(ann_) + "\r\n"), std::string::npos);
  // "END:VCALENDAR" has 13 characters and its CR LF two more, so the last 15 bytes show that the
  // file was saved to its end.
  EXPECT_EQ(file.substr(file.size() - 15), "END:VCALENDAR\r\n");
  CScriptObject* slot = GetCollectionMember(
      root_->GetObject("Personal")->GetObject("Draft")->GetObject("Files"), draft, 0);
  EXPECT_EQ(std::string(slot->GetProperty("FileName").AsText()), "schedule.vcs");
  // The recorded size must count the bytes of the file. A count of characters would come out
  // different with the texts chosen above.
  EXPECT_EQ(slot->GetProperty("Size").AsInt(), static_cast<int32_t>(file.size()));

  // The event exists, but not on 4 May: the id alone is not enough, and a day without an
  // occurrence is refused with 501.
  EXPECT_EQ(ErrorOf([&] {
              RunModuleCommand("Mail", "MakeVCalendar", {std::to_string(event), "da.2030.5.4"});
            }),
            501);
  // An event whose members are all gone.
  CScriptObject* view = GetSharedEvent(GetSharedCalendar(), Value("da.2030.5.3"), event);
  // The member list is emptied in the calendar's own object. The event is still found on its day,
  // so the error is 14309 and not the 501 above.
  GetValueCollection(view->GetObject("Inner")->GetObject("Users"))->RemoveAll();
  EXPECT_EQ(ErrorOf([&] {
              RunModuleCommand("Mail", "MakeVCalendar", {std::to_string(event), "da.2030.5.3"});
            }),
            14309);
}

// A weekly series entered in New York, Tuesdays 10:00-11:00 across the
// change back of 3 November 2030, sent from its occurrence of 5 November
// by a reader in Tokyo: the vCalendar starts with the first occurrence's
// instant (14:00 UTC), not the offset of the occurrence it was opened on.
TEST_F(VCalendarMailTest, ASeriesIsSentFromItsFirstOccurrence) {
  SetServerTimeZone("UTC0");
  // The session zone is set before the series is entered, since that is the zone the series
  // belongs to. The rule text moves the clocks on the second Sunday in March and the first Sunday
  // in November.
  SetSessionTimeZone("EST5EDT,M3.2.0,M11.1.0");
  CValueList keys;
  // The times are those of the server zone: 10:00 in New York on 29 October is still summer time,
  // four hours behind UTC, and gives 14:00. The 2 is Tuesday, the series' weekday.
  MakeRepeatKey(CDate{2030, 10, 29}, CDate{2030, 11, 26}, Value("week"), 2,
                CTimeOfDay{14, 0, 0, 0}, CTimeOfDay{15, 0, 0, 0}, keys);
  EventTexts texts;
  texts.event.SetText("Tuesday meeting");
  const int32_t event = InsertCalendarEvent(false, keys, texts, 0, {ann_, bob_}, {}, 0, 0);
  SetSessionTimeZone("JST-9");
  // 15:00 UTC on 5 November is Wednesday 00:00 in Tokyo.
  const int32_t draft =
      RunModuleCommand("Mail", "MakeVCalendar", {std::to_string(event), "da.2030.11.6"}).AsInt();
  // The zones are reset before the ASSERT, which ends the test at once when it fails and would
  // skip a reset placed further down.
  SetSessionTimeZone("");
  SetServerTimeZone("");
  ASSERT_GT(draft, 0);
  std::string path;
  ASSERT_TRUE(root_->GetFilePaths().BuildFilePath(
      {"Personal", std::to_string(ann_), std::to_string(draft)}, path, false));
  const std::string file = ScratchDir::ReadAll(path);
  // The opened occurrence lies after the change and begins at 15:00 UTC. Using its hour with the
  // first date would write T150000Z, an hour late for October.
  EXPECT_NE(file.find("DTSTART:20301029T140000Z\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("DTEND:20301029T150000Z\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("X-ZQ-DTLOOP-END:20301126T000000Z\r\n"), std::string::npos) << file;
}

// Invitations of other calendar programs (iCalendar) in the recipient's
// zone, the server in UTC: each start and end is the instant the text
// names (expected values from Python's zoneinfo), a date stays the date,
// and the zone's and the alarm's lines give no start.
TEST_F(VCalendarMailTest, InvitationsAreReadAtTheirInstants) {
  // The zone's identifier is not a tz name; the block carries the tz name in its X-LIC-LOCATION
  // line. The case that uses it puts this block after the VEVENT, so the zone of a start may be
  // defined further down in the text.
  const std::string tokyo_zone =
      "BEGIN:VTIMEZONE\nTZID:Tokyo Standard Time\nX-LIC-LOCATION:Asia/Tokyo\nBEGIN:STANDARD\n"
      "DTSTART:16010101T000000\nTZOFFSETFROM:+0900\nTZOFFSETTO:+0900\nEND:STANDARD\nEND:VTIMEZONE\n";
  // Expected values are in the recipient's zone. First row: 08:30 in Sydney on 5 April is ten
  // hours ahead of UTC, so 22:30 UTC on the 4th and 18:30 in New York that evening. The Chatham
  // row has a floating time, which stays 12:00. In the Santiago row the exclusive end of 6 May
  // becomes the last day, 5 May, and the second VEVENT's start is ignored.
  struct Case {
    const char* recipient;
    std::string body;
    CDate start_date;
    CTimeOfDay start_time;
    CDate end_date;
    CTimeOfDay end_time;
  } cases[] = {
      {"America/New_York",
       "BEGIN:VTIMEZONE\nTZID:Australia/Sydney\nBEGIN:STANDARD\nDTSTART:19700405T030000\nTZOFFSETFROM:+1100\n"
       "TZOFFSETTO:+1000\nEND:STANDARD\nEND:VTIMEZONE\nBEGIN:VEVENT\nDTSTART;TZID=Australia/Sydney:20270405T083000\n"
       "DTEND;TZID=Australia/Sydney:20270405T094500\nBEGIN:VALARM\nTRIGGER;VALUE=DATE-TIME:20270101T000000Z\n"
       "END:VALARM\nEND:VEVENT\n",
       {2027, 4, 4}, {18, 30, 0, 0}, {2027, 4, 4}, {19, 45, 0, 0}},
      {"Europe/London",
       "BEGIN:VEVENT\nDTSTART;TZID=\"/mozilla.org/20050126_1/Asia/Kathmandu\":20270329T090000\n"
       "DTEND;TZID=\"/mozilla.org/20050126_1/Asia/Kathmandu\":20270329T100000\nEND:VEVENT\n",
       {2027, 3, 29}, {4, 15, 0, 0}, {2027, 3, 29}, {5, 15, 0, 0}},
      {"Australia/Lord_Howe",
       "BEGIN:VEVENT\nDTSTART;TZID=Tokyo Standard Time:20270405T080000\n"
       "DTEND;TZID=Tokyo Standard Time:20270405T090000\nEND:VEVENT\n" + tokyo_zone,
       {2027, 4, 5}, {9, 30, 0, 0}, {2027, 4, 5}, {10, 30, 0, 0}},
      {"America/New_York",
       "BEGIN:VTIMEZONE\nTZID:W. Europe Standard Time\nBEGIN:STANDARD\nDTSTART:16010101T030000\nTZOFFSETFROM:+0200\n"
       "TZOFFSETTO:+0100\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\nEND:STANDARD\nBEGIN:DAYLIGHT\n"
       "DTSTART:16010101T020000\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\n"
       "END:DAYLIGHT\nEND:VTIMEZONE\nBEGIN:VEVENT\nDTSTART;TZID=\"W. Europe Standard Time\":20270405T083000\n"
       "DTEND;TZID=\"W. Europe Standard Time\":20270405T093000\nEND:VEVENT\n",
       {2027, 4, 5}, {2, 30, 0, 0}, {2027, 4, 5}, {3, 30, 0, 0}},
      {"Europe/London", "BEGIN:VEVENT\nDTSTART:20270328T010000Z\nDTEND:20270328T023000Z\nEND:VEVENT\n",
       {2027, 3, 28}, {2, 0, 0, 0}, {2027, 3, 28}, {3, 30, 0, 0}},
      {"Pacific/Chatham", "BEGIN:VEVENT\nDTSTART:20270405T120000\nDTEND:20270405T130000\nEND:VEVENT\n",
       {2027, 4, 5}, {12, 0, 0, 0}, {2027, 4, 5}, {13, 0, 0, 0}},
      {"America/Santiago",
       "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20270503\nDTEND;VALUE=DATE:20270506\nEND:VEVENT\n"
       "BEGIN:VEVENT\nDTSTART:20280101T000000Z\nEND:VEVENT\n",
       {2027, 5, 3}, CTimeOfDay(), {2027, 5, 5}, CTimeOfDay()},
  };
  SetServerTimeZone("UTC0");
  for (const Case& c : cases) {
    // Set before the text is read, because both the conversion of the instants and the meaning of
    // a floating time depend on the recipient's zone.
    SetSessionTimeZone(c.recipient);
    // VERSION:2.0 is what brings in the iCalendar rules. Under the vCalendar rules a time such as
    // 20270405T083000, without a 'Z', has one character too few and would be refused.
    std::string body = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//other//EN\nMETHOD:REQUEST\n" + c.body +
                       "END:VCALENDAR\n";
    std::string crlf;
    for (char ch : body) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const CVCalendarWriter record = Filled(crlf);
    // The time is added only if it is valid, so an all-day event that wrongly got a time would
    // differ from its expected text.
    const auto text = [](const CDate& date, const CTimeOfDay& time) {
      std::string out = std::to_string(date.year) + "-" + std::to_string(date.month) + "-" + std::to_string(date.day);
      if (time.IsValid()) out += " " + std::to_string(time.hour) + ":" + std::to_string(time.minute);
      return out;
    };
    EXPECT_EQ(text(record.start_date, record.start_time), text(c.start_date, c.start_time)) << c.recipient << "\n" << body;
    EXPECT_EQ(text(record.end_date, record.end_time), text(c.end_date, c.end_time)) << c.recipient << "\n" << body;
    EXPECT_EQ(record.private_flag, 0) << body;
  }
  SetSessionTimeZone("");
  SetServerTimeZone("");
}

// A Monday series of Sydney (09:00, 4 January to 29 March 2027) mailed
// from New York carries its zone and is offered in it to every recipient:
// its own first date, weekday, time and last date, the recipient's time of
// the first occurrence beside them (expected values from Python's
// zoneinfo). Without the zone line (a mail of an older office) it is
// offered on the recipient's days, so that saving it keeps every meeting
// on its day; a zone the system would not keep as written is no zone.
TEST_F(VCalendarMailTest, AMailedSeriesIsOfferedInItsOwnZone) {
  SetServerTimeZone("UTC0");
  SetSessionTimeZone("Australia/Sydney");
  CValueList keys;
  // The first and last dates and the times are the server's: 09:00 in Sydney on Monday 4 January
  // is eleven hours ahead of UTC, so 22:00 on Sunday the 3rd. The weekday 1 is Monday, the series'
  // own day and not that of the server date.
  MakeRepeatKey(CDate{2027, 1, 3}, CDate{2027, 3, 28}, Value("week"), 1, CTimeOfDay{22, 0, 0, 0},
                CTimeOfDay{23, 0, 0, 0}, keys);
  EventTexts texts;
  texts.event.SetText("Sydney Monday");
  const int32_t event = InsertCalendarEvent(false, keys, texts, 0, {ann_, bob_}, {}, 0, 0);
  SetSessionTimeZone("America/New_York");
  // 10 January is New York's date of an occurrence that Sydney has on Monday the 11th. The mailed
  // text must still begin with the series' first date.
  const int32_t draft =
      RunModuleCommand("Mail", "MakeVCalendar", {std::to_string(event), "da.2027.1.10"}).AsInt();
  ASSERT_GT(draft, 0);
  std::string path;
  ASSERT_TRUE(root_->GetFilePaths().BuildFilePath(
      {"Personal", std::to_string(ann_), std::to_string(draft)}, path, false));
  const std::string file = ScratchDir::ReadAll(path);
  const std::string zone_line = "X-ZQ-TZID:Australia/Sydney\r\n";
  const size_t at = file.find(zone_line);
  ASSERT_NE(at, std::string::npos) << file;
  // The zone line is expected after the line with the last date, which checks its place as well as
  // its presence.
  ASSERT_LT(file.find("X-ZQ-DTLOOP-END:"), at) << file;
  // The three variants are cut from the one written file, so they differ from it in the zone line
  // and in nothing else.
  std::string zoneless = file;
  zoneless.erase(at, zone_line.size());
  std::string posix_zone = file;
  // A POSIX text with rules that match Sydney's in these months must give the same dates and times
  // as the name, and must come back exactly as written.
  posix_zone.replace(at, zone_line.size(), "X-ZQ-TZID:AEST-10AEDT,M10.1.0,M4.1.0/3\r\n");
  std::string bad_zone = file;
  // The spelling names no zone of the system, so this text is expected to behave like the one
  // without a zone line.
  bad_zone.replace(at, zone_line.size(), "X-ZQ-TZID:Australia/Sidney\r\n");
  // Without a zone the first occurrence, 22:00 UTC on 3 January, is placed on the recipient's day:
  // Sunday the 3rd at 17:00 in New York, but Monday the 4th at 07:00 in Tokyo. Weekday and last
  // date move along with it, which is why the Tokyo row again ends on 29 March.
  struct Case {
    const char* recipient;
    const std::string* text;
    const char* zone;
    CDate first;
    int32_t hour;
    int32_t weekday;
    CDate last;
    CDateTime viewer;  // unset where the zone is not offered
  } cases[] = {
      {"UTC0", &file, "Australia/Sydney", {2027, 1, 4}, 9, 1, {2027, 3, 29}, {{2027, 1, 3}, {22, 0, 0, 0}}},
      {"America/New_York", &file, "Australia/Sydney", {2027, 1, 4}, 9, 1, {2027, 3, 29},
       {{2027, 1, 3}, {17, 0, 0, 0}}},
      {"Asia/Tokyo", &file, "Australia/Sydney", {2027, 1, 4}, 9, 1, {2027, 3, 29}, {{2027, 1, 4}, {7, 0, 0, 0}}},
      {"Europe/London", &posix_zone, "AEST-10AEDT,M10.1.0,M4.1.0/3", {2027, 1, 4}, 9, 1, {2027, 3, 29},
       {{2027, 1, 3}, {22, 0, 0, 0}}},
      {"UTC0", &zoneless, "", {2027, 1, 3}, 22, 0, {2027, 3, 28}, {}},
      {"Asia/Tokyo", &zoneless, "", {2027, 1, 4}, 7, 1, {2027, 3, 29}, {}},
      {"America/New_York", &zoneless, "", {2027, 1, 3}, 17, 0, {2027, 3, 28}, {}},
      {"America/New_York", &bad_zone, "", {2027, 1, 3}, 17, 0, {2027, 3, 28}, {}},
  };
  for (const Case& c : cases) {
    SetSessionTimeZone(c.recipient);
    const CVCalendarWriter record = Filled(*c.text);
    const std::string what = std::string(c.recipient) + " zone '" + c.zone + "'";
    EXPECT_EQ(record.zone, c.zone) << what;
    EXPECT_EQ(record.start_date.Compare(c.first), 0) << what << " " << record.start_date.day;
    EXPECT_EQ(record.start_time.hour, c.hour) << what;
    EXPECT_EQ(record.end_time.hour, (c.hour + 1) % 24) << what;
    EXPECT_EQ(record.repeat_day, c.weekday) << what;
    // The weekday of the pattern and that of the first date are checked against the same number.
    // If they disagreed, the saved series would not fall on its own start date.
    EXPECT_EQ(record.start_date.GetDayOfWeek(), c.weekday) << what;
    EXPECT_EQ(record.limit_date.Compare(c.last), 0) << what << " " << record.limit_date.day;
    // Where no zone is offered the expected value is an unset date-time, so these two lines also
    // check that no viewer's time is filled in for such a series.
    EXPECT_EQ(record.viewer_start.date.Compare(c.viewer.date), 0) << what;
    EXPECT_EQ(record.viewer_start.time.Compare(c.viewer.time), 0) << what;
  }
  SetSessionTimeZone("");
  SetServerTimeZone("");
}

// A Sydney Monday series (09:00-10:00, 1 March to 29 November 2027) mailed
// to recipients in New York, UTC and London and saved from the form as it
// is offered: the copy repeats in Sydney, and each recipient sees every
// occurrence at the instant the sender's series has, across the 2027
// changes of summer time of Sydney (4 April, 3 October) and of the
// recipient's zone (expected values from Python's zoneinfo).
TEST_F(VCalendarMailTest, AMailedSeriesIsSavedInItsOwnZone) {
  SetServerTimeZone("UTC0");
  SetSessionTimeZone("Australia/Sydney");
  CValueList keys;
  // Sydney's Monday 1 March at 09:00 is Sunday 28 February at 22:00 in the server zone, and the
  // last date is likewise one day earlier than Sydney's 29 November.
  MakeRepeatKey(CDate{2027, 2, 28}, CDate{2027, 11, 28}, Value("week"), 1, CTimeOfDay{22, 0, 0, 0},
                CTimeOfDay{23, 0, 0, 0}, keys);
  EventTexts texts;
  texts.event.SetText("Sydney Monday");
  const int32_t sent = InsertCalendarEvent(false, keys, texts, 0, {ann_}, {}, 0, 0);
  // The session is still in Sydney here, so 8 March is the Monday of the series' second
  // occurrence.
  const int32_t draft =
      RunModuleCommand("Mail", "MakeVCalendar", {std::to_string(sent), "da.2027.3.8"}).AsInt();
  ASSERT_GT(draft, 0);
  std::string path;
  ASSERT_TRUE(root_->GetFilePaths().BuildFilePath(
      {"Personal", std::to_string(ann_), std::to_string(draft)}, path, false));
  // The draft just made is wrapped as the calendar part of a received mail, so one mail serves all
  // the recipients below.
  const int32_t mail = NewElement(Source(ScratchDir::ReadAll(path)));

  // Both zones can move the hour. New York sees 17:00 on 7 March, 18:00 a week later with its own
  // summer time, and 19:00 on 4 April once Sydney has gone back. In London the occurrence of 5
  // April starts at 0:00 and so falls on the same date as in Sydney.
  struct Occurrence {
    CDate own;  // Sydney's Monday
    CDate day;  // the recipient's date of its start
    int32_t hour;
    int32_t minute;
  };
  struct Case {
    const char* recipient;
    std::vector<Occurrence> occurrences;
  } cases[] = {
      {"America/New_York",
       {{{2027, 3, 8}, {2027, 3, 7}, 17, 0},
        {{2027, 3, 15}, {2027, 3, 14}, 18, 0},
        {{2027, 4, 5}, {2027, 4, 4}, 19, 0},
        {{2027, 10, 4}, {2027, 10, 3}, 18, 0},
        {{2027, 11, 1}, {2027, 10, 31}, 18, 0},
        {{2027, 11, 8}, {2027, 11, 7}, 17, 0},
        {{2027, 11, 29}, {2027, 11, 28}, 17, 0}}},
      {"UTC",
       {{{2027, 3, 8}, {2027, 3, 7}, 22, 0},
        {{2027, 3, 29}, {2027, 3, 28}, 22, 0},
        {{2027, 4, 5}, {2027, 4, 4}, 23, 0},
        {{2027, 10, 4}, {2027, 10, 3}, 22, 0},
        {{2027, 11, 29}, {2027, 11, 28}, 22, 0}}},
      {"Europe/London",
       {{{2027, 3, 15}, {2027, 3, 14}, 22, 0},
        {{2027, 3, 29}, {2027, 3, 28}, 23, 0},
        {{2027, 4, 5}, {2027, 4, 5}, 0, 0},
        {{2027, 10, 4}, {2027, 10, 3}, 23, 0},
        {{2027, 11, 1}, {2027, 10, 31}, 22, 0},
        {{2027, 11, 29}, {2027, 11, 28}, 22, 0}}},
  };
  for (const Case& c : cases) {
    SetSessionTimeZone(c.recipient);
    // The loop adds its own form fields below, so the request is emptied for each recipient; what
    // one has posted must not reach the next.
    ClearRequest();
    ASSERT_EQ(RunModuleCommand("Mail", "OutputVCalendarValues", {std::to_string(mail), "1"}).AsInt(), 1);
    EXPECT_EQ(ParameterText("Zone"), "Australia/Sydney") << c.recipient;
    EXPECT_EQ(ParameterText("SetDate"), "da.2027.3.1") << c.recipient;
    EXPECT_EQ(ParameterText("SetTime"), "tm.9.0.0") << c.recipient;
    EXPECT_EQ(ParameterText("wday"), "1") << c.recipient;
    EXPECT_EQ(ParameterText("LimitDate"), "da.2027.11.29") << c.recipient;
    // The form as the mail page posts it to the entry: the series' first
    // date is the command's "Date", its pattern "Type" and "Week".
    CNameValueList& request = GetRequestParameters();
    // Parameter returns a reference into this same list. The calls that pass one on wrap it in a
    // CValue, so that the value is already copied when AddNamed changes the list.
    const auto set = [&](const char* name, const CValue& value) { request.AddNamed(name)->value = value; };
    set("Date", CValue(Parameter("SetDate")));
    set("Type", CValue(Parameter("RType")));
    set("Week", CValue(Parameter("WType")));
    set("WDay", CValue(Parameter("wday")));
    set("SH", CValue(1));
    set("UID", CValue(bob_));
    const int32_t saved = RunModuleCommand("Calendar", "Entry", {}).AsInt();
    ASSERT_GT(saved, 0) << c.recipient;
    for (const Occurrence& o : c.occurrences) {
      const std::string what = std::string(c.recipient) + " " + std::to_string(o.own.month) + "/" +
                               std::to_string(o.own.day);
      CValue key;
      key.SetDate(o.day);
      // The sent series is checked with the same expectations as the saved copy. If both fail, the
      // fault lies in the expected values or the calendar's reading, and if the copy alone fails,
      // in the way through mail and form.
      for (const int32_t id : {saved, sent}) {
        CScriptObject* view = GetSharedEvent(GetSharedCalendar(), key, id);
        ASSERT_NE(view, nullptr) << what;
        const CTimeOfDay start = CValue(view->GetProperty("SetTime")).AsTime();
        EXPECT_EQ(start.hour, o.hour) << what << (id == sent ? " (sent)" : " (saved)");
        EXPECT_EQ(start.minute, o.minute) << what;
        EXPECT_EQ(std::string(CValue(view->GetProperty("ZoneText")).AsText()), "Australia/Sydney") << what;
        // ZoneDate is Sydney's Monday whatever date the recipient asked for: in New York the key 7
        // March leads to the occurrence whose own date is 8 March.
        EXPECT_EQ(CValue(view->GetProperty("ZoneDate")).AsDate().Compare(o.own), 0) << what;
        EXPECT_EQ(CValue(view->GetProperty("ZoneLimitDate")).AsDate().Compare(CDate{2027, 11, 29}), 0) << what;
      }
    }
  }
  // A zone the system would not keep as written is refused, not guessed.
  SetSessionTimeZone("America/New_York");
  // The request still holds the form that was saved last, and its zone is the one field changed.
  // The error can therefore be put down to the zone.
  CNameValuePair* zone = GetRequestParameters().Find("Zone");
  ASSERT_NE(zone, nullptr);
  zone->value.SetText("Australia/Sidney");
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Calendar", "Entry", {}); }), 8193);
  SetSessionTimeZone("");
  SetServerTimeZone("");
}

TEST_F(VCalendarMailTest, CommandNamesInAnyCase) {
  // Taken by reference, because the checks below compare addresses: Find must return this very
  // entry of the table, not an equal one.
  for (const CMailCommands::Command& command : CMailCommands::kCommands) {
    std::string lower = command.name;
    for (char& c : lower) c = AsciiLower(c);
    EXPECT_EQ(CMailCommands::kCommands.Find(lower.c_str()), &command) << lower;
    EXPECT_EQ(CMailCommands::kCommands.Find(command.name), &command) << command.name;
    EXPECT_NE(command.handler, nullptr) << command.name;
  }
  // The module's name is found in any case as well; both spellings must lead to the same object.
  EXPECT_EQ(root_->GetCommands().GetObject("MAIL"), root_->GetCommands().GetObject("mail"));
  EXPECT_EQ(CMailCommands::kCommands.Find("VCalendar"), nullptr);
  // An unknown command raises no error: the lookup gives a null pointer and running it gives a
  // null value.
  EXPECT_EQ(RunModuleCommand("Mail", "VCalendar", {"1", "1"}).GetType(), CValue::kNull);
}

}  // namespace
