// Report drafts, entry, notices, comments, reading and exceptions, and the
// report command object around them, on a temporary instance whose
// requests fall on Thursday 2024-11-07.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/database_entry.h"
#include "modules/address/address_cards.h"
#include "modules/address/report_entries.h"
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_commands.h"
#include "modules/projects/report_drafts.h"
#include "modules/projects/report_entry.h"
#include "modules/projects/report_forms.h"
#include "modules/projects/report_notify.h"
#include "modules/projects/report_test_support.h"
#include "modules/schedule/events/event_entry.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "store/base/error_of.h"
#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/objects/name_value_list.h"
#include "store/values/value_list.h"

namespace {

using Ids = std::vector<int32_t>;

// Days of the month in which the requests fall. 7 November 2024 is a Thursday, so 4, 11 and 18
// November are Mondays, which the weekly events below build on.
CDate Nov(int day) {
  CDate date;
  date.Set(2024, 11, day);
  return date;
}

CTimeOfDay At(int hour) {
  CTimeOfDay time;
  time.Set(hour, 0, 0, 0);
  return time;
}

// Fixture for the whole report module. The writing helpers go through the same draft calls as the
// commands, and the reading helpers turn stored lists into plain id vectors, so a test can compare
// content and order at once.
class ReportEntryTest : public ReportTest {
 protected:
  static void SetParams(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    // Params adds to what is there, so without this a "Member" or "RID" of an earlier step would
    // still count.
    GetRequestParameters().RemoveAll();
    Params(pairs);
  }

  // A company card with its sign and the users in charge of it.
  int32_t Company(const char* sign, const char* name, const Ids& in_charge = {}) {
    CNameValueList fields;
    fields.AddNamed("CompanySign")->value = Text(sign);
    fields.AddNamed("Name")->value = Text(name);
    fields.AddNamed("CompanyYomi")->value = Text(name);
    const int32_t id = AddCompanyCard(fields, nullptr, 0);
    // These are the users SetReportDraft adds to "Notify" for the company. They are put straight
    // into the card's list once the card exists.
    CValueCollection* users = GetValueCollection(GetChildObject(
        FindReportCompany(id), "Users", kInterfaceValueCollection, "Items"));
    for (int32_t user : in_charge) users->Add(CValue(user));
    return id;
  }

  // Events of the office calendar by the current user.
  int32_t Single(const CDate& first, const CTimeOfDay& start, const CDate& last,
                 const CTimeOfDay& end, const Ids& users) {
    // A single event is described by two keys, its start and its end, each a date with a time. The
    // two dates may differ, which gives an event over several days.
    CValueList keys;
    CValue value;
    value.SetDateTime(CDateTime(first, start));
    keys.Add(value);
    value.SetDateTime(CDateTime(last, end));
    keys.Add(value);
    return InsertCalendarEvent(false, keys, {Text("Visit"), CValue(), CValue()}, 0, users, {}, 0, 0);
  }
  int32_t Weekly(const CDate& first, const CTimeOfDay& start, const CTimeOfDay& end,
                 const Ids& users) {
    CValueList keys;
    // The weekday is taken from the first date, so a series from Nov(4) falls on Mondays and can
    // be asked for on Nov(11) or Nov(18).
    MakeRepeatKey(first, CDate(), Text("week"), first.GetDayOfWeek(), start, end, keys);
    return InsertCalendarEvent(false, keys, {Text("Visit"), CValue(), CValue()}, 0, users, {}, 0, 0);
  }
  // Looks into the shared calendar without asking who takes part, unlike FindReportEvent, so links
  // can be checked whoever the current user is.
  CScriptObject* Event(const CDate& date, int32_t id) {
    CValue key;
    key.SetDate(date);
    return GetSharedEvent(GetSharedCalendar(), key, id);
  }

  // A report the user writes through the draft, with these members.
  int32_t Write(int32_t author, const Ids& members, bool is_private = false, int day = 7) {
    As(author);
    // Starts afresh so that nothing of the author's last draft remains, above all "Modify", which
    // would keep the old "Notify" list.
    InitReportDraft(0);
    GetRequestParameters().RemoveAll();
    for (int32_t member : members) Param("Member", Id(member));
    SetReportDraft(Text("Visit"), CValue(), Nov(day), CTimeOfDay(), CTimeOfDay(),
                   GetRequestParameters(), nullptr);
    return EnterReport(is_private);
  }

  CScriptObject* Draft() { return GetReportDraft(); }
  Ids DraftList(const char* name) { return Values(Draft()->GetObject(name)); }
  // A missing list and an empty one both give an empty vector, so these checks cannot tell the two
  // apart.
  static Ids Values(CScriptObject* list) {
    Ids ids;
    CValueCollection* values = GetValueCollection(list);
    for (int32_t i = 0; values && i < values->GetCount(); ++i) ids.push_back(values->GetAt(i).AsInt());
    return ids;
  }
  // Null for a user without an entry. The helpers built on it then answer an empty list or 0
  // instead of failing.
  CScriptObject* Entry(int32_t user) {
    CScriptObject* users = GetReportRoot()->GetObject("Users");
    return users ? FindInMap(users, user) : nullptr;
  }
  // Head first, as stored: the report entered or commented on last is the first id.
  Ids Received(int32_t user) {
    CScriptObject* entry = Entry(user);
    Ids ids;
    for (CScriptObject* report : CollectMembers(entry ? GetRelationCollection(entry, "Received", 3) : nullptr)) {
      ids.push_back(report->GetId());
    }
    return ids;
  }
  Ids Notified(int32_t user) {
    CScriptObject* entry = Entry(user);
    return Values(entry ? entry->GetObject("Notified") : nullptr);
  }
  // "NTS" has a field for each report, named by the report's id, with the time of the notice. 0
  // means there is none.
  int32_t NoticeTime(int32_t user, int32_t report) {
    CScriptObject* entry = Entry(user);
    CRecord* times = entry ? FindRecord(entry, "NTS") : nullptr;
    return times ? times->GetField(report).AsTimeStamp() : 0;
  }
  int32_t Check() { return GetPersonalReportRoot()->GetProperty("Check").AsInt(); }
  // A dash keeps a time that is not set apart from midnight, which would read as "0".
  std::string Hour(const char* name) {
    const CValue& value = Draft()->GetProperty(name);
    return value.IsEmpty() ? "-" : std::to_string(value.AsTime().hour);
  }

  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    return RunModuleCommand("Report", command, arguments);
  }
  // Answers 0 when the command runs through, so tables can list successes and refusals in one
  // column.
  int RunError(const char* command, std::initializer_list<std::string> arguments = {}) {
    return ErrorOf([&] { Run(command, arguments); });
  }
};

TEST_F(ReportEntryTest, DraftsFromEvents) {
  const int32_t series = Weekly(Nov(4), At(9), At(10), {mia_, ann_});
  // Ends on another day than it starts. An end time of 17 would look like one on 5 November, so
  // the draft is expected to carry the start alone.
  const int32_t two_days = Single(Nov(5), At(9), Nov(6), At(17), {mia_});
  const int32_t one_day = Single(Nov(8), At(13), Nov(8), At(15), {mia_, ann_});
  const struct {
    const char* what;
    int32_t user;
    int32_t event;
    CDate clicked;
    bool time_disabled;
    int day;                 // of "SetDate"
    const char* start;       // hours, "-" for none
    const char* end;
    Ids members;
  } cases[] = {
      {"a series takes the clicked date", mia_, series, Nov(11), false, 11, "9", "10", {mia_, ann_}},
      {"and both times with the time disabled", ann_, series, Nov(18), true, 18, "9", "10",
       {mia_, ann_}},
      {"two days: no end time", mia_, two_days, Nov(5), false, 5, "9", "-", {mia_}},
      {"one day", ann_, one_day, Nov(8), false, 8, "13", "15", {mia_, ann_}},
      {"one day with the time disabled", ann_, one_day, Nov(8), true, 8, "-", "-", {mia_, ann_}},
      {"not a participant: a fresh draft", cai_, one_day, Nov(8), false, 7, "-", "-", {cai_}},
      {"an unknown event", mia_, 99999, Nov(8), false, 7, "-", "-", {mia_}},
  };
  for (const auto& c : cases) {
    // The user comes first, because the draft that is filled and read afterwards belongs to
    // whoever is current.
    As(c.user);
    // Set in every round, since the value of the round before would otherwise still hold.
    SetReportFixedItem("Time", c.time_disabled, false);
    InitReportDraftFromEvent(c.event, c.clicked);
    // Day 7 in the last two rows is the request's date and not the clicked 8 November, which shows
    // that a fresh draft was made and nothing was taken from the event.
    EXPECT_EQ(Draft()->GetProperty("SetDate").AsDate().day, c.day) << c.what;
    EXPECT_EQ(Hour("SetTime"), c.start) << c.what;
    EXPECT_EQ(Hour("EndTime"), c.end) << c.what;
    Ids members = DraftList("Members");
    // The order of members does not matter here. The expected lists therefore have to be written
    // in rising id order.
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, c.members) << c.what;
  }
}

TEST_F(ReportEntryTest, NotifyListOfANewReportLeavesTheWriterOut) {
  const int32_t k = Company("S01", "Sakura", {ann_, mia_});
  InitReportDraft(k);
  // 99999 is neither a user nor a company and has to drop out of both lists.
  SetParams({{"Member", Id(mia_)}, {"Member", Id(cai_)}, {"Member", "99999"},
             {"Company", Id(k)}, {"Company", "99999"}});
  SetReportDraft(Text("Visit"), CValue(), Nov(7), At(10), At(11), GetRequestParameters(), nullptr);
  EXPECT_EQ(DraftList("Members"), (Ids{mia_, cai_}));
  EXPECT_EQ(DraftList("Companies"), (Ids{k}));
  // Worked out from members mia_ and cai_ and the company's users ann_ and mia_: cai_ comes from
  // the members, ann_ from the company, and mia_ is left out both times as the writer.
  EXPECT_EQ(DraftList("Notify"), (Ids{cai_, ann_}));

  // A stored report in the draft keeps its own list.
  const int32_t report = EnterReport(false);
  InitReportDraftFromReport(report);
  EXPECT_EQ(DraftList("Notify"), (Ids{cai_, ann_}));
  // The form now names nobody but the writer and no company. A list worked out anew would be
  // empty, so the unchanged one shows that "Modify" holds it.
  SetParams({{"Member", Id(mia_)}});
  SetReportDraft(Text("Visit"), CValue(), Nov(7), At(10), At(11), GetRequestParameters(), nullptr);
  EXPECT_EQ(DraftList("Notify"), (Ids{cai_, ann_}));
}

TEST_F(ReportEntryTest, DraftChecks) {
  // 24:00 is a valid end of the day. As a start it lies after 23:00 and breaks the range, while
  // 10:00 to 24:00 passes.
  const CTimeOfDay midnight_end{24, 0, 0, 0};
  const int32_t k = Company("S01", "Sakura");
  const struct {
    const char* what;
    CTimeOfDay start, end;
    bool time_necessary;
    bool with_company;
    CDate date;
    int code;
  } cases[] = {
      {"24:00 to 23:00", midnight_end, At(23), false, true, Nov(7), kErrorReportTimeRange},
      {"11:00 to 10:00", At(11), At(10), false, true, Nov(7), kErrorReportTimeRange},
      {"10:00 to 24:00", At(10), midnight_end, false, true, Nov(7), 0},
      {"two null times", CTimeOfDay(), CTimeOfDay(), false, true, Nov(7), 0},
      {"two null times, the time necessary", CTimeOfDay(), CTimeOfDay(), true, true, Nov(7),
       kErrorBlankText},
      {"a start alone, the time necessary", At(9), CTimeOfDay(), true, true, Nov(7), 0},
      {"no company", At(9), At(10), false, false, Nov(7), kErrorBlankText},
      {"no date", At(9), At(10), false, true, CDate(), kErrorBadDate},
  };
  for (const auto& c : cases) {
    // A necessary time is met by the start alone; it is missing when both times are null.
    SetReportFixedItem("Time", false, c.time_necessary);
    SetParams({{"Member", Id(mia_)}});
    // The draft is not cleared between rounds, so the case without a company also needs
    // SetReportDraft to replace the list left by the round before.
    if (c.with_company) Param("Company", Id(k));
    SetReportDraft(Text("Visit"), CValue(), c.date, c.start, c.end, GetRequestParameters(), nullptr);
    EXPECT_EQ(ErrorOf([] { CheckReportDraft(true); }), c.code) << c.what;
  }
}

TEST_F(ReportEntryTest, EntryFilesTheReportAndTellsTheUsers) {
  const int32_t k = Company("S01", "Sakura", {ann_});
  InitReportDraft(k);
  SetParams({{"Member", Id(mia_)}, {"Member", Id(cai_)}, {"Company", Id(k)}});
  SetReportDraft(Text("Visit"), Text("Lee"), Nov(7), At(10), At(11), GetRequestParameters(), nullptr);
  const int32_t id = EnterReport(true);
  // Kept to show later that the change did not renew the notice.
  const int32_t entered = clock_;
  CScriptObject* report = Report(id);
  ASSERT_NE(report, nullptr);
  // The writer comes first, then cai_ as the other member, then ann_, who is there through the
  // company. mia_ is also a member but stands once.
  EXPECT_EQ(Values(report->GetObject("Subscribes")), (Ids{mia_, cai_, ann_}));
  EXPECT_EQ(Values(report->GetObject("Notify")), (Ids{cai_, ann_}));
  EXPECT_NE(FindCompanyReportEntry(k, id), nullptr);
  // The writer has the report in "Received" too, although it is not in her "Notified" list, as the
  // check below shows.
  for (int32_t user : {mia_, ann_, cai_}) EXPECT_EQ(Received(user), (Ids{id})) << user;
  EXPECT_EQ(Notified(ann_), (Ids{id}));
  EXPECT_TRUE(Notified(mia_).empty()) << "the writer is not told";
  // ann_ is not a member of this report. She can read it while it is private because "Notify"
  // names her.
  As(ann_);
  EXPECT_TRUE(CanReadReport(id)) << "told of a private report";
  As(0);
  EXPECT_FALSE(CanReadReport(id));

  // Changed: a new date moves the company's entry; nobody is told.
  As(mia_);
  InitReportDraftFromReport(id);
  // ann_ changes from a notified user to a member and the company stays, so its entry has to
  // follow the report to the new date.
  SetParams({{"Member", Id(ann_)}, {"Company", Id(k)}});
  SetReportDraft(Text("Call"), CValue(), Nov(9), At(10), At(11), GetRequestParameters(), nullptr);
  ModifyReport(id);
  report = Report(id);
  EXPECT_EQ(report->GetProperty("SetDate").AsDate().day, 9);
  CScriptObject* entry = FindCompanyReportEntry(k, id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetProperty("SetDate").AsDate().day, 9);
  EXPECT_EQ(report->GetProperty("EID").AsInt(), mia_);
  // She is a member now, yet the notice still has the time of entry: ModifyReport subscribes new
  // members but sends them nothing.
  EXPECT_EQ(NoticeTime(ann_, id), entered) << "told at entry only";
  // Reads the list by date from the new day on. The report is found there only if its key in the
  // calendar index moved along with "SetDate".
  DateRowSet()->SetProperty("Head", Date(2024, 11, 9));
  DateRowSet()->SetProperty("Rows", CValue(-1));
  EXPECT_EQ(PageIds(DateRowSet()), (Ids{id}));

  DeleteReport(id);
  EXPECT_EQ(Report(id), nullptr);
  EXPECT_EQ(FindCompanyReportEntry(k, id), nullptr);
  EXPECT_TRUE(Notified(ann_).empty());
  // ReleaseReport does not touch "Received"; the report leaves that list when it is removed from
  // the set.
  EXPECT_TRUE(Received(ann_).empty());
}

TEST_F(ReportEntryTest, CommentsMoveTheReportToTheHeadOfEverySubscriber) {
  const int32_t first = Write(mia_, {mia_, ann_});
  const int32_t second = Write(mia_, {mia_, ann_});
  EXPECT_EQ(Received(ann_), (Ids{second, first}));
  As(ann_);
  // Both reports are read before the comment, so whatever stands in ann_'s "Notified" afterwards
  // would have come from her own comment.
  ReadReport(first);
  ReadReport(second);
  AddReportComment(first, Text("Fine"), 0);
  // Before the comment the order was second, first. The comment moves the first report to the
  // front for its writer and for the commenter alike.
  for (int32_t user : {mia_, ann_}) EXPECT_EQ(Received(user), (Ids{first, second})) << user;
  EXPECT_EQ(Notified(mia_), (Ids{first}));
  EXPECT_TRUE(Notified(ann_).empty()) << "the writer read both and is not told of the comment";
  EXPECT_EQ(Report(first)->GetProperty("MID").AsInt(), ann_);

  // A second comment, then taken away: the stamps go back to the first.
  const int32_t commented = clock_;
  // cai_ is neither a member nor notified, but the report is not private, so a comment is allowed.
  As(cai_);
  AddReportComment(first, Text("Me too"), 0);
  // New comments stand at the head of the list, so this is the one just written.
  const int32_t newest = GetObjectCollection(Report(first)->GetObject("Comments"))->GetHead()->GetId();
  EXPECT_EQ(NoticeTime(mia_, first), clock_);
  EXPECT_EQ(Received(cai_), Ids{}) << "a commenter is no subscriber";
  DeleteReportComment(first, newest);
  // The time falls back to that of ann_'s comment, the newest one left, and not to the time of
  // entry.
  EXPECT_EQ(NoticeTime(mia_, first), commented);
  EXPECT_EQ(Report(first)->GetProperty("MID").AsInt(), ann_);
  EXPECT_EQ(Report(first)->GetProperty("MTime").AsTimeStamp(), commented);
  // The comment is gone after the first call, so the same id now counts as missing.
  EXPECT_EQ(ErrorOf([&] { DeleteReportComment(first, newest); }), kErrorObjectNotFound);
}

TEST_F(ReportEntryTest, AHundredReadsCleanTheNotifiedList) {
  const int32_t id = Write(mia_, {mia_, ann_});
  for (int i = 0; i < 100; ++i) {
    // Each round gives ann_ something new to read; the comment comes from mia_ because a commenter
    // is not told of her own.
    As(mia_);
    AddReportComment(id, Text("again"), 0);
    As(ann_);
    ReadReport(id);
  }
  EXPECT_EQ(Check(), 100);
  // The last step was a read, yet the report is still listed: reading alone does not take it off,
  // the cleaning does.
  EXPECT_EQ(Notified(ann_), (Ids{id}));

  // With the "Report" database already open nothing is cleaned yet.
  As(ann_);
  GetReportRoot();
  ReadReport(id);
  EXPECT_EQ(Check(), 100);
  // The same read without opening the database first. Now the count returns to 0 and the report
  // that was read leaves the list.
  As(ann_);
  ReadReport(id);
  EXPECT_EQ(Check(), 0);
  EXPECT_TRUE(Notified(ann_).empty());
}

TEST_F(ReportEntryTest, ExceptionsOlderThanTwoWeeksGo) {
  // Two weeks before 7 November is 24 October, so 502 is just kept and 501 is a day too old. The
  // names that are no event and the value that is no date must not make the call fail.
  SetParams({{"501", "da.2024.10.23"}, {"502", "da.2024.10.24"}, {"503", "abc"}, {"0", "da.2024.11.7"},
             {"504", "da.2024.11.7"}, {"RID", "da.2024.11.7"}});
  SetReportExceptions(GetRequestParameters());
  const struct {
    CDate date;
    int32_t event;
    bool found;
  } cases[] = {
      {Date(2024, 10, 23).AsDate(), 501, false},
      {Date(2024, 10, 24).AsDate(), 502, true},
      {Nov(7), 504, true},
      {Nov(7), 502, false},
  };
  // An exception holds for its own date: 502 is found on 24 October but not on 7 November.
  for (const auto& c : cases) EXPECT_EQ(IsReportException(c.date, c.event), c.found) << c.event;
}

TEST_F(ReportEntryTest, UnknownReports) {
  const struct {
    const char* what;
    std::function<void()> call;
    int code;
  } cases[] = {
      {"DeleteReport", [] { DeleteReport(99999); }, 0},
      {"ModifyReport", [] { ModifyReport(99999); }, kErrorObjectNotFound},
      {"MakeReportPublic", [] { MakeReportPublic(99999); }, kErrorObjectNotFound},
      {"AddReportComment", [] { AddReportComment(99999, Text("x"), 0); }, kErrorObjectNotFound},
      {"an empty comment", [] { AddReportComment(99999, CValue(), 0); }, 0},
      {"DeleteReportComment", [] { DeleteReportComment(99999, 1); }, kErrorObjectNotFound},
      {"AddReportNotify", [] { AddReportNotify(99999, GetRequestParameters()); },
       kErrorObjectNotFound},
      {"SubscribeReport", [] { SubscribeReport(99999); }, kErrorObjectNotFound},
      {"ReadReport", [] { ReadReport(99999); }, kErrorReportNotReadable},
      {"InitReportDraftFromReport", [] { InitReportDraftFromReport(99999); }, 0},
  };
  // Code 0 marks calls that pass over an unknown report in silence. An empty comment is one of
  // them, while a comment with text on the same id is refused. Reading counts an unknown report as
  // one that may not be read.
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.code) << c.what;
}

TEST_F(ReportEntryTest, DeleteAllEmptiesTheReports) {
  // Several reports make DeleteAllReports go through more than one round, and the member ann_
  // shows that other users' lists are emptied as well.
  for (int i = 0; i < 3; ++i) Write(mia_, {ann_});
  DeleteAllReports();
  EXPECT_EQ(GetObjectCollection(GetReportSet())->GetCount(), 0);
  EXPECT_TRUE(Received(ann_).empty());
}

// --- the command object ---------------------------------------------------------------

TEST_F(ReportEntryTest, CommandsOnEventsAndDrafts) {
  const int32_t event = Single(Nov(8), At(13), Nov(8), At(15), {mia_, ann_});
  const int32_t series = Weekly(Nov(4), At(9), At(10), {mia_});
  const int32_t stored = Write(mia_, {mia_});

  As(mia_);
  // Names a stored report and an event together. "Modify" is set just for a draft from a report,
  // so it shows which of the two was used.
  SetParams({{"RID", Id(stored)}, {"EID", Id(event)}, {"Date", "da.2024.11.8"}});
  Run("InitDraft");
  EXPECT_FALSE(Draft()->GetProperty("Modify").IsEmpty()) << "the stored report, not the event";

  // With "SID" given, the report is entered without a link although mia_ takes part in the event.
  // Both sides are checked, since either could be set without the other.
  SetParams({{"EID", Id(event)}, {"SID", "1"}, {"Date", "da.2024.11.8"}});
  const int32_t plain = Run("Entry").AsInt();
  EXPECT_TRUE(Report(plain)->GetProperty("SID").IsEmpty());
  EXPECT_TRUE(Event(Nov(8), event)->GetProperty("ReportID").IsEmpty());

  As(cai_);
  // Gives cai_ a draft of her own with a valid date, so the entry succeeds and just the link is
  // withheld.
  InitReportDraft(0);
  SetParams({{"EID", Id(event)}, {"Date", "da.2024.11.8"}});
  const int32_t outsider = Run("Entry").AsInt();
  EXPECT_TRUE(Report(outsider)->GetProperty("SID").IsEmpty()) << "not a participant";
  As(ann_);
  InitReportDraft(0);
  SetParams({{"EID", Id(event)}, {"Date", "da.2024.11.8"}});
  const int32_t linked = Run("Entry").AsInt();
  // Nothing is detached from a single event, so "SID" is the id that was passed in.
  EXPECT_EQ(Report(linked)->GetProperty("SID").AsInt(), event);
  EXPECT_EQ(Event(Nov(8), event)->GetProperty("ReportID").AsInt(), linked);

  As(mia_);
  SetParams({{"EID", Id(series)}, {"Date", "da.2024.11.11"}});
  const int32_t on_series = Run("Entry").AsInt();
  // The occurrence of 11 November becomes an event with its own id, and the link goes there. The
  // series keeps its id and takes no link.
  const int32_t detached = Report(on_series)->GetProperty("SID").AsInt();
  EXPECT_NE(detached, 0);
  EXPECT_NE(detached, series);
  EXPECT_EQ(Event(Nov(11), detached)->GetProperty("ReportID").AsInt(), on_series);
  DeleteReport(on_series);
  // The detached event outlives the report and merely loses its "ReportID".
  EXPECT_TRUE(Event(Nov(11), detached)->GetProperty("ReportID").IsEmpty());
}

TEST_F(ReportEntryTest, CommandArgumentsAndNames) {
  const int32_t report = Write(mia_, {mia_}, true);
  As(mia_);
  CValue result;
  // Without an argument the answer is a false value; with a readable report it is empty, and an
  // unknown report is refused. Callers have to tell these three apart.
  EXPECT_EQ(ErrorOf([&] { result = Run("AccessRead"); }), 0);
  EXPECT_EQ(result.AsInt(), 0);
  EXPECT_FALSE(result.IsEmpty()) << "false, not null";
  EXPECT_TRUE(Run("AccessRead", {Id(report)}).IsEmpty());
  EXPECT_EQ(RunError("AccessRead", {"99999"}), kErrorReportNotReadable);
  SetParams({{"501", "da.2024.11.7"}});
  Run("SetException");
  // With the event's id left out the answer is empty, although an exception is stored for that
  // date.
  EXPECT_TRUE(Run("IsException", {"da.2024.11.7"}).IsEmpty());
  EXPECT_FALSE(Run("IsException", {"da.2024.11.7", "501"}).IsEmpty());
  // An unknown name gives an empty answer and no error.
  EXPECT_TRUE(Run("NoSuchCommand").IsEmpty());

  // Every name in lower case reaches its command: with nobody logged in
  // the same answer as in its own spelling.
  EXPECT_EQ(std::size(CReportCommands::kCommands), 37u);
  for (const auto& command : CReportCommands::kCommands) {
    ASSERT_NE(command.handler, nullptr) << command.name;
    std::string lower = command.name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    As(0);
    SetParams({});
    // User and parameters are set anew before both calls, so the first cannot change the outcome
    // of the second. A lower-case name that reached nothing would give 0, which differs wherever
    // the command itself refuses a visitor.
    const int own = RunError(command.name);
    As(0);
    SetParams({});
    EXPECT_EQ(RunError(lower.c_str()), own) << command.name;
  }
  As(0);
  // Pins one code down, as the loop above just compares two results with each other.
  EXPECT_EQ(RunError("cleardraft"), kErrorNotLoggedIn);
}

TEST_F(ReportEntryTest, WhoMayChangeAReport) {
  // Private, with ann_ as a member who is also notified. She may therefore read and comment but
  // not change it, while cai_ may do neither.
  const int32_t report = Write(mia_, {mia_, ann_}, true);
  As(ann_);
  SetParams({{"RID", Id(report)}, {"Comment", "Fine"}});
  Run("AddComment");
  // The table needs a comment by somebody else, to show that the report's writer may delete it.
  const int32_t comment =
      GetObjectCollection(Report(report)->GetObject("Comments"))->GetHead()->GetId();
  SetReportManagers(1, GetRequestParameters());  // nobody manages
  const struct {
    const char* what;
    int32_t user;
    const char* command;
    int code;
  } cases[] = {
      {"an outsider notifies", cai_, "AddNotify", kErrorReportNotReadable},
      {"an outsider comments", cai_, "AddComment", kErrorReportNotReadable},
      {"an outsider subscribes", cai_, "Subscribe", kErrorReportNotReadable},
      {"an outsider reads", cai_, "Read", kErrorReportNotReadable},
      {"an outsider copies it", cai_, "InitDraft", kErrorReportNotReadable},
      {"a member changes it", ann_, "Modify", kErrorReportNotManager},
      {"a member makes it public", ann_, "Public", kErrorReportNotManager},
      {"a member deletes it", ann_, "Delete", kErrorReportNotManager},
      {"a member deletes every report", ann_, "DeleteAll", kErrorReportNotManager},
      {"a member imports", ann_, "ImportCSV", kErrorReportNotManager},
      {"the writer deletes another's comment", mia_, "DeleteComment", 0},
      {"the writer makes it public", mia_, "Public", 0},
      {"an outsider deletes the report", cai_, "Delete", kErrorReportNotManager},
  };
  // The order of the rows matters. The report is private until mia_ makes it public, so cai_ is
  // first refused as no reader; in the last row she could read it and is refused as no manager.
  for (const auto& c : cases) {
    As(c.user);
    // Every command gets the same parameters and uses those it needs.
    SetParams({{"RID", Id(report)}, {"Notify", Id(c.user)}, {"Comment", "x"},
               {"CommentID", Id(comment)}});
    EXPECT_EQ(RunError(c.command), c.code) << c.what;
  }
  As(0);
  SetParams({{"RID", Id(report)}, {"Comment", "x"}});
  // The report is public by now, so the refusal comes from the missing login and not from the read
  // test.
  EXPECT_EQ(RunError("AddComment"), kErrorNotLoggedIn);
}

}  // namespace
