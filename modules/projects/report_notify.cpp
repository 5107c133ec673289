/*
 * Keeps track of which reports a user has been told of and which that user has read. A user's
 * entry under the report root holds the "Notified" list and, in "NTS", the time of the latest
 * notice per report; the personal root holds the matching "Read" times. Notices and comments renew
 * the first, ReadReport the second, and a report is unread while its read time is missing or older
 * than its notice. CleanNotifiedReports drops the notices that have been read. The last functions
 * keep a separate map of event exceptions by date.
 */
#include "modules/projects/report_notify.h"

#include <vector>

#include "framework/files/database_entry.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_drafts.h"
#include "modules/projects/report_entry.h"
#include "modules/projects/report_store.h"
#include "store/base/number_text.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Reads of unread reports between two cleanings of the notified list.
constexpr int32_t kCleaningInterval = 100;
constexpr int32_t kExceptionDays = 14;

CScriptObject* RequireReport(int32_t report_id) {
  CScriptObject* report = FindReport(report_id);
  if (!report) throw kErrorObjectNotFound;
  return report;
}

// The user's entry when there is one; makes nothing.
CScriptObject* FindUserEntry(int32_t user_id) {
  CScriptObject* users = GetReportRoot()->GetObject("Users");
  return users ? FindInMap(users, user_id) : nullptr;
}

// For writing a notice. Code that only looks uses FindRecord instead and has to accept null.
CRecord* EntryTimes(CScriptObject* entry) {
  return AsRecord(GetChildObject(entry, "NTS", kInterfaceRecord, "LargeRecord"));
}

CRecord* ReadTimes() {
  return AsRecord(GetPersonalReportChild("Read", kInterfaceRecord, "LargeRecord"));
}

// Timestamps compare as numbers; an empty field reads as 0.
int32_t Seconds(const CValue& value) { return value.IsEmpty() ? 0 : value.AsTimeStamp(); }

// Ids that no longer belong to a user are left out of the result but stay in the stored list.
std::vector<int32_t> Subscribers(CScriptObject* report) {
  std::vector<int32_t> users;
  for (int32_t user_id : CollectIntegers(FindValueList(report, "Subscribes"))) {
    if (FindReportUser(user_id)) users.push_back(user_id);
  }
  return users;
}

// "MID", "Modifier" and "MTime" from the three properties named.
void SetModified(CScriptObject* report, const char* id, const char* name, const char* time,
                 CScriptObject* source) {
  // The source may be the report itself, as when the editor's properties are copied over the
  // modifier's, so each value is copied before it is set.
  report->SetProperty("MID", CValue(source->GetProperty(id)));
  report->SetProperty("Modifier", CValue(source->GetProperty(name)));
  report->SetProperty("MTime", CValue(source->GetProperty(time)));
}

CScriptObject* Exceptions() {
  return GetPersonalReportChild("Exceptions", kInterfaceMapIndex, "DateMap");
}

}  // namespace

// Users get no notice of their own actions, so the current user is passed over here and callers
// need not filter.
void MarkReportNotified(int32_t user_id, int32_t report_id) {
  if (user_id == CurrentProjectUserId()) return;
  CScriptObject* entry = GetReportUserEntry(user_id);
  CValueCollection* notified = ReportValueList(entry, "Notified");
  const CValue id(report_id);
  // Removing before inserting moves a report already listed to the front, so the list has no
  // duplicates and starts with the latest notice.
  notified->RemoveValue(id);
  notified->InsertAt(0, id);
  EntryTimes(entry)->SetField(report_id, ReportRequestTime());
}

// Looks up the entry without making one, so forgetting leaves no empty entry behind.
void ForgetReportNotified(int32_t user_id, int32_t report_id) {
  CScriptObject* entry = FindUserEntry(user_id);
  if (!entry) return;
  if (CValueCollection* notified = FindValueList(entry, "Notified")) {
    notified->RemoveValue(CValue(report_id));
  }
  if (CRecord* times = FindRecord(entry, "NTS")) times->RemoveField(report_id);
}

void AddReportNotify(int32_t report_id, const CNameValueList& parameters) {
  CScriptObject* report = RequireReport(report_id);
  CValueCollection* notify = ReportValueList(report, "Notify");
  CValueCollection* subscribes = ReportValueList(report, "Subscribes");
  for (const CNameValuePair* pair : parameters.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Notify")) continue;
    const int32_t user_id = pair->value.AsLong();
    const CValue id(user_id);
    // Somebody already on the list is not told again, which also covers a user named twice in the
    // same parameters.
    if (!FindReportUser(user_id) || notify->Contains(id)) continue;
    notify->Add(id);
    // A user may already subscribe without being on the notify list, hence the separate check.
    if (!subscribes->Contains(id)) subscribes->Add(id);
    MarkReportNotified(user_id, report_id);
    AddReportReceived(user_id, report);
  }
}

void AddReportComment(int32_t report_id, const CValue& comment, int32_t group_id) {
  // Must come before StampModified, or an empty comment would change the report's modifier and
  // time.
  if (comment.IsEmpty()) return;
  CScriptObject* report = RequireReport(report_id);
  StampModified(report);
  CScriptObject* comments = ReportObjectList(report, "Comments");
  CScriptObject* entry = CreateObjectIn("Object", comments);
  // Comments go in at the head, newest first. DeleteReportComment relies on this when it takes the
  // head as the newest one left.
  if (!GetObjectCollection(comments)->AddHead(entry)) throw kErrorObjectNotCreated;
  const int32_t writer = CurrentProjectUserId();
  CScriptObject* user = FindReportUser(writer);
  entry->SetProperty("UID", CValue(writer));
  entry->SetProperty("User", user ? CValue(user->GetProperty("Name")) : CValue());
  entry->SetProperty("TimeStamp", ReportRequestTime());
  CValue contents;
  contents.SetUString(comment.AsUString());
  entry->SetProperty("Contents", contents);
  if (group_id != 0) {
    CObjectCollection* groups = GetObjectCollection(GetRoot()->GetObject("Groups"));
    if (CScriptObject* group = groups ? groups->Get(group_id) : nullptr) {
      // Stores the group's name and not its id, so a later renaming does not reach old comments;
      // an unknown group leaves the property unset.
      entry->SetProperty("Group", CValue(group->GetProperty("Name")));
    }
  }
  // The writer may be among the subscribers: MarkReportNotified skips them, but AddReportReceived
  // is still called for them.
  for (int32_t user_id : Subscribers(report)) {
    MarkReportNotified(user_id, report_id);
    AddReportReceived(user_id, report);
  }
  CleanNotifiedReports();
}

void DeleteReportComment(int32_t report_id, int32_t comment_id) {
  CScriptObject* report = RequireReport(report_id);
  CObjectCollection* comments = GetObjectCollection(report->GetObject("Comments"));
  if (!comments || !comments->Contains(comment_id)) throw kErrorObjectNotFound;
  comments->Remove(comment_id);

  CScriptObject* newest = comments->GetHead();
  // With no comment left, the report's creation time stands in as its latest event.
  const CValue newest_time(newest ? newest->GetProperty("TimeStamp") : report->GetProperty("CTime"));
  if (!newest_time.IsEmpty()) {
    // A notice of the comment that is gone should not leave the report
    // unread for those told of it.
    for (int32_t user_id : Subscribers(report)) {
      CScriptObject* entry = FindUserEntry(user_id);
      CRecord* times = entry ? FindRecord(entry, "NTS") : nullptr;
      if (!times) continue;
      const CValue& told = times->GetField(report_id);
      // Notice times are only lowered here. With comments at 100 and 200, deleting the later one
      // turns a notice of 200 into 100, so a user who read at 150 no longer sees the report as
      // unread.
      if (!told.IsEmpty() && Seconds(told) > Seconds(newest_time)) {
        times->SetField(report_id, newest_time);
      }
    }
  }
  const CValue& edited = report->GetProperty("ETime");
  if (newest) {
    // The later of the last edit and the newest comment becomes the modification, and a tie goes
    // to the edit: an edit at 300 beats a comment at 200, one at 150 does not. With no comments
    // left, the editor is taken, or the creator if nobody edited.
    if (!edited.IsEmpty() && Seconds(newest->GetProperty("TimeStamp")) <= Seconds(edited)) {
      SetModified(report, "EID", "Editor", "ETime", report);
    } else {
      SetModified(report, "UID", "User", "TimeStamp", newest);
    }
  } else if (edited.IsEmpty()) {
    SetModified(report, "UID", "Creator", "CTime", report);
  } else {
    SetModified(report, "EID", "Editor", "ETime", report);
  }
}

bool IsReportUnread(int32_t report_id) {
  const CValue& read = ReadTimes()->GetField(report_id);
  if (read.IsEmpty()) return true;
  CScriptObject* entry = FindUserEntry(CurrentProjectUserId());
  CRecord* times = entry ? FindRecord(entry, "NTS") : nullptr;
  // Without any notice, one reading is enough. The comparison is strict, so a report read in the
  // same second as its notice counts as read.
  return times && Seconds(read) < Seconds(times->GetField(report_id));
}

void ReadReport(int32_t report_id) {
  CScriptObject* personal = GetPersonalReportRoot();
  int32_t check = personal->GetProperty("Check").AsLong();
  // If the database is already open, the cleaning is put off and the counter stays at or above the
  // interval, so the next read tries again.
  if (check >= kCleaningInterval) {
    // The cleaning writes the "Report" database: only a request that has
    // not opened it yet can still open it for writing.
    CDatabaseEntry* entry = GetRoot()->GetDatabaseEntry("Report");
    if (entry && !entry->database.IsOpen()) {
      entry->open_mode = CDatabaseEntry::kWritable;
      CleanNotifiedReports();
      // The cleaning resets the stored counter, but the local copy is written back at the end and
      // needs the same reset.
      check = 0;
    }
  }
  if (!CanReadReport(report_id)) throw kErrorReportNotReadable;
  // Has to be asked before the read time is set, since afterwards the report would no longer be
  // unread.
  if (IsReportUnread(report_id)) ++check;
  ReadTimes()->SetField(report_id, ReportRequestTime());
  personal->SetProperty("Check", CValue(check));
}

// Works on the current user's notices only, and resets the read counter even when there was
// nothing to clean.
void CleanNotifiedReports() {
  CScriptObject* entry = FindUserEntry(CurrentProjectUserId());
  CValueCollection* notified = entry ? FindValueList(entry, "Notified") : nullptr;
  if (notified && notified->GetCount() > 0) {
    CRecord* told = FindRecord(entry, "NTS");
    CRecord* read = ReadTimes();
    // The ids are gathered first and removed afterwards, so the list and the record do not change
    // while they are being examined.
    std::vector<int32_t> done;
    for (int32_t report_id : CollectIntegers(notified)) {
      const CValue& read_time = read->GetField(report_id);
      if (read_time.IsEmpty()) continue;
      // A report told of at 200 and read at 150 stays; read at 200 or later it goes, in line with
      // IsReportUnread.
      if (told && Seconds(told->GetField(report_id)) > Seconds(read_time)) continue;
      done.push_back(report_id);
    }
    for (int32_t report_id : done) {
      notified->RemoveValue(CValue(report_id));
      if (told) told->RemoveField(report_id);
    }
  }
  GetPersonalReportRoot()->SetProperty("Check", CValue(0));
}

void SubscribeReport(int32_t report_id) {
  CScriptObject* report = RequireReport(report_id);
  CValueCollection* subscribes = ReportValueList(report, "Subscribes");
  const CValue id(RequireReportUser());
  if (!subscribes->Contains(id)) subscribes->Add(id);
  CleanNotifiedReports();
}

void UnsubscribeReport(int32_t report_id) {
  CScriptObject* report = RequireReport(report_id);
  // Only the subscription ends here; a notice still unread stays in the user's list until the
  // report is read.
  ReportValueList(report, "Subscribes")->RemoveValue(CValue(RequireReportUser()));
  CleanNotifiedReports();
}

void SetReportExceptions(const CNameValueList& parameters) {
  CScriptObject* map = Exceptions();
  auto* index = static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex));
  for (const CNameValuePair* pair : parameters.pairs()) {
    const int32_t event_id = Atol(pair->name.c_str());
    // The parameter's name is the event id and its value the date, so parameters whose name is no
    // number are passed over.
    if (event_id == 0) continue;
    const CDate& date = pair->value.AsDate();
    if (pair->value.GetType() != CValue::kDate || !date.IsValid()) continue;
    CScriptObject* entry = CreateObjectIn("Object", map);
    const CValue key = DateValue(date);
    if (!index->Add(key, entry)) throw kErrorObjectNotCreated;
    entry->SetProperty("Date", key);
    entry->SetProperty("SID", CValue(event_id));
  }
  CDate cutoff = ProjectRequestDate();
  cutoff.AddDays(-kExceptionDays);
  // Turns the map to oldest first, so that the loop can look at one row at a time from the old
  // end. Every way out of the loop is a break, so the order is set back below.
  map->SetProperty("Reverse", CValue(0));
  CScriptObject* rows = map->GetObject("RowSet");
  while (rows) {
    // Each setting drops the page, so every round reads the map afresh.
    rows->SetProperty("Head", CValue());
    rows->SetProperty("Rows", CValue(1));
    const std::vector<CScriptObject*> page = CollectMembers(GetObjectCollection(rows));
    if (page.empty()) break;
    CScriptObject* oldest = page.front();
    const CValue date(oldest->GetProperty("Date"));
    // With a request date of 2024/5/15 the cutoff is 5/1: an exception of 5/1 stays, one of 4/30
    // is removed. As the dates ascend, the first one kept ends the search.
    if (date.AsDate().Compare(cutoff) >= 0) break;
    // A removal that fails must end the loop, since the next round would find the same row again.
    if (!index->Remove(date, oldest->GetId())) break;
  }
  map->SetProperty("Reverse", CValue(1));
}

bool IsReportException(const CDate& date, int32_t event_id) {
  // A page asks for every event of a day: asking makes nothing.
  CScriptObject* map = GetPersonalReportRoot()->GetObject("Exceptions");
  auto* index = map ? static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex)) : nullptr;
  // The index is asked only when the map exists and the date is valid; otherwise there are no rows
  // to look through.
  CScriptObject* rows = index && date.IsValid() ? index->OpenRowSet(DateValue(date)) : nullptr;
  for (CScriptObject* entry : CollectMembers(GetObjectCollection(rows))) {
    // Several events can have an exception on the same date, so the date alone does not decide.
    if (entry->GetProperty("SID").AsLong() == event_id) return true;
  }
  return false;
}
