/*
 * Keeps the report a user is writing, the draft, between requests, and fills, changes and checks
 * it. The Init functions clear it and fill it from defaults, an event or a report; SetReportDraft
 * takes over a submitted form; CheckReportDraft throws when something is missing or wrong. The
 * draft's record holds one field per form item under the item's id: a value, or for a file item
 * the id of an object in "Files". Stored files are handled by jobs on the file queue, so object,
 * field and job have to change together. "Modify" protects the notify list from being rebuilt.
 */
#include "modules/projects/report_drafts.h"

#include <string>
#include <vector>

#include "framework/files/file_paths.h"
#include "framework/files/uploaded_files.h"
#include "framework/office/office.h"
#include "modules/address/address_records.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_entry.h"
#include "modules/projects/report_store.h"
#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Names the storage area of draft files. The directory and the queue jobs must use the same part,
// or a job would look in a place that was not made.
constexpr const char* kDraftFilePart = "Personal";

CValue TimeValue(const CTimeOfDay& time) {
  CValue value;
  // A negative hour means that no time was given and becomes an empty value, which keeps it apart
  // from midnight, whose hour is 0.
  if (time.hour >= 0) value.SetTime(time);
  return value;
}

CValue WideText(const CValue& value) {
  CValue text;
  // Empty input stays an empty value, which the check for necessary fields relies on.
  if (!value.IsEmpty()) text.SetUString(value.AsUString());
  return text;
}

// Whether the fixed item of the form leaves its field in use: no such
// item, or its "Disable" empty.
bool IsFixedItemEnabled(const char* name) {
  CScriptObject* item = GetReportForm()->GetObject(name);
  return !item || item->GetProperty("Disable").IsEmpty();
}

bool IsFixedItemNecessary(const char* name) {
  CScriptObject* item = GetReportForm()->GetObject(name);
  // A disabled item is not necessary whatever its "Necessary" says, since nobody could fill it in.
  // A missing item is in use but not necessary.
  return item && item->GetProperty("Disable").IsEmpty() && !item->GetProperty("Necessary").IsEmpty();
}

std::vector<CScriptObject*> FormItems() {
  return CollectMembers(GetObjectCollection(GetReportFormItems()));
}

bool IsReportFileItem(CScriptObject* item) { return NameEquals(item->GetProperty("Type").AsText(), "File"); }

void AddOnce(CValueCollection* list, const CValue& value) {
  if (!list->Contains(value)) list->Add(value);
}

void EmptyList(CScriptObject* draft, const char* name) {
  // A list that does not exist is already empty and is passed over.
  if (CValueCollection* list = FindValueList(draft, name)) list->RemoveAll();
}

void SetItemDefaults(CScriptObject* draft) {
  CRecord* record = AsRecord(draft);
  for (CScriptObject* item : FormItems()) {
    record->SetField(item->GetId(), item->GetProperty("Default"));
  }
}

// A new file object of the draft named like `file_name`, with its
// directory made (101 when it cannot be); answers its id.
int32_t NewDraftFile(CScriptObject* draft, const CValue& file_name) {
  CScriptObject* files = ReportObjectList(draft, "Files");
  // The object comes first because its id also names the stored file; the caller queues the job
  // that supplies the contents and writes the id into the item's field.
  CScriptObject* file = AppendReportObject(files);
  file->SetProperty("TimeStamp", ReportRequestTime());
  file->SetProperty("FileName", file_name);
  CPathParts parts{kDraftFilePart};
  // The user's id is part of the path, so equal file ids in two users' drafts do not meet.
  AddPart(parts, ReportDraftFileUser());
  std::string directory;
  if (!GetRoot()->GetFilePaths().BuildFileDirPath(parts, directory, true)) throw kErrorUnexpected;
  return file->GetId();
}

// Removes the file object of that id from the draft's "Files" and queues
// its stored file's removal; nothing when the draft has no such file.
void RemoveDraftFile(CScriptObject* draft, int32_t file_id) {
  CObjectCollection* files = GetObjectCollection(draft->GetObject("Files"));
  // The id comes from a record field, which may be empty or hold a number that is no file of this
  // draft. Without this test such a number would queue the removal of a stored file.
  if (file_id == 0 || !files || !files->Contains(file_id)) return;
  GetRoot()->GetFileQueue().QueueRemove(kDraftFilePart, nullptr, ReportDraftFileUser(), file_id);
  files->Remove(file_id);
}

// The draft's company and member lists follow the card and user lists:
// an id that names nothing is passed over.
void AddExistingCompany(CValueCollection* companies, const CValue& id) {
  if (FindReportCompany(id.AsLong())) AddOnce(companies, CValue(id.AsLong()));
}

}  // namespace

// --- shared --------------------------------------------------------------------------

CScriptObject* GetReportDraft() {
  return GetPersonalReportChild("Draft", kInterfaceNamedLists, "Report");
}

bool IsReportPartnerEnabled() { return IsFixedItemEnabled("Partner"); }
bool IsReportTimeEnabled() { return IsFixedItemEnabled("Time"); }

CValue ReportRequestTime() {
  CValue value;
  // The time of the request and not of the clock, so objects made in one request carry the same
  // stamp.
  value.SetTimeStamp(GetRoot()->GetRequestTime());
  return value;
}

CScriptObject* FindReportUser(int32_t user_id) {
  // Ids of 0 or less stand for no user and are not looked up.
  return user_id > 0 ? FindOfficeUser(user_id) : nullptr;
}

CScriptObject* FindReportCompany(int32_t company_id) {
  if (company_id <= 0) return nullptr;
  CObjectCollection* cards = GetObjectCollection(GetCompanyCards());
  return cards ? cards->Get(company_id) : nullptr;
}

CValueCollection* ReportValueList(CScriptObject* object, const char* name) {
  CValueCollection* list =
      GetValueCollection(GetChildObject(object, name, kInterfaceValueCollection, "Items"));
  // Throws instead of answering null, so callers use the list without a test. Code that must cope
  // with a missing list calls FindValueList.
  if (!list) throw kErrorObjectNotFound;
  return list;
}

CScriptObject* ReportObjectList(CScriptObject* object, const char* name) {
  return GetChildObject(object, name, kInterfaceObjectCollection, "List");
}

CScriptObject* AppendReportObject(CScriptObject* list) {
  CScriptObject* entry = CreateObjectIn("Object", list);
  // An entry the list did not take is reported at once, so callers can rely on the entry being a
  // member.
  if (!GetObjectCollection(list)->Add(entry)) throw kErrorObjectNotCreated;
  return entry;
}

// Draft files are kept under the user who is logged in, so work on them fails with the login error
// when there is none.
int32_t ReportDraftFileUser() { return RequireReportUser(); }

// --- the draft -----------------------------------------------------------------------

void ClearReportDraft() {
  CScriptObject* draft = GetReportDraft();
  CObjectCollection* files = GetObjectCollection(draft->GetObject("Files"));
  if (files) {
    // The removals are queued before the list is emptied, because the ids that name the stored
    // files are found only there.
    for (CScriptObject* file : CollectMembers(files)) {
      GetRoot()->GetFileQueue().QueueRemove(kDraftFilePart, nullptr, ReportDraftFileUser(),
                                            file->GetId());
    }
    files->RemoveAll();
  }
  EmptyList(draft, "Companies");
  EmptyList(draft, "Members");
  EmptyList(draft, "Notify");
  for (const char* name : {"Group", "Subject", "Partner", "SetDate", "SetTime", "EndTime",
                           "Private", "Modify", "CGID"}) {
    // Clearing "Modify" among these makes the draft count as new again, so the next SetReportDraft
    // rebuilds its notify list.
    draft->SetProperty(name, CValue::Null);
  }
  // The item fields go as well; a file id left in one would point to an object that was just
  // removed.
  AsRecord(draft)->RemoveAllFields();
}

void InitReportDraft(int32_t company_id) {
  ClearReportDraft();
  CScriptObject* draft = GetReportDraft();
  if (company_id != 0) ReportValueList(draft, "Companies")->Add(CValue(company_id));
  // The writer is a member from the start, and SetReportDraft replaces the list with the members
  // submitted.
  ReportValueList(draft, "Members")->Add(CValue(RequireReportUser()));
  draft->SetProperty("SetDate", DateValue(ProjectToday()));
  SetItemDefaults(draft);
}

void InitReportDraftFromEvent(int32_t event_id, const CDate& date) {
  ClearReportDraft();
  CScriptObject* event = FindReportEvent(event_id, date);
  // An unknown event is no error: the user gets a blank draft, as from InitReportDraft without a
  // company.
  if (!event) {
    InitReportDraft(0);
    return;
  }
  CScriptObject* draft = GetReportDraft();
  const CValue start(event->GetProperty("SetTime"));
  const CValue end(event->GetProperty("EndTime"));
  // The two kinds of event keep their times differently: a series has plain times of day and needs
  // the date from the caller, a single event has full date and time values and brings its own
  // date.
  if (event->GetProperty("IsRegular").AsInt() != 0) {
    // A series: the occurrence clicked, at the series' times.
    draft->SetProperty("SetDate", DateValue(date));
    draft->SetProperty("SetTime", TimeValue(start.AsTime()));
    draft->SetProperty("EndTime", TimeValue(end.AsTime()));
  } else {
    draft->SetProperty("SetDate", DateValue(start.AsDateTime().date));
    if (IsReportTimeEnabled()) {
      draft->SetProperty("SetTime", TimeValue(start.AsDateTime().time));
      // Over several days the end time would read as one of the first day.
      if (start.AsDateTime().date.Compare(end.AsDateTime().date) == 0) {
        // Reached for 9:00 to 10:30 on one day. For 22:00 to 1:00 on the next day the end stays
        // empty; copied, it would make CheckReportDraft refuse a start after the end.
        draft->SetProperty("EndTime", TimeValue(end.AsDateTime().time));
      }
    }
  }
  const CValue company(event->GetProperty("CompanyID"));
  if (FindReportCompany(company.AsLong())) ReportValueList(draft, "Companies")->Add(company);
  CValueCollection* members = ReportValueList(draft, "Members");
  std::vector<int32_t> users;
  if (CValueCollection* list = GetValueCollection(event->GetObject("Users"))) {
    users = CollectIntegers(list);
  }
  for (int32_t user_id : users) {
    // Users who no longer exist are dropped, and one listed twice is added once.
    if (FindReportUser(user_id)) AddOnce(members, CValue(user_id));
  }
  SetItemDefaults(draft);
  // "Modify" stays empty here, so the draft counts as new and SetReportDraft works out whom to
  // notify.
  draft->SetProperty("Private", CValue(event->GetProperty("Private")));
}

void InitReportDraftFromReport(int32_t report_id) {
  CScriptObject* report = FindReport(report_id);
  if (!report) {
    InitReportDraft(0);
    return;
  }
  // Copying a private report's texts and files would hand them to anybody.
  if (!CanReadReport(report_id)) throw kErrorReportNotReadable;
  // Clearing waits until the report is found and may be read, so a refused copy does not touch the
  // draft or queue the removal of its files.
  ClearReportDraft();
  CScriptObject* draft = GetReportDraft();
  draft->SetProperty("Subject", CValue(report->GetProperty("Subject")));

  CValueCollection* companies = ReportValueList(draft, "Companies");
  for (CScriptObject* company : CollectMembers(GetObjectCollection(report->GetObject("Companies")))) {
    // The report's entries are objects with the company's id in "CID", while the draft keeps the
    // bare ids.
    AddExistingCompany(companies, company->GetProperty("CID"));
  }
  if (IsReportPartnerEnabled()) draft->SetProperty("Partner", CValue(report->GetProperty("Partner")));
  CValueCollection* members = ReportValueList(draft, "Members");
  for (CScriptObject* member : CollectMembers(GetObjectCollection(report->GetObject("Members")))) {
    const int32_t user_id = member->GetProperty("UID").AsLong();
    if (FindReportUser(user_id)) AddOnce(members, CValue(user_id));
  }
  draft->SetProperty("SetDate", CValue(report->GetProperty("SetDate")));
  if (IsReportTimeEnabled()) {
    draft->SetProperty("SetTime", CValue(report->GetProperty("SetTime")));
    draft->SetProperty("EndTime", CValue(report->GetProperty("EndTime")));
  }

  CRecord* from = AsRecord(report);
  CRecord* to = AsRecord(draft);
  CObjectCollection* report_files = GetObjectCollection(report->GetObject("Files"));
  for (CScriptObject* item : FormItems()) {
    const int32_t item_id = item->GetId();
    if (!IsReportFileItem(item)) {
      to->SetField(item_id, CValue(from->GetField(item_id)));
      continue;
    }
    // In a file item's field the number is the id of an object in the report's "Files".
    const int32_t old_id = from->GetField(item_id).AsLong();
    CScriptObject* old_file = report_files && old_id != 0 ? report_files->Get(old_id) : nullptr;
    // Without that object the draft's field stays empty, so it does not point to a file the draft
    // lacks.
    if (!old_file) continue;
    const int32_t new_id = NewDraftFile(draft, CValue(old_file->GetProperty("FileName")));
    // The draft gets a file of its own, so replacing or clearing it later leaves the report's file
    // alone. If item 3 of the report holds file 8 and the new draft object has id 1, stored file 8
    // is copied to draft file 1 and the draft's item 3 holds 1.
    GetRoot()->GetFileQueue().QueueCopy("Report", old_id, 0, kDraftFilePart,
                                        ReportDraftFileUser(), new_id, false);
    to->SetField(item_id, CValue(new_id));
  }

  CValueCollection* notify = ReportValueList(draft, "Notify");
  if (CValueCollection* from_notify = FindValueList(report, "Notify")) {
    for (int32_t user_id : CollectIntegers(from_notify)) {
      if (FindReportUser(user_id)) AddOnce(notify, CValue(user_id));
    }
  }
  // Without this mark the next SetReportDraft would empty the notify list just copied.
  draft->SetProperty("Modify", CValue::True);
  draft->SetProperty("Private", CValue(report->GetProperty("Private")));
  // The group is taken over only by the report's own writer; a copy made by anybody else starts
  // without one.
  if (report->GetProperty("UID").AsLong() == CurrentProjectUserId()) {
    draft->SetProperty("Group", CValue(report->GetProperty("Group")));
  }
}

void SetReportDraft(const CValue& subject, const CValue& partner, const CDate& date,
                    const CTimeOfDay& start, const CTimeOfDay& end,
                    const CNameValueList& parameters, const CUploadedFiles* uploads) {
  CScriptObject* draft = GetReportDraft();
  const int32_t writer = RequireReportUser();
  draft->SetProperty("Subject", WideText(subject));
  if (IsReportPartnerEnabled()) draft->SetProperty("Partner", WideText(partner));
  // A date that is not valid is stored as empty and not refused here; CheckReportDraft reports it
  // later.
  draft->SetProperty("SetDate", date.IsValid() ? DateValue(date) : CValue());
  // While the form has the time switched off, values already in the draft are left as they are.
  if (IsReportTimeEnabled()) {
    draft->SetProperty("SetTime", TimeValue(start));
    draft->SetProperty("EndTime", TimeValue(end));
  }
  // A draft marked by SetReportDraftNotify or copied from a report keeps its notify list;
  // otherwise the list is built anew from the members, the companies' users and the users ticked.
  const bool is_new = draft->GetProperty("Modify").IsEmpty();
  CValueCollection* notify = ReportValueList(draft, "Notify");
  if (is_new) notify->RemoveAll();
  // Nobody needs telling of what they wrote themselves.
  auto add_notify = [&](int32_t user_id) {
    // When user 5 writes a report with the members 5 and 9, only 9 is added. For a marked draft
    // this does nothing, so the loops below can call it without asking.
    if (is_new && user_id != writer) AddOnce(notify, CValue(user_id));
  };

  CValueCollection* members = ReportValueList(draft, "Members");
  // The submitted form is the whole truth: members it does not name are gone. An empty result is
  // accepted here and refused by CheckReportDraft when lists are required.
  members->RemoveAll();
  for (const CNameValuePair* pair : parameters.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Member") || pair->value.IsEmpty()) continue;
    const int32_t user_id = pair->value.AsLong();
    if (!FindReportUser(user_id)) continue;
    AddOnce(members, CValue(user_id));
    add_notify(user_id);
  }
  CValueCollection* companies = ReportValueList(draft, "Companies");
  companies->RemoveAll();
  for (const CNameValuePair* pair : parameters.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Company") || pair->value.IsEmpty()) continue;
    const int32_t company_id = pair->value.AsLong();
    CScriptObject* card = FindReportCompany(company_id);
    // An unknown company adds neither itself nor any users to notify.
    if (!card) continue;
    AddOnce(companies, CValue(company_id));
    // A card nobody has put users in charge on is left unwritten.
    if (CValueCollection* in_charge = FindValueList(card, "Users")) {
      for (int32_t user_id : CollectIntegers(in_charge)) add_notify(user_id);
    }
  }
  // A user ticked under "Notify" is told as well; "exactly the users ticked"
  // (SetReportDraftNotify) only drops the members and the companies' users.
  for (const CNameValuePair* pair : parameters.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Notify") || pair->value.IsEmpty()) continue;
    const int32_t user_id = pair->value.AsLong();
    if (FindReportUser(user_id)) add_notify(user_id);
  }

  CRecord* record = AsRecord(draft);
  // Removals run before the uploads, so a request that removes an item's file and also sends a new
  // one ends with the new file.
  for (const CNameValuePair* pair : parameters.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Remove")) continue;
    const int32_t item_id = pair->value.AsLong();
    // Has to be read before the field is removed, as the field is the only link from the item to
    // its file.
    const int32_t file_id = record->GetField(item_id).AsLong();
    record->RemoveField(item_id);
    RemoveDraftFile(draft, file_id);
  }
  for (CScriptObject* item : FormItems()) {
    const int32_t item_id = item->GetId();
    const std::string key = std::to_string(item_id);
    if (!IsReportFileItem(item)) {
      // An item missing from the request is overwritten with what the lookup gives for it, so its
      // old text does not survive by being left out.
      record->SetField(item_id, CValue(parameters.GetValue(key.c_str())));
      continue;
    }
    const CUploadedFile* upload = uploads ? uploads->FindByNumber(item_id) : nullptr;
    // No upload means "keep the file", unlike a text item; only "Remove" or a new upload takes the
    // old one away.
    if (!upload) continue;
    const int32_t old_id = record->GetField(item_id).AsLong();
    if (old_id != 0) {
      // The old file goes before the new one is made. If item 4 holds file 2, the removal of file
      // 2 is queued, a new object is added, the upload is queued under its id, and item 4 then
      // holds that id.
      RemoveDraftFile(draft, old_id);
      record->RemoveField(item_id);
    }
    const int32_t file_id = NewDraftFile(draft, upload->value);
    GetRoot()->GetFileQueue().QueueWrite(upload, kDraftFilePart, nullptr, ReportDraftFileUser(),
                                         file_id);
    record->SetField(item_id, CValue(file_id));
  }
  draft->SetProperty("Group", CValue(parameters.GetValue("Group")));
  draft->SetProperty("CGID", CValue(parameters.GetValue("CGID")));
}

void CheckReportDraft(bool require_companies_and_members) {
  CScriptObject* draft = GetReportDraft();
  // Changes nothing and throws the first problem found, so the order of the tests decides which
  // error the user sees. With false, missing companies and members are accepted.
  if (require_companies_and_members) {
    CValueCollection* companies = FindValueList(draft, "Companies");
    CValueCollection* members = FindValueList(draft, "Members");
    if (!companies || companies->GetCount() == 0 || !members || members->GetCount() == 0) {
      throw kErrorBlankText;
    }
  }
  const CValue& date = draft->GetProperty("SetDate");
  // The type is tested before the date is read, so an empty value or one of another kind is
  // refused as well.
  if (date.GetType() != CValue::kDate || !date.AsDate().IsValid()) throw kErrorBadDate;
  if (IsFixedItemNecessary("Partner") && draft->GetProperty("Partner").IsEmpty()) {
    throw kErrorBlankText;
  }
  if (IsReportTimeEnabled()) {
    const CValue& start_value = draft->GetProperty("SetTime");
    const CValue& end_value = draft->GetProperty("EndTime");
    const CTimeOfDay start = start_value.IsEmpty() ? CTimeOfDay() : start_value.AsTime();
    const CTimeOfDay end = end_value.IsEmpty() ? CTimeOfDay() : end_value.AsTime();
    auto is_null = [](const CTimeOfDay& time) {
      // Only a time with all four parts at -1 counts as not given; one with some parts missing is
      // a wrong time and is refused below.
      return time.hour == -1 && time.minute == -1 && time.second == -1 && time.hundredths == -1;
    };
    if ((!is_null(start) && !start.IsValid()) || (!is_null(end) && !end.IsValid())) {
      throw kErrorReportTimeRange;
    }
    // Start 14:00 with end 13:00 is refused, while equal times pass. With just one of the two
    // given there is nothing to compare.
    if (start.IsValid() && end.IsValid() && start.Compare(end) > 0) throw kErrorReportTimeRange;
    // Either time satisfies a form that makes the time necessary; only the lack of both is an
    // error.
    if (IsFixedItemNecessary("Time") && !start.IsValid() && !end.IsValid()) {
      throw kErrorBlankText;
    }
  }
  CRecord* record = AsRecord(draft);
  for (CScriptObject* item : FormItems()) {
    // File items are passed over even when marked necessary, so a missing file does not stop a
    // report.
    if (IsReportFileItem(item) || item->GetProperty("Necessary").IsEmpty()) continue;
    if (record->GetField(item->GetId()).IsEmpty()) throw kErrorBlankText;
  }
}

void SetReportDraftNotify(const CNameValueList& parameters) {
  CScriptObject* draft = GetReportDraft();
  CValueCollection* notify = ReportValueList(draft, "Notify");
  notify->RemoveAll();
  for (const CNameValuePair* pair : parameters.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Notify") || pair->value.IsEmpty()) continue;
    const int32_t user_id = pair->value.AsLong();
    // The writer is not left out here, unlike in SetReportDraft: this list holds the users ticked,
    // whoever they are.
    if (user_id != 0) AddOnce(notify, CValue(user_id));
  }
  // Makes a later SetReportDraft keep this selection instead of rebuilding the list.
  draft->SetProperty("Modify", CValue::True);
}

void AddReportDraftCompany(const CValue& company_id) {
  if (company_id.IsEmpty()) return;
  // Adds to the companies already chosen, and a company that is listed already is not added again.
  // A later SetReportDraft replaces the list, so the company must then be among those submitted.
  AddOnce(ReportValueList(GetReportDraft(), "Companies"), CValue(company_id.AsLong()));
}
