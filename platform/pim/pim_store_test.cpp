/*
 * Tests the PIM store through its Application object, against real files in a temporary directory.
 * The fixture makes a contacts and a calendar directory and opens an application on them. Typical
 * tests build an item, save it, call Reopen so that it is parsed from its file again, and compare;
 * others write vCard or iCalendar text by hand and check what is read from it and what a later
 * save keeps. Folders read their directory once, so files written by hand must be there before the
 * first read or be followed by Reopen.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/files/file.h"
#include "platform/pim/application.h"
#include "platform/pim/pim_error.h"

namespace platform::pim {
namespace {

namespace fs = std::filesystem;

// Times from other zones are read into the process's zone: the tests run
// in UTC, set before anything reads the zone.
const bool kInUtc = [] {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The result is there so that the initializer runs before main; tests that depend on the zone
  // assert it.
  return true;
}();

class PimStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pimstore.XXXXXX";
    // mkdtemp fills in the X characters in place, so the pattern must be a writable array and not
    // a literal.
    root_ = ::mkdtemp(pattern);
    contacts_ = root_ + "/contacts";
    calendar_ = root_ + "/calendar";
    // Both directories must exist before Open, as ItemDirectory throws on a missing one.
    fs::create_directory(contacts_);
    fs::create_directory(calendar_);
    Open();
  }
  void TearDown() override {
    // Lifts a cut that a test may have left set when it stopped early, so that it does not reach
    // the tests after it.
    SetWriteCut(-1);
    if (app_) app_->Quit();
    fs::remove_all(root_);
  }

  void Open() { app_ = Application::Create(contacts_, calendar_); }
  // Quits and starts again, so that everything is read from the files.
  void Reopen() {
    // Quit must come first: while an application is running, Create answers that same one and
    // nothing would be read again. Items held from before still answer EntryID, which is kept in
    // the object, so tests can look them up afterwards.
    app_->Quit();
    Open();
  }
  Items Folder(int type) {
    auto ns = app_->GetNamespace("MAPI");
    ns->Logon();
    return ns->GetDefaultFolder(type)->Items();
  }
  std::shared_ptr<ContactItem> NewContact() {
    return std::dynamic_pointer_cast<ContactItem>(app_->CreateItem(kContactItemType));
  }
  std::shared_ptr<AppointmentItem> NewAppointment(LocalTime start, int64_t minutes) {
    auto item = std::dynamic_pointer_cast<AppointmentItem>(app_->CreateItem(kAppointmentItemType));
    item->SetStart(start);
    item->SetDuration(minutes);
    return item;
  }
  // The item of the folder with the id, read again.
  template <typename T>
  std::shared_ptr<T> Find(int type, const std::string& id) {
    // Indexes start at 1. The result is null both when no item has the id and when the item is of
    // another type than T, since the cast then fails.
    Items items = Folder(type);
    for (int i = 1; i <= items.Count(); ++i)
      if (items.Item(i)->EntryID() == id) return std::dynamic_pointer_cast<T>(items.Item(i));
    return nullptr;
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    // Binary mode keeps the CR LF line ends as given, and ReadFile returns them unchanged, so
    // tests can search for exact lines.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    // Unlike ListItemFiles this includes dot files, which lets a test see the lock file and a
    // temporary file left behind. The iterator has no fixed order, hence the sort.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_, contacts_, calendar_;
  std::shared_ptr<Application> app_;
};

LocalTime T(int y, int mo, int d, int h = 0, int mi = 0) { return MakeLocalTime(y, mo, d, h, mi); }

// Follows one item through the setters: 9:00 for 60 minutes, moved to 11:00, ends at 12:00; an end
// of 11:45 makes it 45 minutes; 90 minutes from 11:00 end at 12:30. Turning on all-day moves the
// start to 0:00 and leaves the 90 minutes alone. An end before the start is refused.
TEST_F(PimStoreTest, StartEndDurationAndAllDayFollowThePimRules) {
  auto item = NewAppointment(T(2027, 3, 1, 9), 60);
  item->SetStart(T(2027, 3, 1, 11));  // keeps the duration
  EXPECT_EQ(item->End(), T(2027, 3, 1, 12));
  item->SetEnd(T(2027, 3, 1, 11, 45));  // changes it
  EXPECT_EQ(item->Duration(), 45);
  item->SetDuration(90);  // moves the end
  EXPECT_EQ(item->End(), T(2027, 3, 1, 12, 30));
  item->SetAllDayEvent(true);  // the start goes to midnight, the duration stays
  EXPECT_EQ(item->Start(), T(2027, 3, 1));
  EXPECT_EQ(item->Duration(), 90);
  EXPECT_THROW(item->SetEnd(T(2027, 2, 28)), PimError);
}

TEST_F(PimStoreTest, DefaultPatternAndRefusedSettings) {
  auto item = NewAppointment(T(2027, 3, 10, 14, 30), 30);  // a Wednesday
  EXPECT_FALSE(item->IsRecurring());
  // Asking for the pattern is what turns the item into a series; the defaults are taken from its
  // start.
  auto pattern = item->GetRecurrencePattern();
  EXPECT_TRUE(item->IsRecurring());
  EXPECT_EQ(pattern->RecurrenceType(), 1);
  EXPECT_EQ(pattern->Interval(), 1);
  // The mask has one bit a day from Sunday as 1, so Monday is 2, Wednesday 8 and Friday 32.
  EXPECT_EQ(pattern->DayOfWeekMask(), 8);
  EXPECT_EQ(pattern->PatternStartDate(), T(2027, 3, 10));
  EXPECT_TRUE(pattern->NoEndDate());
  // Times of day are seconds from midnight: 14:30 is 52200 and the end, 30 minutes later, 54000.
  EXPECT_EQ(pattern->StartTime(), 14 * 3600 + 30 * 60);
  EXPECT_EQ(pattern->EndTime(), 15 * 3600);
  for (int interval : {0, -1}) {
    // Caught by hand, because the error's code and source are checked as well as its type.
    try {
      pattern->SetInterval(interval);
      ADD_FAILURE() << "interval " << interval << " taken";
    } catch (const PimError& error) {
      EXPECT_EQ(error.hresult(), kInvalidArgument);
      EXPECT_EQ(error.source(), kErrorSource);
    }
  }
  // A refused value must leave the old one in place.
  EXPECT_EQ(pattern->Interval(), 1);
  EXPECT_THROW(pattern->SetRecurrenceType(4), PimError);
  EXPECT_THROW(pattern->SetDayOfWeekMask(0), PimError);
  // Start and End of a series are its first occurrence's.
  pattern->SetDayOfWeekMask(32);  // Fridays
  // Friday 12 March is the first Friday on or after the old start of Wednesday 10 March, so start
  // and end move there and keep their times of day.
  EXPECT_EQ(item->Start(), T(2027, 3, 12, 14, 30));
  EXPECT_EQ(item->End(), T(2027, 3, 12, 15));
}

// One series with a start that belongs to it and one that does not. A zero in mask, day_of_month,
// month or instance means that the test leaves that setting alone.
struct OccurrenceCase {
  const char* name;
  int type, interval, mask, day_of_month, month, instance;
  LocalTime start;
  LocalTime hit, miss;
};

TEST_F(PimStoreTest, GetOccurrenceHitsAndMissesForEachType) {
  // Each miss lies close to a real start. Every third day from 1 January gives the 4th and 7th,
  // not the 8th. A series on the 31st skips February instead of moving to the 28th. February 2027
  // begins on a Monday, so its second Tuesday is the 9th. Instance 5 means the last one: November
  // 2027 has four Fridays, and the 26th is taken. Mask 127 counts all days, so its last one is the
  // month's last day.
  const OccurrenceCase cases[] = {
      {"daily every 3rd", 0, 3, 0, 0, 0, 0, T(2027, 1, 1, 8), T(2027, 1, 7, 8), T(2027, 1, 8, 8)},
      {"weekly Mon+Wed", 1, 1, 2 | 8, 0, 0, 0, T(2027, 1, 4, 8), T(2027, 1, 13, 8), T(2027, 1, 12, 8)},
      {"weekly every 2nd", 1, 2, 2, 0, 0, 0, T(2027, 1, 4, 8), T(2027, 1, 18, 8), T(2027, 1, 11, 8)},
      {"monthly on the 31st", 2, 1, 0, 31, 0, 0, T(2027, 1, 31, 8), T(2027, 3, 31, 8), T(2027, 2, 28, 8)},
      {"2nd Tuesday", 3, 1, 4, 0, 0, 2, T(2027, 1, 1, 8), T(2027, 2, 9, 8), T(2027, 2, 2, 8)},
      {"last day", 3, 1, 127, 0, 0, 5, T(2027, 1, 1, 8), T(2027, 2, 28, 8), T(2027, 2, 27, 8)},
      {"every other month", 2, 2, 0, 15, 0, 0, T(2027, 1, 15, 8), T(2027, 3, 15, 8), T(2027, 2, 15, 8)},
      {"yearly 29 Feb", 5, 1, 0, 29, 2, 0, T(2024, 2, 29, 8), T(2028, 2, 29, 8), T(2027, 3, 1, 8)},
      {"last Friday of November", 6, 1, 32, 0, 11, 5, T(2027, 1, 1, 8), T(2027, 11, 26, 8), T(2027, 11, 19, 8)},
  };
  for (const OccurrenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = NewAppointment(c.start, 60);
    auto pattern = item->GetRecurrencePattern();
    pattern->SetRecurrenceType(c.type);
    if (c.interval != 1) pattern->SetInterval(c.interval);
    // Zeros are not passed on, as the setter refuses an empty mask.
    if (c.mask) pattern->SetDayOfWeekMask(c.mask);
    if (c.day_of_month) pattern->SetDayOfMonth(c.day_of_month);
    if (c.month) pattern->SetMonthOfYear(c.month);
    if (c.instance) pattern->SetInstance(c.instance);
    auto occurrence = pattern->GetOccurrence(c.hit);
    EXPECT_EQ(occurrence->Start(), c.hit);
    // Local times count in seconds, so 3600 is the 60 minutes of the item; the 60 added below asks
    // for 8:01.
    EXPECT_EQ(occurrence->End(), c.hit + 3600);
    EXPECT_THROW(pattern->GetOccurrence(c.miss), PimError);
    EXPECT_THROW(pattern->GetOccurrence(c.hit + 60), PimError);  // not at the start time
    // The same series after a round trip through its file.
    item->Save();
    // Runs for each case, so the pattern is checked both as it was set and as it was parsed from
    // the file.
    Reopen();
    auto read = Find<AppointmentItem>(kCalendarFolder, item->EntryID());
    ASSERT_TRUE(read);
    auto read_pattern = read->GetRecurrencePattern();
    EXPECT_EQ(read_pattern->RecurrenceType(), c.type);
    EXPECT_EQ(read_pattern->GetOccurrence(c.hit)->Start(), c.hit);
    EXPECT_THROW(read_pattern->GetOccurrence(c.miss), PimError);
  }
}

// The series has the Mondays 4, 11, 18 and 25 January. The 11th is deleted, the 18th moved to
// 10:00 and renamed, and the 25th saved without a change, which leaves two exceptions.
TEST_F(PimStoreTest, OccurrencesBecomeDeletedAndModifiedExceptions) {
  auto item = NewAppointment(T(2027, 1, 4, 9), 30);
  item->SetSubject("Standup");
  auto pattern = item->GetRecurrencePattern();
  pattern->SetPatternEndDate(T(2027, 1, 25));
  item->Save();
  pattern->GetOccurrence(T(2027, 1, 11, 9))->Delete();
  auto moved = pattern->GetOccurrence(T(2027, 1, 18, 9));
  moved->SetStart(T(2027, 1, 18, 10));
  moved->SetSubject("Standup, later");
  moved->Save();
  pattern->GetOccurrence(T(2027, 1, 25, 9))->Save();  // unchanged: no exception
  EXPECT_THROW(pattern->GetOccurrence(T(2027, 1, 11, 9)), PimError);

  Reopen();
  auto read = Find<AppointmentItem>(kCalendarFolder, item->EntryID());
  Exceptions exceptions = read->GetRecurrencePattern()->GetExceptions();
  ASSERT_EQ(exceptions.Count(), 2);
  // The deleted 11 January comes before the changed 18 January. A deleted exception still has its
  // original date but no appointment to hand out.
  EXPECT_TRUE(exceptions.Item(1)->Deleted());
  EXPECT_EQ(exceptions.Item(1)->OriginalDate(), T(2027, 1, 11, 9));
  EXPECT_THROW(exceptions.Item(1)->AppointmentItem(), PimError);
  auto modified = exceptions.Item(2);
  EXPECT_FALSE(modified->Deleted());
  EXPECT_EQ(modified->AppointmentItem()->Start(), T(2027, 1, 18, 10));
  EXPECT_EQ(modified->AppointmentItem()->Subject(), "Standup, later");
  // Found by its original start, it is the modified one.
  EXPECT_EQ(read->GetRecurrencePattern()->GetOccurrence(T(2027, 1, 18, 9))->Start(), T(2027, 1, 18, 10));
  // Deleting the modified occurrence makes it a deleted exception.
  modified->AppointmentItem()->Delete();
  Reopen();
  read = Find<AppointmentItem>(kCalendarFolder, item->EntryID());
  exceptions = read->GetRecurrencePattern()->GetExceptions();
  // The count stays at 2: the exception of the 18th changes its kind and is not joined by a second
  // one.
  ASSERT_EQ(exceptions.Count(), 2);
  EXPECT_TRUE(exceptions.Item(2)->Deleted());
  // In iCalendar, RECURRENCE-ID marks an event that replaces one occurrence. The one changed
  // occurrence is deleted now, so none may be left in the file.
  EXPECT_EQ(ReadFile(calendar_ + "/" + read->FileName()).find("RECURRENCE-ID"), std::string::npos);
}

// Uses a single Items object throughout, so each check shows that the list follows the folder
// without being fetched again.
TEST_F(PimStoreTest, ItemListsAreLive) {
  for (const char* name : {"b.vcf", "a.vcf", "c.vcf"})
    WriteFile(contacts_ + "/" + name, std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:") + name +
                                          "\r\nN:" + name + ";;;;\r\nEND:VCARD\r\n");
  Items items = Folder(kContactsFolder);
  ASSERT_EQ(items.Count(), 3);
  // The files were written as b, a, c but are listed in byte order of their names. Their UIDs
  // equal the file names, which makes the order visible.
  EXPECT_EQ(items.Item(1)->EntryID(), "a.vcf");
  EXPECT_EQ(items.Item(3)->EntryID(), "c.vcf");
  auto added = NewContact();
  EXPECT_EQ(items.Count(), 3);  // not in the folder before its save
  added->Save();
  ASSERT_EQ(items.Count(), 4);
  // A new item goes to the end whatever its random file name would sort to; only a later load puts
  // it in name order.
  EXPECT_EQ(items.Item(4)->EntryID(), added->EntryID());
  EXPECT_EQ(items.Item(4).get(), added.get());
  items.Item(1)->Delete();
  ASSERT_EQ(items.Count(), 3);
  // With a.vcf gone the others move down: b is 1, c is 2 and the added contact 3, so index 4 is
  // out of range. Index 0 is refused because counting starts at 1.
  EXPECT_EQ(items.Item(1)->EntryID(), "b.vcf");
  EXPECT_EQ(items.Item(3)->EntryID(), added->EntryID());
  EXPECT_FALSE(fs::exists(contacts_ + "/a.vcf"));
  EXPECT_THROW(items.Item(4), PimError);
  EXPECT_THROW(items.Item(0), PimError);
}

TEST_F(PimStoreTest, UserPropertiesAddAnswersAnExistingNameCaseSensitively) {
  auto contact = NewContact();
  UserProperties properties = contact->GetUserProperties();
  auto id = properties.Add("VelkarRecordID", kNumberProperty);
  id->SetValue(17.0);
  // Asks for text on purpose: the answer must be the number property from above, with its value
  // 17.
  auto again = properties.Add("VelkarRecordID", kTextProperty);  // the existing one, its type kept
  EXPECT_EQ(again->Type(), kNumberProperty);
  EXPECT_EQ(again->ValueNumber(), 17);
  EXPECT_EQ(properties.Count(), 1);
  // Differs in case alone, so it is a second property, and being text it takes a value that is no
  // number.
  properties.Add("velkarrecordid", kTextProperty)->SetValue("other");
  EXPECT_EQ(properties.Count(), 2);
  EXPECT_THROW(id->SetValue("seventeen"), PimError);
  EXPECT_THROW(properties.Add("Date", 5), PimError);
  contact->Save();
  Reopen();
  UserProperties read = Find<ContactItem>(kContactsFolder, contact->EntryID())->GetUserProperties();
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Item(1)->Name(), "VelkarRecordID");
  EXPECT_EQ(read.Item(1)->Type(), kNumberProperty);
  EXPECT_EQ(read.Item(1)->ValueNumber(), 17);
  EXPECT_EQ(read.Item(2)->ValueText(), "other");
}

TEST_F(PimStoreTest, EveryContactFieldComesBackFromItsFile) {
  auto contact = NewContact();
  for (size_t i = 0; i < kContactPropertyCount; ++i) {
    // Holds the characters that separate or escape parts of a vCard value, so a missed escape
    // would cut or shift a field.
    std::string value = std::string("v") + std::to_string(i) + " ; , \\ :";
    // The last field gets a line break and three-byte characters. Escaped, it takes 9 + 2 + 60 +
    // 24 = 95 octets, more than the 75 of one line, so it has to be folded.
    if (i == kContactPropertyCount - 1) value = "第一行\n" + std::string(60, 'x') + "日本語のテキスト";
    // Categories are a list: the comma separates its entries, and is written unescaped and without
    // the blank, in the given order.
    if (std::string(kContactPropertyNames[i]) == "Categories") value = "Beta, Alpha";
    contact->Set(kContactPropertyNames[i], value);
  }
  // The name goes into a parameter value, so it tests quoting for ";" and ":" and caret encoding
  // for the quotes, while the value tests an escaped line break.
  contact->GetUserProperties().Add("a;b:\"c\"", kTextProperty)->SetValue("x\ny");
  contact->Save();
  const std::string text = ReadFile(contacts_ + "/" + contact->EntryID() + ".vcf");
  EXPECT_NE(text.find("CATEGORIES:Beta,Alpha\r\n"), std::string::npos);
  // The X-FENWARP-FIELD parameter names the field a line belongs to; the types work and voice
  // alone would not tell a second business number from the first.
  EXPECT_NE(text.find("TEL;TYPE=work,voice;X-FENWARP-FIELD=Business2TelephoneNumber:"), std::string::npos);
  EXPECT_NE(text.find("EMAIL;X-FENWARP-FIELD=Email3Address:"), std::string::npos);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 76u) << line;  // 75 octets and the CR
    // A continuation line is a blank and then text. A UTF-8 byte of the form 10xxxxxx right after
    // the blank would mean that the fold split a character. The inner choice of index keeps a
    // one-byte line within bounds.
    EXPECT_FALSE(!line.empty() && (static_cast<unsigned char>(line[line.size() > 1 ? 1 : 0]) & 0xC0) == 0x80 &&
                 line[0] == ' ')
        << "a fold inside a character: " << line;
  }
  Reopen();
  auto read = Find<ContactItem>(kContactsFolder, contact->EntryID());
  ASSERT_TRUE(read);
  for (const char* name : kContactPropertyNames) EXPECT_EQ(read->Get(name), contact->Get(name)) << name;
  EXPECT_EQ(read->GetUserProperties().Item(1)->Name(), "a;b:\"c\"");
  EXPECT_EQ(read->GetUserProperties().Item(1)->ValueText(), "x\ny");
  EXPECT_THROW(read->Get("Nickname"), PimError);
}

// These lines carry no field mark, so they are placed by type and order. The work numbers 111 and
// 222 fill the two business fields; 333 finds none free and has to survive as a line. The "tel:"
// prefix is taken off the mobile number.
TEST_F(PimStoreTest, UnmarkedLinesFillFreeFieldsAndUnknownOnesAreKept) {
  WriteFile(contacts_ + "/other-tool.vcf",
            "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:1\r\nFN:Ann Lee\r\nN:Lee;Ann;Q;Dr.;\r\n"
            "TEL;TYPE=work;PREF=1:111\r\nTEL;TYPE=\"work,voice\":222\r\nTEL;TYPE=work:333\r\n"
            "TEL;VALUE=uri;TYPE=cell:tel:+444\r\nEMAIL;TYPE=home:a@x\r\nEMAIL:b@x\r\n"
            "ADR;TYPE=home:PO 1;;1 Main St;Town;ST;12345;Land\r\nPHOTO;VALUE=uri:http://x/p.jpg\r\n"
            "X-FOO;X-BAR=1:keep me\r\nCATEGORIES:one,two\r\nEND:VCARD\r\n");
  auto contact = Find<ContactItem>(kContactsFolder, "urn:uuid:1");
  ASSERT_TRUE(contact);
  EXPECT_EQ(contact->Get("BusinessTelephoneNumber"), "111");
  EXPECT_EQ(contact->Get("Business2TelephoneNumber"), "222");
  EXPECT_EQ(contact->Get("MobileTelephoneNumber"), "+444");
  EXPECT_EQ(contact->Get("Email1Address"), "a@x");
  EXPECT_EQ(contact->Get("Email2Address"), "b@x");
  EXPECT_EQ(contact->Get("HomeAddressStreet"), "1 Main St");
  EXPECT_EQ(contact->Get("HomeAddressCountry"), "Land");
  EXPECT_EQ(contact->Get("Categories"), "one, two");
  // Changes one part of the address, so its line must be written anew with the other parts and
  // TYPE=home still there.
  contact->Set("HomeAddressCity", "City");
  contact->Save();
  const std::string text = ReadFile(contacts_ + "/other-tool.vcf");
  for (const char* kept : {"TEL;TYPE=work:333\r\n", "PHOTO;VALUE=uri:http://x/p.jpg\r\n", "X-FOO;X-BAR=1:keep me\r\n",
                           "N:Lee;Ann;Q;Dr.;\r\n", "ADR;PO 1;;1 Main St;City;ST;12345;Land", "PREF=1",
                           "EMAIL;TYPE=home:a@x\r\n"}) {
    // The list's ADR text lacks the TYPE parameter and does not occur in the file as it stands, so
    // the full line is looked for instead.
    if (std::string(kept).rfind("ADR", 0) == 0) {
      EXPECT_NE(text.find("ADR;TYPE=home:PO 1;;1 Main St;City;ST;12345;Land\r\n"), std::string::npos) << text;
      continue;
    }
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  }
  EXPECT_NE(text.find("REV:"), std::string::npos);
}

// Repeats the round trip for each of the four sensitivity values, with a body that holds a line
// break, ";", "," and a backslash at its very end, where a wrong unescape would lose it.
TEST_F(PimStoreTest, AppointmentFieldsComeBackFromTheFile) {
  for (int sensitivity = 0; sensitivity <= 3; ++sensitivity) {
    auto item = NewAppointment(T(2027, 5, 1, 13, 15), 75);
    item->SetSubject("Meeting: plan");
    item->SetBody("one\ntwo; three, four\\");
    item->SetLocation("Room 4");
    item->SetSensitivity(sensitivity);
    item->GetUserProperties().Add("VelkarEventType", kNumberProperty)->SetValue(1.0);
    item->Save();
    Reopen();
    auto read = Find<AppointmentItem>(kCalendarFolder, item->EntryID());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Subject(), "Meeting: plan");
    EXPECT_EQ(read->Body(), "one\ntwo; three, four\\");
    EXPECT_EQ(read->Location(), "Room 4");
    EXPECT_EQ(read->Sensitivity(), sensitivity);
    EXPECT_EQ(read->Start(), T(2027, 5, 1, 13, 15));
    EXPECT_EQ(read->Duration(), 75);
    // The double 1.0 is kept in its shortest form, so it reads back as "1" and not "1.0".
    EXPECT_EQ(read->GetUserProperties().Find("VelkarEventType")->ValueText(), "1");
  }
  // All day: dates, the end exclusive.
  auto all_day = NewAppointment(T(2027, 5, 1), 0);
  // The end date is not part of the event: 1 to 4 May covers three days, 3 * 1440 = 4320 minutes,
  // and DTEND is written as the 4th.
  all_day->SetEnd(T(2027, 5, 4));
  all_day->SetAllDayEvent(true);
  all_day->Save();
  const std::string text = ReadFile(calendar_ + "/" + all_day->FileName());
  EXPECT_NE(text.find("DTSTART;VALUE=DATE:20270501\r\nDTEND;VALUE=DATE:20270504\r\n"), std::string::npos);
  Reopen();
  auto read = Find<AppointmentItem>(kCalendarFolder, all_day->EntryID());
  EXPECT_TRUE(read->AllDayEvent());
  EXPECT_EQ(read->End(), T(2027, 5, 4));
  EXPECT_EQ(read->Duration(), 3 * 1440);
}

TEST_F(PimStoreTest, ForeignCalendarFilesReadAndKeepWhatTheModelDoesNotHold) {
  // rule.ics gives its times in UTC, and they equal the expected local times only when the process
  // runs in that zone.
  ASSERT_TRUE(kInUtc);
  // The event sits between a time zone and a to-do and carries an attendee, an alarm and an X-
  // line, which must still be there after the item is saved.
  WriteFile(calendar_ + "/khal.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\n"
            "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:k1\r\nSUMMARY:Zoned\r\n"
            "DTSTART;TZID=Asia/Tokyo:20270209T140000\r\nDURATION:PT90M\r\n"
            "RRULE:FREQ=MONTHLY;BYDAY=2TU;COUNT=3\r\nATTENDEE;CN=Bo:mailto:bo@x\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nX-OTHER;P=1:v\r\nEND:VEVENT\r\n"
            "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Todo\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  WriteFile(calendar_ + "/rule.ics",
            "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:r1\r\nDTSTART:20270101T100000Z\r\nDTEND:20270101T110000Z\r\n"
            "RRULE:FREQ=DAILY;BYHOUR=10,12\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  WriteFile(calendar_ + "/todo.ics", "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t2\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  auto zoned = Find<AppointmentItem>(kCalendarFolder, "k1");
  ASSERT_TRUE(zoned);
  EXPECT_EQ(zoned->TimeZoneName(), "Asia/Tokyo");
  EXPECT_EQ(zoned->Start(), T(2027, 2, 9, 14));  // kept in its zone
  EXPECT_EQ(zoned->Duration(), 90);
  auto pattern = zoned->GetRecurrencePattern();
  EXPECT_EQ(pattern->RecurrenceType(), 3);
  EXPECT_EQ(pattern->Instance(), 2);
  // The second Tuesdays from 9 February are 9 February, 9 March and 13 April, so a count of three
  // ends on 13 April.
  EXPECT_EQ(pattern->PatternEndDate(), T(2027, 4, 13));  // COUNT=3
  auto rule = Find<AppointmentItem>(kCalendarFolder, "r1");
  EXPECT_EQ(rule->Start(), T(2027, 1, 1, 10));
  // A rule with BYHOUR does not fit the pattern types. It is marked as unsupported and
  // GetOccurrence throws, even for 2 January at 10:00, which the rule itself contains.
  EXPECT_EQ(rule->GetRecurrencePattern()->RecurrenceType(), kUnsupportedRule);
  EXPECT_THROW(rule->GetRecurrencePattern()->GetOccurrence(T(2027, 1, 2, 10)), PimError);
  EXPECT_EQ(Folder(kCalendarFolder).Item(3)->Kind(), ItemKind::kOther);  // todo.ics
  zoned->SetSubject("Zoned, renamed");
  zoned->Save();
  rule->SetBody("kept rule");
  rule->Save();
  const std::string text = ReadFile(calendar_ + "/khal.ics");
  for (const char* kept : {"PRODID:-//x//y//EN", "BEGIN:VTIMEZONE", "ATTENDEE;CN=Bo:mailto:bo@x",
                           "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM", "X-OTHER;P=1:v",
                           "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Todo\r\nEND:VTODO", "LAST-MODIFIED:", "DTSTAMP:"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
  // The rule's line must come back unchanged, although the save was for a new body.
  EXPECT_NE(ReadFile(calendar_ + "/rule.ics").find("RRULE:FREQ=DAILY;BYHOUR=10,12\r\n"), std::string::npos);
}

TEST_F(PimStoreTest, AnInterruptedSaveLeavesTheOldFileWhole) {
  auto contact = NewContact();
  contact->Set("LastName", "Before");
  contact->Save();
  const std::string path = contacts_ + "/" + contact->FileName();
  const std::string before = ReadFile(path);
  // Write hands the text over in pages, so a long body gives it several writes to be interrupted
  // between.
  contact->Set("Body", std::string(20000, 'a'));  // pages of the file written one by one
  for (int writes : {0, 2}) {
    SetWriteCut(writes);
    try {
      contact->Save();
      ADD_FAILURE() << "the save went through";
    } catch (const PimError& error) {
      // ItemDirectory::Write turns the file's error into a PimError with kFail after dropping the
      // temporary file.
      EXPECT_EQ(error.hresult(), kFail);
    }
    SetWriteCut(-1);
    EXPECT_TRUE(ReadFile(path) == before);
    // The names include dot files, so a leftover temporary file, a dot before the item's name and
    // ".tmp" after it, would show here.
    EXPECT_EQ(Names(contacts_), (std::vector<std::string>{".pimstore.lock", contact->FileName()}));
  }
}

TEST_F(PimStoreTest, UnreadableFilesAndForeignUidsStayInTheirOwnFiles) {
  WriteFile(contacts_ + "/broken.vcf", "this is no card\n");
  // A UID with a path in it is kept as the entry id, but a stored item is saved under the file
  // name it was read from. Joined to the directory, "../x" would give x.vcf in root_, which is
  // checked below.
  WriteFile(contacts_ + "/evil.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:../x\r\nN:E;;;;\r\nEND:VCARD\r\n");
  WriteFile(contacts_ + "/list.vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:l1\r\nFN:Team\r\nX-ADDRESSBOOKSERVER-KIND:group\r\nEND:VCARD\r\n");
  WriteFile(contacts_ + "/nouid.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:N;;;;\r\nEND:VCARD\r\n");
  Items items = Folder(kContactsFolder);
  // Files that are no contact count too: the order is broken, evil, list, nouid.
  ASSERT_EQ(items.Count(), 4);
  auto broken = items.Item(1);
  EXPECT_EQ(broken->Kind(), ItemKind::kOther);
  EXPECT_FALSE(std::dynamic_pointer_cast<ContactItem>(broken));
  EXPECT_THROW(broken->Save(), PimError);
  EXPECT_THROW(broken->Delete(), PimError);
  auto evil = std::dynamic_pointer_cast<ContactItem>(items.Item(2));
  ASSERT_TRUE(evil);
  EXPECT_EQ(evil->EntryID(), "../x");
  evil->Set("FirstName", "Eve");
  evil->Save();
  EXPECT_NE(ReadFile(contacts_ + "/evil.vcf").find("N:E;Eve;;;"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_ + "/x.vcf"));
  auto list = items.Item(3);
  EXPECT_EQ(list->Kind(), ItemKind::kDistList);
  EXPECT_FALSE(std::dynamic_pointer_cast<ContactItem>(list));
  EXPECT_EQ(std::dynamic_pointer_cast<DistListItem>(list)->DLName(), "Team");
  auto nouid = items.Item(4);
  const std::string id = nouid->EntryID();
  // The id was made when the file was read, 32 hex digits from NewUid, and the save below writes
  // it into the same file.
  EXPECT_EQ(id.size(), 32u);
  nouid->Save();
  EXPECT_NE(ReadFile(contacts_ + "/nouid.vcf").find("UID:" + id), std::string::npos);
  // Both refused calls must leave the file byte for byte as it was.
  EXPECT_EQ(ReadFile(contacts_ + "/broken.vcf"), "this is no card\n");
}

TEST_F(PimStoreTest, LastModificationTimeIsTheFileTime) {
  auto contact = NewContact();
  contact->Save();
  const std::string path = contacts_ + "/" + contact->FileName();
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Write sets the file's time in whole seconds. The nanoseconds must be zero, or the time could
  // not match the stamp in the text.
  EXPECT_EQ(info.st_mtim.tv_nsec, 0);
  EXPECT_EQ(contact->LastModificationTime(), LocalFromUtc(info.st_mtime));
  const std::string text = ReadFile(path);
  // Save uses one clock reading for REV and for the file's time, so the two must be the same
  // second.
  EXPECT_NE(text.find("REV:" + FormatUtcStamp(info.st_mtime)), std::string::npos);
  struct utimbuf later = {info.st_mtime + 3600, info.st_mtime + 3600};
  ::utime(path.c_str(), &later);  // another tool's edit
  // The time is asked of the file at each call, so the change shows without a reopen.
  EXPECT_EQ(contact->LastModificationTime(), LocalFromUtc(info.st_mtime + 3600));
}

TEST_F(PimStoreTest, OneApplicationPerProcessAndDirectory) {
  // A second Create for the same directories answers the running application.
  EXPECT_EQ(Application::Create(contacts_, calendar_).get(), app_.get());
  EXPECT_THROW(Application::Create(contacts_ + "x", calendar_), PimError);
  // There is no active window until a folder has been displayed.
  EXPECT_EQ(app_->ActiveWindow(), nullptr);
  auto folder = app_->GetNamespace("MAPI")->GetDefaultFolder(kContactsFolder);
  folder->Display();
  auto explorer = std::dynamic_pointer_cast<Explorer>(app_->ActiveWindow());
  ASSERT_TRUE(explorer);
  explorer->SetWindowState(1);
  EXPECT_EQ(app_->ActiveWindow()->WindowState(), 1);
  // The default folders are 9 and 10; other numbers, name spaces and item types are refused.
  EXPECT_THROW(app_->GetNamespace("MAPI")->GetDefaultFolder(6), PimError);
  EXPECT_THROW(app_->GetNamespace("OTHER"), PimError);
  EXPECT_THROW(app_->CreateItem(3), PimError);
  // Another process has to try for the lock, since in this one Create would hand back the running
  // application. For the same reason the child constructs an Application directly. Its exit code
  // says how that went: 0 for success, 3 for access denied, 4 for another error. It leaves by
  // _exit, so it does not go on into TearDown and remove the parent's files.
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      Application app(contacts_, calendar_);
      ::_exit(0);
    } catch (const PimError& error) {
      ::_exit(error.hresult() == kAccessDenied ? 3 : 4);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  app_->Quit();
  // The folder object outlives the application, but must fail instead of answering from what it
  // had read.
  EXPECT_THROW(folder->Items(), PimError);
  app_ = nullptr;
  Open();  // a new one after Quit
  EXPECT_EQ(Folder(kContactsFolder).Count(), 0);
}

TEST_F(PimStoreTest, TimesAreWrittenAndReadWithTheirZones) {
  ASSERT_TRUE(kInUtc);
  // A Monday series of Sydney keeps its hour there: TZID with the zone's
  // VTIMEZONE, UNTIL the last start in UTC, read back in its zone.
  auto series = std::dynamic_pointer_cast<AppointmentItem>(app_->CreateItem(kAppointmentItemType));
  series->SetTimeZoneName("Australia/Sydney");
  series->SetStart(T(2027, 3, 1, 9));
  series->SetDuration(60);
  auto pattern = series->GetRecurrencePattern();
  pattern->SetDayOfWeekMask(2);
  // The last start, 26 April at 9:00, comes after Sydney's summer time has ended on 4 April. At
  // UTC+10 that is 25 April 23:00 UTC, the UNTIL expected below; the summer offset of 11 hours
  // would give 22:00.
  pattern->SetPatternEndDate(T(2027, 4, 26));
  series->Save();
  auto local = NewAppointment(T(2027, 4, 5, 8, 30), 75);
  local->Save();
  // Three days from 3 May end on the 6th, which the file names as the first day after the event.
  auto holiday = NewAppointment(T(2027, 5, 3), 3 * 1440);
  holiday->SetAllDayEvent(true);
  holiday->SetDuration(3 * 1440);
  holiday->Save();
  const std::string series_text = ReadFile(calendar_ + "/" + series->FileName());
  for (const char* line : {"DTSTART;TZID=Australia/Sydney:20270301T090000\r\n", "BEGIN:VTIMEZONE\r\nTZID:Australia/Sydney\r\n",
                           "DTEND;TZID=Australia/Sydney:20270301T100000\r\n", ";UNTIL=20270425T230000Z"})
    EXPECT_NE(series_text.find(line), std::string::npos) << line << "\n" << series_text;
  // The local zone here is UTC, which needs no VTIMEZONE; dates stay dates.
  EXPECT_NE(ReadFile(calendar_ + "/" + local->FileName()).find("DTSTART:20270405T083000Z\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(calendar_ + "/" + holiday->FileName()).find("DTSTART;VALUE=DATE:20270503\r\nDTEND;VALUE=DATE:20270506\r\n"),
            std::string::npos);
  Reopen();
  auto read = Find<AppointmentItem>(kCalendarFolder, series->EntryID());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->TimeZoneName(), "Australia/Sydney");
  EXPECT_EQ(read->Start(), T(2027, 3, 1, 9));
  EXPECT_EQ(read->GetRecurrencePattern()->PatternEndDate(), T(2027, 4, 26));
  // A time on 1 January 1970 equals its seconds from midnight, here 32400, which is how StartTime
  // counts.
  EXPECT_EQ(read->GetRecurrencePattern()->StartTime(), T(1970, 1, 1, 9));

  // What other programs write: the zone of a named TZID, other times into it.
  const std::string windows_zone =
      "BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\n"
      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
      "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
  // One event as another program might write it, and what must be read. In the first case the end
  // of 0:00 UTC is 9:00 in Tokyo, the zone of the start; in the second, 14:00 in London's summer
  // time is 13:00 UTC. A time without a zone, or with one that cannot be found, is read as local
  // and leaves the zone name empty.
  struct Case {
    std::string lines;
    const char* zone;
    LocalTime start, end;
    bool all_day;
    std::string before = "";  // components before the event
  } cases[] = {
      {"DTSTART;TZID=Asia/Tokyo:20270405T083000\r\nDTEND:20270405T000000Z\r\n", "Asia/Tokyo",
       T(2027, 4, 5, 8, 30), T(2027, 4, 5, 9), false},
      {"DTSTART:20270405T120000Z\r\nDTEND;TZID=Europe/London:20270405T140000\r\n", "", T(2027, 4, 5, 12),
       T(2027, 4, 5, 13), false},
      {"DTSTART:20270405T120000\r\nDURATION:PT1H\r\n", "", T(2027, 4, 5, 12), T(2027, 4, 5, 13), false},
      {"DTSTART;TZID=Nowhere/Else:20270405T120000\r\nDURATION:PT1H\r\n", "", T(2027, 4, 5, 12), T(2027, 4, 5, 13),
       false},
      {"DTSTART;VALUE=DATE:20270503\r\nDTEND;VALUE=DATE:20270506\r\n", "", T(2027, 5, 3), T(2027, 5, 6), true},
      // A TZID that ends in a name, and a Windows zone read by its VTIMEZONE
      // (08:30 of Berlin's summer time is 06:30 UTC).
      {"DTSTART;TZID=/mozilla.org/20050126_1/Europe/Berlin:20270405T083000\r\nDURATION:PT1H\r\n", "Europe/Berlin",
       T(2027, 4, 5, 8, 30), T(2027, 4, 5, 9, 30), false},
      {"DTSTART;TZID=W. Europe Standard Time:20270405T083000\r\nDTEND;TZID=W. Europe Standard Time:20270405T093000\r\n",
       "", T(2027, 4, 5, 6, 30), T(2027, 4, 5, 7, 30), false, windows_zone},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string uid = "z" + std::to_string(++n);
    WriteFile(calendar_ + "/" + uid + ".ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + c.before + "BEGIN:VEVENT\r\nUID:" +
                                                  uid + "\r\n" + c.lines + "END:VEVENT\r\nEND:VCALENDAR\r\n");
  }
  // The calendar was already read in this application, so the files just written show only after a
  // reopen.
  Reopen();
  // Counting starts over, so each case meets the file that was written for it, from z1 on.
  n = 0;
  for (const Case& c : cases) {
    auto item = Find<AppointmentItem>(kCalendarFolder, "z" + std::to_string(++n));
    ASSERT_TRUE(item) << c.lines;
    EXPECT_EQ(item->TimeZoneName(), c.zone) << c.lines;
    EXPECT_EQ(item->Start(), c.start) << c.lines;
    EXPECT_EQ(item->End(), c.end) << c.lines;
    EXPECT_EQ(item->AllDayEvent(), c.all_day) << c.lines;
    EXPECT_EQ(item->OtherEventCount(), 0);
  }
  EXPECT_THROW(series->SetTimeZoneName("Nowhere/Else"), PimError);

  // A file of two events is one appointment with another event beside it.
  WriteFile(calendar_ + "/two.ics",
            "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:t1\r\nDTSTART:20270405T100000Z\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:t2\r\nDTSTART:20270406T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  // Needed again, because two.ics was added after the last load.
  Reopen();
  auto two = Find<AppointmentItem>(kCalendarFolder, "t1");
  ASSERT_TRUE(two);
  // The first event, t1, is the item; t2 is counted beside it and makes no item of its own.
  EXPECT_EQ(two->OtherEventCount(), 1);
}

}  // namespace
}  // namespace platform::pim
