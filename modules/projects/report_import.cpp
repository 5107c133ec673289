/*
 * Turns the rows of a user's CSV file into reports. ImportReportFile makes the database writable,
 * runs the queued file operations and gives ImportReportRow to the CSV driver as its row handler.
 * ImportRow first reads the columns strictly from left to right, then fills the current user's
 * draft, creates the report from it and appends companies and members by report id. Failures
 * inside travel as thrown integers and become return codes at the row boundary, so the driver gets
 * a code for a refused row.
 */
#include "modules/projects/report_import.h"

#include <string>
#include <string_view>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/database_entry.h"
#include "framework/files/file_paths.h"
#include "framework/formats/arg_list.h"
#include "framework/groupware/csv_import.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/office.h"
#include "modules/address/address_cards.h"
#include "modules/address/address_personal.h"
#include "modules/address/report_entries.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_drafts.h"
#include "modules/projects/report_entry.h"
#include "modules/projects/report_store.h"
#include "platform/files/file.h"
#include "platform/process/scope_exit.h"
#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"
#include "store/values/date_parse.h"

namespace {

// The file an import reads: the importing user's own upload,
// "Personal/<user id>/ReportImport", so two users importing at once never
// read or replace each other's file.
constexpr const char* kImportDirectory = "Personal";
constexpr const char* kImportFile = "ReportImport";

// Relative to kImportDirectory: user 12 gives "12/ReportImport". RemoveImportFile builds the same
// place from three path parts, so the two must change together.
std::string ImportFileName(int32_t user_id) {
  return std::to_string(user_id) + "/" + kImportFile;
}

// One company of a row. An id of 0 marks a company without a card, whose name is the text typed in
// the file; otherwise the name is the card's own.
struct CompanyEntry {
  int32_t id;
  CValue name;
};

struct MemberEntry {
  int32_t id;
  CValue name;
};

// Empty text leaves the value as constructed instead of storing an empty string in it.
CValue Wide(std::u16string_view text) {
  CValue value;
  if (!text.empty()) value.SetUString(CUString::FromUTF16(text));
  return value;
}

// Strips U+0020 only, so tabs and other blanks stay. The result is a view into the caller's buffer
// and must not outlive it.
std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// The row's next column, trimmed; empty past the last one.
class Columns {
 public:
  // Holds a reference, so the row must outlive this reader.
  explicit Columns(const CArgList& row) : row_(row) {}
  // Each call uses up one column, because position_ moves on with it. A column has to be taken
  // even when its value ends up unused, or the later fields shift by one.
  CUString Next() {
    const CUString& field = CArgList::NextArg(row_, position_);
    return CUString::FromUTF16(Trimmed(field.text()));
  }

 private:
  const CArgList& row_;
  int32_t position_ = 0;
};

// The non-empty trimmed pieces of the text between ";".
std::vector<std::u16string_view> Pieces(std::u16string_view text) {
  std::vector<std::u16string_view> pieces;
  while (true) {
    // Without a further ";" the end is npos and substr takes the whole rest. " S01/Sakura;;/Free "
    // gives "S01/Sakura" and "/Free"; the empty middle piece is dropped.
    const size_t end = text.find(u';');
    const std::u16string_view piece = Trimmed(text.substr(0, end));
    if (!piece.empty()) pieces.push_back(piece);
    if (end == std::u16string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pieces;
}

// The locale text of a wide piece, as the address book's indexes take it.
std::string LocaleText(std::u16string_view text) { return Wide(text).AsText(); }

// Companies "sign/name": a card by its sign, or (empty sign) a company
// without a card. false when a sign names no card.
bool ReadCompanies(const CUString& column, std::vector<CompanyEntry>& entries) {
  for (std::u16string_view piece : Pieces(column.text())) {
    const size_t slash = piece.find(u'/');
    // Without a slash the whole piece is the sign, so "S01" alone is enough to name a card.
    const std::u16string_view sign = piece.substr(0, slash);
    const std::u16string_view name =
        slash == std::u16string_view::npos ? std::u16string_view() : piece.substr(slash + 1);
    // "/Free" lands here and becomes id 0 with the name "Free".
    if (sign.empty()) {
      entries.push_back({0, Wide(name)});
      continue;
    }
    CScriptObject* card = FindCompanyBySign(LocaleText(sign).c_str());
    if (!card) return false;
    // Once the sign finds a card, the name written in the file is ignored in favour of the card's
    // "LongName".
    entries.push_back({card->GetId(), CValue(card->GetProperty("LongName"))});
  }
  return true;
}

// Unlike an unknown company sign, an unknown member name does not refuse the row: it is kept as
// typed with id 0.
std::vector<MemberEntry> ReadMembers(const CUString& column) {
  std::vector<MemberEntry> entries;
  for (std::u16string_view piece : Pieces(column.text())) {
    CScriptObject* user = FindUserByName(LocaleText(piece).c_str());
    if (user) {
      entries.push_back({user->GetId(), CValue(user->GetProperty("Name"))});
    } else {
      entries.push_back({0, Wide(piece)});
    }
  }
  return entries;
}

void AddParameter(CNameValueList& list, const char* name, const CValue& value) {
  list.AddNamed(name)->value = value;
}

// An import makes far more reports than it touches again: each one waits
// for the commit as its record, a fraction of the object's memory
// (CObjectDatabase::Stow).
void StowReport(int32_t report_id) {
  auto* set = static_cast<CPersistentObject*>(GetReportSet()->GetInterface(kInterfaceStoredObject));
  if (CObjectDatabase* database = set ? set->GetDatabase() : nullptr) {
    database->StowLoaded(report_id);
  }
}

// Nothing is written until all columns are read, so a bad sign or an empty list refuses the row
// without leaving a report. The calls to Next must keep the column order of the file.
int32_t ImportRow(const CArgList& row) {
  const bool partner_enabled = IsReportPartnerEnabled();
  const bool time_enabled = IsReportTimeEnabled();
  CNameValueList row_parameters;
  Columns columns(row);

  const CUString subject = columns.Next();
  const CUString creator = columns.Next();
  // An unknown creator only yields id 0; the name as typed still goes to CreateReportFromDraft.
  CScriptObject* creator_user = FindUserByName(LocaleText(creator.text()).c_str());
  const int32_t creator_id = creator_user ? creator_user->GetId() : 0;
  AddParameter(row_parameters, "Group", Wide(columns.Next().text()));
  CValue created;
  CDateTime created_time;
  // The file's stamp is a time of the importing user's day, as the report
  // page shows it back to them.
  if (ParseDateTimeU(columns.Next(), created_time) && created_time.IsValid()) {
    created.SetTimeStamp(created_time.GetTimeStampInZone(GetSessionTimeZone()));
  }
  std::vector<CompanyEntry> companies;
  if (!ReadCompanies(columns.Next(), companies)) return kErrorReportImportSign;
  // The column exists only while the form uses the partner. When it does not, nothing is taken and
  // the next column is the member list.
  const CUString partner = partner_enabled ? columns.Next() : CUString();
  const std::vector<MemberEntry> members = ReadMembers(columns.Next());
  CDate date;
  // A date that cannot be read is not refused here: it goes into the draft as null and is left to
  // CheckReportDraft.
  if (!ParseDateU(columns.Next(), date) || !date.IsValid()) date.SetNull();
  CTimeOfDay start;
  CTimeOfDay end;
  if (time_enabled) {
    if (!ParseTimeU(columns.Next(), start)) start.SetNull();
    if (!ParseTimeU(columns.Next(), end)) end.SetNull();
  }
  // The values follow the order of the form's item collection, and each is stored under its item's
  // id. File items have no column, so they must be skipped before Next is called.
  for (CScriptObject* item : CollectMembers(GetObjectCollection(GetReportFormItems()))) {
    if (NameEquals(item->GetProperty("Type").AsText(), "File")) continue;
    AddParameter(row_parameters, std::to_string(item->GetId()).c_str(),
                 Wide(columns.Next().text()));
  }
  // Whatever text is left after trimming makes the report private, even "0" or "no".
  const bool is_private = !columns.Next().text().empty();
  // Kept in a named variable because Pieces returns views into its text, which has to live through
  // the loop. Names of nobody are passed over.
  const CUString notify = columns.Next();
  for (std::u16string_view name : Pieces(notify.text())) {
    if (CScriptObject* user = FindUserByName(LocaleText(name).c_str())) {
      AddParameter(row_parameters, "Notify", CValue(user->GetId()));
    }
  }
  if (companies.empty() || members.empty()) return kErrorBlankText;

  try {
    // Successive rows share the same user's draft, so it is emptied first and a row cannot inherit
    // values from the one before.
    ClearReportDraft();
    SetReportDraftNotify(row_parameters);
    SetReportDraft(Wide(subject.text()), Wide(partner.text()), date, start, end, row_parameters,
                   nullptr);
    CheckReportDraft(false);
    const int32_t report_id =
        CreateReportFromDraft(creator_id, Wide(creator.text()), created, is_private);
    // These entries need the new report's id, so they come after its creation; an error here
    // refuses the row while the report already exists.
    for (const CompanyEntry& company : companies) {
      AddReportCompany(report_id, company.id, company.name);
    }
    for (const MemberEntry& member : members) AddReportMember(report_id, member.id, member.name);
    StowReport(report_id);
  } catch (int code) {
    return code;
  }
  return 0;
}

// A refused import commits nothing, so the removal the driver queued
// never runs: the file goes now, and no later import can read it.
void RemoveImportFile() {
  COffice* root = GetRoot();
  // The driver may still hold the file open, so it is closed before the removal.
  if (auto* office = dynamic_cast<CGroupwareOffice*>(root)) office->GetCsvFile().Close();
  CPathParts parts{kImportDirectory, std::to_string(RequireReportUser()), kImportFile};
  std::string path;
  if (root->GetFilePaths().BuildFilePath(parts, path, false)) platform::RemoveFile(path);
}

// The "Report" database, opened for writing and held to the commit, so a
// second import waits until this one is done.
void OpenReportDatabaseForWriting() {
  CDatabaseEntry* entry = GetRoot()->GetDatabaseEntry("Report");
  // The mode counts only at opening, so it is set before GetReportRoot reaches for the database.
  // If the request already opened it read-only, the mode check below refuses the import.
  if (entry && !entry->database.IsOpen()) entry->open_mode = CDatabaseEntry::kWritable;
  GetReportRoot();
  if (!entry || !entry->database.IsOpen() ||
      entry->database.GetMode() <= CObjectDatabase::kModeReadOnly) {
    throw kErrorCommitFailed;
  }
}

}  // namespace

int32_t ImportReportRow(CArgList& row, void* parameters) {
  if (!parameters) return -1;
  try {
    return ImportRow(row);
  } catch (int code) {
    return code;
  }
}

void AddReportCompany(int32_t report_id, int32_t company_id, const CValue& name) {
  CScriptObject* report = FindReport(report_id);
  if (!report) throw kErrorObjectNotFound;
  RequireNonBlank(name.AsText());
  CScriptObject* company = AppendReportObject(ReportObjectList(report, "Companies"));
  company->SetProperty("CID", CValue(company_id));
  company->SetProperty("Name", name);
  // Id 0, or an id without a card, ends here: only a company with a card also gets an entry in its
  // own report list, filed under the report's date.
  if (!FindReportCompany(company_id)) return;
  const CValue& date = report->GetProperty("SetDate");
  if (date.GetType() != CValue::kDate) throw kErrorBadDate;
  AddCompanyReportEntry(company_id, date.AsDate(), report_id);
}

void AddReportMember(int32_t report_id, int32_t user_id, const CValue& name) {
  CScriptObject* report = FindReport(report_id);
  if (!report) throw kErrorObjectNotFound;
  RequireNonBlank(name.AsText());
  CScriptObject* member = AppendReportObject(ReportObjectList(report, "Members"));
  member->SetProperty("UID", CValue(user_id));
  member->SetProperty("Name", name);
}

void ImportReportFile(int32_t header_row) {
  OpenReportDatabaseForWriting();
  const std::string file = ImportFileName(RequireReportUser());
  GetRoot()->GetFileOperations().Run();
  // Armed before the import, so a thrown error removes the file just as a refused row does. Only
  // the Dismiss after a full success leaves the removal to the driver's queue.
  platform::ScopeExit remove([] { RemoveImportFile(); });
  const int32_t refused = ImportCSV(nullptr, kImportDirectory, file.c_str(), header_row,
                                    &ImportReportRow, &GetRequestParameters());
  if (refused != 0) throw kErrorReportImportRefused;
  remove.Dismiss();
}
