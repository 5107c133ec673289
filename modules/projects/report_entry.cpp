/*
 * Writes the current user's draft into stored reports, and takes reports apart again before they
 * are removed. A report is put into the set first, because company entries, notices and stored
 * files all refer to it by its id. What it shares with others is kept on both sides: its own lists
 * here, and the company, user and calendar event records there. A change or removal therefore has
 * to read the report's old lists before it empties them. Moving a file takes it out of the draft,
 * so a second entry of the same draft finds none.
 */
#include "modules/projects/report_entry.h"

#include <vector>

#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/address/report_entries.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_drafts.h"
#include "modules/projects/report_notify.h"
#include "modules/projects/report_records.h"
#include "modules/projects/report_store.h"
#include "modules/schedule/events/event_change.h"
#include "modules/schedule/events/participant_access.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Throws rather than answering null, so callers chain straight onto the result. The index is keyed
// by "SetDate", and that property and the index key have to change together.
CMapIndex* CalendarIndex() {
  auto* index = static_cast<CMapIndex*>(GetReportCalendar()->GetInterface(kInterfaceMapIndex));
  if (!index) throw kErrorObjectNotFound;
  return index;
}

CObjectCollection* ReportSet() {
  CObjectCollection* set = GetObjectCollection(GetReportSet());
  if (!set) throw kErrorObjectNotFound;
  return set;
}

CScriptObject* RequireReport(int32_t report_id) {
  CScriptObject* report = FindReport(report_id);
  if (!report) throw kErrorObjectNotFound;
  return report;
}

// For such an item the record's field holds the id of an object in "Files", not a value of its
// own, so it cannot simply be copied from record to record.
bool IsReportFileItem(CScriptObject* item) {
  return NameEquals(item->GetProperty("Type").AsText(), "File");
}

// Keeps the order in which values first arrive: adding 5, 5, 7 and 5 to an empty list leaves 5, 7.
void AddOnce(CValueCollection* list, const CValue& value) {
  if (!list->Contains(value)) list->Add(value);
}

// The current user's name, or null with nobody logged in.
CValue CurrentUserName() {
  CScriptObject* user = FindReportUser(CurrentProjectUserId());
  return user ? CValue(user->GetProperty("Name")) : CValue();
}

// Who edited the report last and when; kept apart from the modification
// stamp, which comments move on.
void StampEdited(CScriptObject* report) {
  StampModified(report);
  report->SetProperty("EID", CValue(CurrentProjectUserId()));
  report->SetProperty("Editor", CurrentUserName());
  report->SetProperty("ETime", ReportRequestTime());
}

// Moves the draft's file of the item into the report: a new file object
// of the report, the stored file moved at commit, the draft's object and
// field removed. Nothing when the draft holds no such file.
void MoveDraftFile(CScriptObject* draft, CScriptObject* report, int32_t item_id) {
  CRecord* draft_record = AsRecord(draft);
  CObjectCollection* draft_files = GetObjectCollection(draft->GetObject("Files"));
  // The id 0 stands for no file. An id without an object in the draft's "Files" is treated the
  // same way below.
  const int32_t draft_file_id = draft_record->GetField(item_id).AsLong();
  CScriptObject* draft_file =
      draft_files && draft_file_id != 0 ? draft_files->Get(draft_file_id) : nullptr;
  if (!draft_file) return;
  // The report's file object is made before the copy is queued, since its id names the place the
  // stored file goes to.
  CScriptObject* file = AppendReportObject(ReportObjectList(report, "Files"));
  file->SetProperty("TimeStamp", ReportRequestTime());
  file->SetProperty("FileName", CValue(draft_file->GetProperty("FileName")));
  GetRoot()->GetFileQueue().QueueCopy("Personal", ReportDraftFileUser(), draft_file_id, "Report",
                                      file->GetId(), 0, true);
  // The name and the id have been taken by now, so the draft's object can go. With its field gone
  // too, the draft no longer points at a stored file it has given away.
  draft_files->Remove(draft_file_id);
  draft_record->RemoveField(item_id);
  AsRecord(report)->SetField(item_id, CValue(file->GetId()));
}

// Removes the report's file of the item and queues its stored file's
// removal.
void RemoveReportFile(CScriptObject* report, int32_t item_id) {
  CRecord* record = AsRecord(report);
  CObjectCollection* files = GetObjectCollection(report->GetObject("Files"));
  const int32_t file_id = record->GetField(item_id).AsLong();
  // With no list, no id or no such object nothing is queued, and the field stays as it is.
  if (!files || file_id == 0 || !files->Contains(file_id)) return;
  GetRoot()->GetFileQueue().QueueRemove("Report", nullptr, file_id, 0);
  files->Remove(file_id);
  record->RemoveField(item_id);
}

// Follows the items the form has now; fields of other items in the report stay untouched. An empty
// draft field is copied like any other and so clears the report's value.
void CopyItems(CScriptObject* draft, CScriptObject* report, bool replace_files) {
  CRecord* from = AsRecord(draft);
  CRecord* to = AsRecord(report);
  for (CScriptObject* item : CollectMembers(GetObjectCollection(GetReportFormItems()))) {
    const int32_t item_id = item->GetId();
    if (!IsReportFileItem(item)) {
      to->SetField(item_id, CValue(from->GetField(item_id)));
      continue;
    }
    // The old file goes even when the draft holds none, so a file taken out of the draft also
    // disappears from the report. A new report has no files yet and passes false.
    if (replace_files) RemoveReportFile(report, item_id);
    MoveDraftFile(draft, report, item_id);
  }
}

// A field switched off in the form is left alone, so changing an old report while times are
// disabled keeps the times it was stored with.
void CopyTimes(CScriptObject* draft, CScriptObject* report) {
  if (IsReportTimeEnabled()) {
    report->SetProperty("SetTime", CValue(draft->GetProperty("SetTime")));
    report->SetProperty("EndTime", CValue(draft->GetProperty("EndTime")));
  }
  if (IsReportPartnerEnabled()) report->SetProperty("Partner", CValue(draft->GetProperty("Partner")));
}

// The name is stored beside the id, so the report shows the name given when the list was written.
// ModifyReport builds the list again and takes the names afresh.
void AppendCompany(CScriptObject* report, int32_t company_id, const CValue& name) {
  CScriptObject* company = AppendReportObject(ReportObjectList(report, "Companies"));
  company->SetProperty("CID", CValue(company_id));
  company->SetProperty("Name", name);
}

void AppendMember(CScriptObject* report, int32_t user_id, const CValue& name) {
  CScriptObject* member = AppendReportObject(ReportObjectList(report, "Members"));
  member->SetProperty("UID", CValue(user_id));
  member->SetProperty("Name", name);
}

std::vector<int32_t> DraftIds(CScriptObject* draft, const char* name) {
  return CollectIntegers(FindValueList(draft, name));
}

}  // namespace

CScriptObject* FindReport(int32_t report_id) {
  // Turned away before the set is opened, so such an id gives null even where ReportSet would
  // throw.
  if (report_id <= 0) return nullptr;
  return ReportSet()->Get(report_id);
}

bool CanReadReport(int32_t report_id) { return IsReportReadable(FindReport(report_id)); }

CScriptObject* FindReportEvent(int32_t event_id, const CDate& date) {
  const int32_t user_id = CurrentProjectUserId();
  // User 0 has to be turned away here: an event whose "UID" reads as 0 would otherwise count as
  // made by a visitor who is not logged in.
  if (user_id == 0 || event_id <= 0 || !date.IsValid()) return nullptr;
  CCalendarIndex* index = GetCalendarIndex(GetSharedCalendar());
  // The lookup needs the date and the id together; an event that does not fall on the date is not
  // found.
  CScriptObject* event = index ? index->GetMember(DateValue(date), event_id) : nullptr;
  if (!event) return nullptr;
  if (event->GetProperty("UID").AsLong() == user_id) return event;
  std::vector<int32_t> users;
  GetEventUserIds(event, users);
  for (int32_t id : users) {
    if (id == user_id) return event;
  }
  return nullptr;
}

void AddReportReceived(int32_t user_id, CScriptObject* report) {
  CScriptObject* entry = GetReportUserEntry(user_id);
  CObjectCollection* received = GetObjectCollection(
      GetRelationObject(entry, "Received", 3, "Receivers", "ReportRelationList"));
  // The result is not needed. The call names the same relation from the report's side, with the
  // two list names swapped.
  GetRelationObject(report, "Receivers", 3, "Received", "Relation");
  if (!received) throw kErrorObjectNotFound;
  // Taking the report out first turns the insertion into a move: 3, 2, 1 with report 2 added
  // becomes 2, 3, 1, not a list with 2 twice.
  received->Remove(report->GetId());
  if (!received->AddHead(report)) throw kErrorObjectNotCreated;
}

int32_t EnterReport(bool is_private) {
  const int32_t user_id = RequireReportUser();
  const int32_t report_id =
      CreateReportFromDraft(user_id, CurrentUserName(), ReportRequestTime(), is_private);
  CleanNotifiedReports();
  return report_id;
}

// The creator and the time are handed in, so they need not be the current user and request; the
// draft is still the current user's. For creator 0 nobody is subscribed or given the report as its
// writer.
int32_t CreateReportFromDraft(int32_t creator_id, const CValue& creator_name,
                              const CValue& time, bool is_private) {
  CScriptObject* draft = GetReportDraft();
  const CValue date(draft->GetProperty("SetDate"));
  // Without a date the report could not be filed in the calendar.
  if (date.GetType() != CValue::kDate || !date.AsDate().IsValid()) throw kErrorBadDate;

  CScriptObject* report = CreateObjectIn("Report", GetReportSet());
  if (!ReportSet()->Add(report)) throw kErrorObjectNotCreated;
  const int32_t report_id = report->GetId();
  report->SetProperty("CTime", time);
  report->SetProperty("MTime", time);
  report->SetProperty("UID", CValue(creator_id));
  report->SetProperty("MID", CValue(creator_id));
  report->SetProperty("Creator", creator_name);
  report->SetProperty("Modifier", creator_name);
  report->SetProperty("Group", CValue(draft->GetProperty("Group")));
  // A public report simply has no value here, which is also the state MakeReportPublic restores.
  if (is_private) report->SetProperty("Private", CValue::True);
  report->SetProperty("Subject", CValue(draft->GetProperty("Subject")));
  report->SetProperty("SetDate", date);
  if (!CalendarIndex()->Add(date, report)) throw kErrorObjectNotCreated;
  CopyTimes(draft, report);
  CopyItems(draft, report, false);

  // Filled in the order creator, members, notified users. With creator 1, members 1 and 3 and
  // notified users 3 and 2 it becomes 1, 3, 2.
  CValueCollection* subscribes = ReportValueList(report, "Subscribes");
  if (creator_id != 0) AddOnce(subscribes, CValue(creator_id));
  for (int32_t user_id : DraftIds(draft, "Members")) {
    CScriptObject* user = FindReportUser(user_id);
    // Ids in the draft that no longer lead to a user are passed over, and the report is still
    // entered.
    if (!user) continue;
    AppendMember(report, user_id, CValue(user->GetProperty("Name")));
    AddOnce(subscribes, CValue(user_id));
  }
  for (int32_t company_id : DraftIds(draft, "Companies")) {
    CScriptObject* card = FindReportCompany(company_id);
    if (!card) continue;
    AppendCompany(report, company_id, CValue(card->GetProperty("LongName")));
    AddCompanyReportEntry(company_id, date.AsDate(), report_id);
  }
  CValueCollection* notify = ReportValueList(report, "Notify");
  for (int32_t user_id : DraftIds(draft, "Notify")) {
    if (!FindReportUser(user_id)) continue;
    AddOnce(notify, CValue(user_id));
    // Everybody notified is subscribed as well; ReleaseReport relies on this when it finds the
    // notices to drop through "Subscribes".
    AddOnce(subscribes, CValue(user_id));
    MarkReportNotified(user_id, report_id);
    AddReportReceived(user_id, report);
  }
  // A creator who is also in "Notify" was added in the loop already; the move in AddReportReceived
  // keeps the report there once.
  if (creator_id != 0 && FindReportUser(creator_id)) AddReportReceived(creator_id, report);
  return report_id;
}

int32_t EnterReportForEvent(int32_t event_id, const CDate& date, bool is_private) {
  // The report is entered whatever becomes of the event. If the event is missing or hidden from
  // the user, the report stays without a link.
  const int32_t report_id = EnterReport(is_private);
  CScriptObject* report = RequireReport(report_id);
  // Only a participant or the creator ties a report to the event.
  if (!FindReportEvent(event_id, date)) return report_id;
  const int32_t detached = DetachRegularOccurrence(date, event_id);
  // A detached occurrence has an id of its own, while 0 means that nothing was detached. Looking
  // the event up again puts "ReportID" on that single day and not on the whole series.
  CScriptObject* event = FindReportEvent(detached != 0 ? detached : event_id, date);
  if (!event) return report_id;
  report->SetProperty("SID", CValue(event->GetId()));
  event->SetProperty("ReportID", CValue(report_id));
  return report_id;
}

void ModifyReport(int32_t report_id) {
  CScriptObject* report = RequireReport(report_id);
  // Has to come before StampEdited, which moves the very stamp being checked.
  CheckEditStamp(report);
  CScriptObject* draft = GetReportDraft();
  StampEdited(report);
  report->SetProperty("Subject", CValue(draft->GetProperty("Subject")));
  // Copied before "SetDate" is overwritten, because the calendar index needs the old date to find
  // the entry.
  const CValue old_date(report->GetProperty("SetDate"));
  const CValue new_date(draft->GetProperty("SetDate"));
  const bool date_changed = new_date.AsDate().Compare(old_date.AsDate()) != 0;
  if (date_changed) {
    if (new_date.GetType() != CValue::kDate || !new_date.AsDate().IsValid()) throw kErrorBadDate;
    report->SetProperty("SetDate", new_date);
    // When the key cannot be changed in place, the entry is taken out under the old date and added
    // under the new one.
    if (!CalendarIndex()->ChangeKey(old_date, report_id, new_date)) {
      CalendarIndex()->Remove(old_date, report_id);
      CalendarIndex()->Add(new_date, report);
    }
  }

  const std::vector<int32_t> new_companies = DraftIds(draft, "Companies");
  CObjectCollection* companies = GetObjectCollection(ReportObjectList(report, "Companies"));
  // Compares the old list with the new one while the old one still exists. With old companies 3
  // and 5 and new ones 5 and 8, the entry of 3 goes here, and 8 gets its entry in the next loop.
  for (CScriptObject* company : CollectMembers(companies)) {
    const int32_t company_id = company->GetProperty("CID").AsLong();
    bool kept = false;
    for (int32_t id : new_companies) kept = kept || id == company_id;
    if (!kept) RemoveCompanyReportEntry(company_id, report_id);
  }
  companies->RemoveAll();
  for (int32_t company_id : new_companies) {
    CScriptObject* card = FindReportCompany(company_id);
    if (!card) continue;
    AppendCompany(report, company_id, CValue(card->GetProperty("LongName")));
    // A company's entry carries the report's date, so a new date means a new entry. With the date
    // unchanged an entry is added just where none exists.
    if (date_changed) {
      RemoveCompanyReportEntry(company_id, report_id);
      AddCompanyReportEntry(company_id, new_date.AsDate(), report_id);
    } else if (!FindCompanyReportEntry(company_id, report_id)) {
      AddCompanyReportEntry(company_id, new_date.AsDate(), report_id);
    }
  }

  CObjectCollection* members = GetObjectCollection(ReportObjectList(report, "Members"));
  // The ids are saved because the next step empties the list they come from.
  std::vector<int32_t> old_members;
  for (CScriptObject* member : CollectMembers(members)) {
    old_members.push_back(member->GetProperty("UID").AsLong());
  }
  members->RemoveAll();
  CValueCollection* subscribes = ReportValueList(report, "Subscribes");
  for (int32_t user_id : DraftIds(draft, "Members")) {
    CScriptObject* user = FindReportUser(user_id);
    if (!user) continue;
    AppendMember(report, user_id, CValue(user->GetProperty("Name")));
    bool was_member = false;
    for (int32_t id : old_members) was_member = was_member || id == user_id;
    // Only new members are subscribed. An old member who is not in "Subscribes" is not put back,
    // and a member who is dropped stays subscribed.
    if (!was_member) AddOnce(subscribes, CValue(user_id));
  }
  CopyTimes(draft, report);
  CopyItems(draft, report, true);
}

// Leaves the report itself in the set. The caller removes it afterwards, since the lists read here
// would be gone with it.
void ReleaseReport(CScriptObject* report) {
  const int32_t report_id = report->GetId();
  for (CScriptObject* company :
       CollectMembers(GetObjectCollection(report->GetObject("Companies")))) {
    RemoveCompanyReportEntry(company->GetProperty("CID").AsLong(), report_id);
  }
  for (int32_t user_id : CollectIntegers(FindValueList(report, "Subscribes"))) {
    if (FindReportUser(user_id)) ForgetReportNotified(user_id, report_id);
  }
  CObjectCollection* files = GetObjectCollection(report->GetObject("Files"));
  for (CScriptObject* item : CollectMembers(GetObjectCollection(GetReportFormItems()))) {
    if (!IsReportFileItem(item) || !files) continue;
    const int32_t file_id = AsRecord(report)->GetField(item->GetId()).AsLong();
    if (file_id == 0 || !files->Contains(file_id)) continue;
    GetRoot()->GetFileQueue().QueueRemove("Report", nullptr, file_id, 0);
    files->Remove(file_id);
  }
  // The event is then fetched by its id and not through FindReportEvent, which would hide it from
  // somebody who deletes the report without taking part in the event.
  const int32_t event_id = report->GetProperty("SID").AsLong();
  if (event_id == 0) return;
  // Only the event the report was tied to gives up its link.
  CPersistentObject* event = GetRoot()->GetDatabaseObject(event_id, "Calendar", 0);
  // Two reports may name one event. If reports 10 and 11 were both entered for it, its "ReportID"
  // is 11, and deleting 10 must leave that link alone.
  if (event && NameEquals(event->GetClassName(), "CalendarEvent") &&
      event->GetProperty("ReportID").AsLong() == report_id) {
    event->SetProperty("ReportID", CValue::Null);
  }
}

void DeleteReport(int32_t report_id) {
  CScriptObject* report = FindReport(report_id);
  if (!report) return;
  ReleaseReport(report);
  ReportSet()->Remove(report_id);
}

void DeleteAllReports() {
  CObjectCollection* set = ReportSet();
  CScriptObject* rows = GetReportSet()->GetObject("RowSet");
  while (rows) {
    // Each setting drops the page, so every round reads the set afresh.
    rows->SetProperty("Head", CValue());
    // One row is enough, as each round takes just the first report of the page.
    rows->SetProperty("Rows", CValue(1));
    const std::vector<CScriptObject*> page = CollectMembers(GetObjectCollection(rows));
    if (page.empty()) break;
    ReleaseReport(page.front());
    // A round that removes nothing would otherwise repeat for ever.
    if (!set->Remove(page.front()->GetId())) break;
  }
}

void MakeReportPublic(int32_t report_id) {
  CScriptObject* report = RequireReport(report_id);
  // "Notify" keeps its users, though reading no longer depends on it.
  report->SetProperty("Private", CValue::Null);
  StampEdited(report);
}
