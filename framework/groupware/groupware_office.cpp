#include "framework/groupware/groupware_office.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/cgi/cgi_environment.h"
#include "framework/cgi/cgi_request.h"
#include "framework/cgi/cookies.h"
#include "framework/cgi/request_parameters.h"
#include "framework/credentials/login_session.h"
#include "framework/files/database_files.h"
#include "framework/files/directory_helpers.h"
#include "framework/files/error_detail.h"
#include "framework/module_api/module_services.h"
#include "framework/module_api/new_mail_check.h"
#include "framework/office/office_errors.h"
#include "framework/request/cgi_application.h"
#include "framework/request/request_errors.h"
#include "framework/templates/template.h"
#include "platform/files/file.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_system.h"
#include "platform/files/file_names.h"
#include "platform/files/standard_output.h"
#include "platform/process/scope_exit.h"
#include "platform/process/system_info.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// A personal database is built under this name and the building process's
// id beside its place; a sign-in killed half-way leaves it there.
constexpr const char* kBuildingPrefix = ".new-";
constexpr int64_t kBuildingLifetimeSeconds = 3600;
// How long a first sign-in waits for another publishing a personal database:
// the database's own wait.
constexpr int32_t kPublishTurnWaitMs = 10000;

// The names of the module databases, in the order in which they are kept,
// searched and committed (Personal, first here, commits last).
constexpr const char* kModuleNames[CGroupwareOffice::kModuleCount] = {
    "Personal", "Calendar", "Cabinet", "Forum",    "Message",
    "Address",  "Project",  "WorkFlow", "Biz",     "Report"};
constexpr size_t kPersonal = 0;

const CValue& TextResult(const char* text) {
  CValue::Result.SetText(text);
  return CValue::Result;
}

const char* ProgramFileName() {
  const CCgiApplication* program = GetProgramObject();
  const char* name = program ? program->GetProgramFileName() : nullptr;
  return name ? name : CGroupwareOffice::kProgramFileName;
}

}  // namespace

CGroupwareOffice::CGroupwareOffice()
    : modules_{CDatabaseEntry(kModuleNames[0], CDatabaseEntry::kWritable),
               CDatabaseEntry(kModuleNames[1], CDatabaseEntry::kWritableOnPost),
               CDatabaseEntry(kModuleNames[2], CDatabaseEntry::kWritableOnPost),
               CDatabaseEntry(kModuleNames[3], CDatabaseEntry::kWritableOnPost),
               CDatabaseEntry(kModuleNames[4], CDatabaseEntry::kWritableOnPost),
               CDatabaseEntry(kModuleNames[5], CDatabaseEntry::kWritableOnPost),
               CDatabaseEntry(kModuleNames[6], CDatabaseEntry::kWritableOnPost),
               CDatabaseEntry(kModuleNames[7], CDatabaseEntry::kWritableOnPost),
               CDatabaseEntry(kModuleNames[8], CDatabaseEntry::kWritableOnPost),
               CDatabaseEntry(kModuleNames[9], CDatabaseEntry::kWritableOnPost)} {}

CGroupwareOffice::~CGroupwareOffice() = default;

// --- names -------------------------------------------------------------------

const CValue& CGroupwareOffice::GetProperty(const char* name) {
  if (NameEquals(name, "QVServer") || NameEquals(name, "WorkFlowServer")) {
    return TextResult(ProgramFileName());
  }
  if (NameEquals(name, "SlashImagePath")) return TextResult("/qrv4v2");
  if (NameEquals(name, "ImagePath")) return TextResult("qrv4v2");
  if (NameEquals(name, "ErrorDetailIsAvailable")) {
    return GetErrorDetail().available != 0 ? CValue::True : CValue::False;
  }
  if (NameEquals(name, "ErrorDetailCode")) {
    const CErrorDetail& detail = GetErrorDetail();
    if (detail.available == 0) return TextResult("(no detail error code)");
    CValue::Result.SetInt(detail.code);
    return CValue::Result;
  }
  if (NameEquals(name, "ErrorDetailMessage")) {
    const CErrorDetail& detail = GetErrorDetail();
    if (detail.available == 0) return TextResult("(no detail message)");
    return TextResult(detail.message.c_str());
  }
  if (NameEquals(name, "ErrorDetailAddress")) {
    const CErrorDetail& detail = GetErrorDetail();
    if (detail.address.empty()) return CValue::Null;
    return TextResult(detail.address.c_str());
  }
  if (NameEquals(name, "LocationPath")) {
    CCgiApplication* program = GetProgramObject();
    std::string url;
    if (!program || !program->GetBaseUrl(url)) return CValue::Null;
    return TextResult(url.c_str());
  }
  if (NameEquals(name, "ServerOS")) {
    std::string text;
    if (!platform::GetOperatingSystemText(&text)) return CValue::Null;
    return TextResult(text.c_str());
  }
  return COffice::GetProperty(name);
}

CCSVFile& CGroupwareOffice::GetCsvFile() {
  const CValue& asked = GetRequestParameters().GetValue("FileEncoding");
  csv_file_.SetAskedEncoding(asked.GetType() != CValue::kNull ? asked.AsText() : "");
  return csv_file_;
}

CScriptObject* CGroupwareOffice::GetObject(const char* name) {
  if (NameEquals(name, "x")) return &page_helper_;
  if (NameEquals(name, "CSVFile")) return &GetCsvFile();
  for (CDatabaseEntry& entry : modules_) {
    if (NameEquals(name, entry.name)) return GetModuleObject(entry);
  }
  if (NameEquals(name, "Command")) return &commands_;
  if (NameEquals(name, "MIME")) return &mime_;
  if (NameEquals(name, "QVAdmin")) return &admin_;
  if (NameEquals(name, "Modules")) return &module_switches_;
  if (NameEquals(name, "Errors")) return &errors_;
  if (NameEquals(name, "Args")) return &args_;
  return COffice::GetObject(name);
}

CScriptObject* CGroupwareOffice::GetModuleObject(CDatabaseEntry& entry) {
  if (!entry.database.IsOpen()) {
    if (&entry == &modules_[kPersonal]) {
      CScriptObject* user = GetCurrentUser();
      if (!user) return nullptr;
      if (!OpenDatabase(entry, user->GetId(), nullptr, 1)) CreatePersonalDatabase(user);
    } else if (!OpenDatabase(entry, 0, nullptr, 1)) {
      return nullptr;
    }
  }
  return entry.database.GetRootObject(entry.name);
}

size_t CGroupwareOffice::ModuleIndex(const CDatabaseEntry& entry) const {
  for (size_t index = 0; index < kModuleCount; ++index) {
    if (&modules_[index] == &entry) return index;
  }
  return kModuleCount;
}

namespace {

// The token of a run plan that asks for other users' databases first.
constexpr const char* kUsersFirstToken = "u";

bool PlanReadsUsersFirst(const std::string& plan) {
  std::istringstream items(plan);
  std::string item;
  while (items >> item) {
    if (item == kUsersFirstToken) return true;
  }
  return false;
}

}  // namespace

void CGroupwareOffice::BeforeOpeningDatabase(CDatabaseEntry& entry) {
  const size_t index = ModuleIndex(entry);
  if (index == kModuleCount) return;
  if (!users_read_first_ && GetCurrentUser()) {
    users_read_first_ = true;
    const CCgiApplication* program = GetProgramObject();
    if (program != nullptr && PlanReadsUsersFirst(program->GetRunPlan())) ReadOtherUsersFirst();
  }
  if (index == kPersonal) return;
  CDatabaseEntry& personal = modules_[kPersonal];
  if (!personal.database.IsOpen() && GetCurrentUser()) GetModuleObject(personal);
  OpenPlannedDatabases();
}

void CGroupwareOffice::OpenPlannedDatabases() {
  if (plan_taken_) return;
  plan_taken_ = true;
  const CCgiApplication* program = GetProgramObject();
  if (program == nullptr || program->GetRunPlan().empty()) return;
  // "<index><r|w> ...": the entries in ascending order, "w" for a database
  // that was open for writing.
  std::istringstream plan(program->GetRunPlan());
  std::string item;
  size_t last = kPersonal;
  while (plan >> item) {
    if (item == kUsersFirstToken) continue;
    const size_t index = static_cast<size_t>(std::strtoul(item.c_str(), nullptr, 10));
    if (index <= last || index >= kModuleCount) return;
    last = index;
    CDatabaseEntry& planned = modules_[index];
    if (planned.database.IsOpen()) continue;
    if (item.back() == 'w') planned.open_mode = CDatabaseEntry::kWritable;
    GetModuleObject(planned);
  }
}

int32_t CGroupwareOffice::BookkeepingOpen(const CDatabaseEntry& entry) {
  if (&entry != &modules_[kPersonal] || entry.open_mode != CDatabaseEntry::kWritable ||
      IsPost() != 0 || GetBackupFlag() != 0) {
    return kNoBookkeeping;
  }
  // Below the floor, with room for the least a commit can add to the file
  // and its mirror, the view reads only.
  int64_t free_bytes = 0;
  if (GetDiskFreeSpace64(GetFilePaths().GetDataDirectoryPath(), free_bytes) &&
      free_bytes < kMinimumFreeBytes + 2 * int64_t{CObjectDatabase::kGrowthUnit}) {
    return kBookkeepingWithoutRoom;
  }
  return kBookkeeping;
}

bool CGroupwareOffice::OpensOutOfOrder(const CDatabaseEntry& entry) {
  const size_t index = ModuleIndex(entry);
  if (index == kPersonal || index == kModuleCount) return false;
  const auto is_open = [](const CDatabaseEntry& later) { return later.database.IsOpen(); };
  const bool holds_later = std::any_of(modules_.begin() + index + 1, modules_.end(), is_open);
  const CCgiApplication* program = GetProgramObject();
  return holds_later && program != nullptr && program->CanRunAgain();
}

std::string CGroupwareOffice::PlanOfHeldDatabases(const CDatabaseEntry* asked) const {
  std::string plan;
  for (size_t index = kPersonal + 1; index < kModuleCount; ++index) {
    const CDatabaseEntry& each = modules_[index];
    if (each.database.IsOpen()) {
      const bool writes = each.database.GetMode() > CObjectDatabase::kModeReadOnly;
      plan += std::to_string(index) + (writes ? "w " : "r ");
    } else if (&each == asked) {
      // In the mode this run asks for: a command may have asked for writing.
      plan += std::to_string(index) + (each.open_mode == CDatabaseEntry::kWritable ? "w " : "r ");
    }
  }
  return plan;
}

void CGroupwareOffice::WaitsOutOfOrder(CDatabaseEntry& entry) {
  CCgiApplication* program = GetProgramObject();
  if (program == nullptr) return;
  std::string plan = PlanOfHeldDatabases(&entry);
  // A run that read other users' databases first goes on doing so.
  if (PlanReadsUsersFirst(program->GetRunPlan())) plan = std::string(kUsersFirstToken) + " " + plan;
  program->RunAgain(plan);
}

bool CGroupwareOffice::HoldsModuleDatabases() const {
  return std::any_of(modules_.begin(), modules_.end(),
                     [](const CDatabaseEntry& each) { return each.database.IsOpen(); });
}

void CGroupwareOffice::RunAgainReadingUsersFirst() {
  CCgiApplication* program = GetProgramObject();
  if (program == nullptr) return;
  program->RunAgain(std::string(kUsersFirstToken) + " " + PlanOfHeldDatabases(nullptr));
}

int32_t CGroupwareOffice::SetObject(const char* name, CScriptObject* object) {
  if (!object || GetObject(name)) return 0;
  auto* stored = static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
  CObjectDatabase& office = GetOfficeEntry().database;
  if (!stored || !office.IsOpen() || stored->GetDatabase() != &office) return 0;
  return office.SetRootObject(name, object) ? 1 : 0;
}

int32_t CGroupwareOffice::RemoveObject(const char* name) {
  CObjectDatabase& office = GetOfficeEntry().database;
  if (!office.IsOpen()) return 0;
  return office.RemoveRootObject(name) ? 1 : 0;
}

const CValue& CGroupwareOffice::Invoke(const char* name, CValueCollection* arguments) {
  const int32_t count = arguments ? arguments->GetCount() : 0;
  if (NameEquals(name, "GetObject") && count == 2 &&
      NameEquals(arguments->Item(1).AsText(), "Personal")) {
    CScriptObject* user = GetCurrentUser();
    CPersistentObject* object =
        user ? GetDatabaseObject(arguments->Item(0).AsInt(), "Personal", user->GetId())
             : nullptr;
    if (!object) return CValue::Null;
    CValue::Result.SetObjectRef(object);
    return CValue::Result;
  }
  if (NameEquals(name, "AddParameter")) {
    if (count >= 2) {
      CNameValuePair* pair = GetRequestParameters().AddNamed(arguments->Item(0).AsText());
      pair->value = arguments->Item(1);
    }
    return CValue::Null;
  }
  if (NameEquals(name, "RemoveParameter")) {
    if (count >= 1 && *arguments->Item(0).AsText() != '\0') {
      const std::string parameter = arguments->Item(0).AsText();
      CNameValueList& parameters = GetRequestParameters();
      int32_t position = 0;
      while (parameters.Find(parameter.c_str(), &position)) parameters.RemoveAt(position);
    }
    return CValue::Null;
  }
  if (NameEquals(name, "ChangeOrder")) {
    ChangeOrder(arguments);
    return CValue::Null;
  }
  return COffice::Invoke(name, arguments);
}

void CGroupwareOffice::ChangeOrder(CValueCollection* arguments) {
  const int32_t count = arguments ? arguments->GetCount() : 0;
  if (count < 2) return;
  CObjectCollection* collection = GetObjectCollection(arguments->Item(0).AsObject());
  const int32_t id = arguments->Item(1).GetType() == CValue::kInt ? arguments->Item(1).AsInt() : 0;
  if (!collection || id == 0) return;
  static constexpr const char* kDirections[] = {"Up", "Down", "Top", "Bottom"};
  for (int32_t i = 0; i < 4; ++i) {
    bool chosen = false;
    if (count < 3) {
      // Without arguments the page's own "$Up" ... references decide.
      CTemplate* page = GetPageTemplate();
      chosen = page && !page->ResolveVariable(kDirections[i]).IsEmpty();
    } else if (2 + i < count) {
      chosen = !arguments->Item(2 + i).IsEmpty();
    }
    if (!chosen) continue;
    switch (i) {
      case 0: collection->OrderUp(id); break;
      case 1: collection->OrderDown(id); break;
      case 2: collection->OrderTop(id); break;
      default: collection->OrderBottom(id); break;
    }
    return;
  }
}

// --- databases ---------------------------------------------------------------

CDatabaseEntry* CGroupwareOffice::GetDatabaseEntry(const char* name) {
  if (CDatabaseEntry* office = COffice::GetDatabaseEntry(name)) return office;
  for (CDatabaseEntry& entry : modules_) {
    if (NameEquals(name, entry.name)) return &entry;
  }
  return nullptr;
}

CScriptObject* CGroupwareOffice::CreateDatabaseObject(const char* class_name,
                                                      const char* database_name) {
  if (!database_name) return nullptr;
  CDatabaseEntry* entry = nullptr;
  if (std::strcmp(database_name, GetOfficeEntry().name) == 0) entry = &GetOfficeEntry();
  for (CDatabaseEntry& module : modules_) {
    if (std::strcmp(database_name, module.name) == 0) entry = &module;
  }
  if (!entry) return nullptr;
  const int32_t mirror_check = entry == &GetOfficeEntry() ? GetOfficeMirrorCheck() : 1;
  if (!entry->database.IsOpen() && !OpenDatabase(*entry, 0, nullptr, mirror_check)) {
    throw kErrorDatabaseUnusable;
  }
  return entry->database.CreateObject(class_name);
}

void CGroupwareOffice::CreatePersonalDatabase(CScriptObject* user) {
  if (!user) return;
  const int32_t user_id = user->GetId();
  const std::string path = BuildDatabasePath("personal", user_id, nullptr);
  if (path.empty()) throw kErrorDatabaseNotCreated;
  // The database is made whole under a name of its own and then given its
  // name, which fails when another request of the same first sign-in gave
  // it first: no request ever opens a half-made personal database, and the
  // one that comes second opens what the first made.
  const std::string directory = platform::ParentDirectory(path);
  // What first sign-ins killed half-way left here (up to a growth unit
  // each) goes first.
  SweepLeftoversOfEndedProcesses(directory, kBuildingPrefix, kBuildingLifetimeSeconds);
  const std::string building = directory + "/" + kBuildingPrefix + std::to_string(::getpid()) +
                               "-" + std::to_string(user_id) + ".odb";
  platform::RemoveFile(building);
  {
    CObjectDatabase database(CObjectDatabase::kGrowthUnit);
    platform::FileError cause(platform::kFileErrorNone);
    if (!database.Create(building, kDatabaseModeReadWrite, &cause)) {
      throw cause.cause() == platform::kFileErrorDiskFull ? kErrorDiskFull
                                                          : kErrorDatabaseNotCreated;
    }
    // A half-made personal database is never published.
    platform::ScopeExit unpublished([&] {
      database.Close();
      platform::RemoveFile(building);
    });
    if (CPersistentObject* personal = database.CreateObject("Object")) {
      database.SetRootObject("Personal", personal);
    }
    CPersistentObject* folders = database.CreateObject("HDistributionListFolders");
    if (!folders || !database.SetRootObject("DistributionList", folders)) {
      throw kErrorUnexpected;
    }
    if (!database.Commit(true)) {
      throw database.GetCommitFailureCause() == platform::kFileErrorDiskFull
          ? kErrorDiskFull
          : kErrorDatabaseNotCreated;
    }
    database.Close();
    unpublished.Dismiss();
  }
  // Requests publishing a personal database take turns on its directory
  // from the look for a stale mirror to the new database's own mirror:
  // otherwise one that looked before another's link could remove the
  // mirror that the other has just made. Other opens of the database do
  // not take it; they wait for the database itself.
  platform::UniqueFd turn = platform::OpenForReading(directory);
  if (turn.valid()) platform::LockWholeFile(turn.get(), true, kPublishTurnWaitMs);
  // A mirror without its database is a deleted user's: no copy of this one.
  if (!platform::PathExists(path)) platform::RemoveFile(CObjectDatabase::GetMirrorPath(path));
  platform::FileError link_error(platform::kFileErrorNone);
  const bool published = platform::LinkFile(building, path, &link_error);
  platform::RemoveFile(building);
  if (published) {
    platform::SyncParentDirectory(path);
    // Its mirror from the start, made under the database's exclusive lock
    // as every mirror is; a request of the same sign-in that holds it
    // already makes it itself when it writes.
    CObjectDatabase database(CObjectDatabase::kGrowthUnit);
    try {
      OpenDatabaseFile(database, path.c_str(), kOpenWritable, 0, nullptr, 1, 1);
    } catch (int code) {
      // The open below answers for the database; only a full disk is this
      // step's own.
      if (code == kErrorDiskFull) throw;
    }
    database.Close();
  } else if (!platform::PathExists(path)) {
    throw kErrorDatabaseNotCreated;
  }
  turn.Reset();
  if (!OpenDatabase(modules_[kPersonal], user_id, nullptr, 1)) throw kErrorDatabaseNotCreated;
  InitHeaderMenus();
}

void CGroupwareOffice::RemoveUserData(CScriptObject* user) {
  if (!user) return;
  const int32_t user_id = user->GetId();
  if (user_id == GetCurrentUserId()) ForgetCurrentUser();
  pending_database_ = BuildDatabasePath("personal", user_id, nullptr);
  pending_database_mirror_ = 1;
  // Stored-file names are found without regard to case, so this is the
  // directory that the parts "Personal" and the id lead to.
  CPathParts parts{"personal"};
  AddPart(parts, user_id);
  pending_files_.clear();
  GetFilePaths().BuildFilePath(parts, pending_files_, false);
}

void CGroupwareOffice::RemoveAllPersonalData() {
  ForgetCurrentUser();
  pending_directory_ = GetFilePaths().GetDataDirectoryPath() + "/personal";
}

// --- end of the request ------------------------------------------------------

void CGroupwareOffice::Commit() {
  if (GetBackupFlag()) {
    CRequestContext::Commit();
    return;
  }
  const int32_t post = IsPost();
  auto writes = [this](const CDatabaseEntry& entry) { return IsWrittenAtCommit(entry); };
  auto commit = [&writes](CDatabaseEntry& entry) {
    if (!writes(entry) || entry.database.Commit(true)) return;
    // The marked database is restored from its mirror at its next open.
    throw entry.database.GetCommitFailureCause() == platform::kFileErrorDiskFull
        ? kErrorDiskFull
        : kErrorCommitFailed;
  };
  // Personal commits last: it keeps the one-time tokens of the forms
  // entered (form_tokens.h), and a token must never say "entered" for a
  // record whose own database failed to commit.
  std::vector<CDatabaseEntry*> order{&GetOfficeEntry()};
  for (size_t index = kPersonal + 1; index < kModuleCount; ++index) order.push_back(&modules_[index]);
  order.push_back(&modules_[kPersonal]);
  std::vector<CDatabaseEntry*> writing;
  for (CDatabaseEntry* entry : order) {
    if (writes(*entry) && entry->database.HasChanges()) writing.push_back(entry);
  }
  CFileOperations& files = GetFileOperations();
  if (!HasRoomToCommit(writing, files)) {
    // A view changes nothing the user asked for: its bookkeeping (read
    // stamps, counters) waits for a request with room, and the page says
    // nothing of it. A request that changes data keeps none of it.
    if (post == 0) {
      for (CDatabaseEntry* entry : writing) entry->database.Close();
      files.Abandon();
      return;
    }
    throw kErrorDiskFull;
  }
  // New stored contents are on the disk before a record names them. Those
  // of places where no file was take them just before the commit point of
  // the first database that writes, so that no record of them can commit
  // without them (a kill before the commit point leaves files no record
  // names); those over old contents just after the commit point of the
  // last, so that a kill before then leaves the old content.
  files.Stage();
  if (!writing.empty()) {
    auto place_fresh = [&files] { files.PlaceFresh(); };
    auto place = [&files] { files.PlaceQuietly(); };
    writing.front()->database.SetCommitPointHooks(place_fresh, nullptr);
    writing.back()->database.SetCommitPointHooks(
        writing.size() == 1 ? std::function<void()>(place_fresh) : nullptr, place);
  }
  platform::ScopeExit abandon([&files] { files.Abandon(); });
  for (CDatabaseEntry* entry : order) commit(*entry);
  abandon.Dismiss();
  files.Place();
  if (post) RemovePendingPersonalData();
}

bool CGroupwareOffice::HasRoomToCommit(const std::vector<CDatabaseEntry*>& writing,
                                       CFileOperations& files) {
  // The databases and the stored files may lie on other file systems than
  // the program; each must keep its floor after what the commit adds. What
  // a commit adds to a database it adds again to the mirror: both count
  // before the first byte is written, so that a request never fails after
  // some of its databases committed for want of room in the last.
  int64_t growth = 0;
  for (CDatabaseEntry* entry : writing) growth += entry->database.GetCommitGrowthBound();
  int64_t free_bytes = 0;
  if (!writing.empty() &&
      GetDiskFreeSpace64(GetFilePaths().GetDataDirectoryPath(), free_bytes) &&
      free_bytes < kMinimumFreeBytes + 2 * growth) {
    return false;
  }
  return files.IsEmpty() ||
         !GetDiskFreeSpace64(GetFilePaths().GetFileRootPath(), free_bytes) ||
         free_bytes >= kMinimumFreeBytes;
}

bool CGroupwareOffice::IsWrittenAtCommit(const CDatabaseEntry& entry) const {
  // A database opened read-only is never written, whatever its mode.
  if (entry.open_mode == CDatabaseEntry::kReadOnly) return false;
  if (entry.database.GetMode() <= CObjectDatabase::kModeReadOnly) return false;
  return IsPost() || entry.open_mode == CDatabaseEntry::kWritable;
}

void CGroupwareOffice::ReleaseReadDatabases() {
  // The office stays: the signed-in user and the session live there.
  for (CDatabaseEntry& entry : modules_) {
    if (entry.database.IsOpen() && !IsWrittenAtCommit(entry)) entry.database.CloseLeavingObjects();
  }
}

void CGroupwareOffice::RemovePendingPersonalData() {
  if (!pending_database_.empty()) {
    // A database another request holds is removed once it lets go.
    RemoveDatabaseFile(pending_database_, pending_database_mirror_ != 0);
  }
  if (!pending_files_.empty()) RemoveDirectoryTree(pending_files_);
  if (!pending_directory_.empty()) EmptyDirectory(pending_directory_);
}

void CGroupwareOffice::CloseAll() {
  COffice::CloseAll();
  for (CDatabaseEntry& entry : modules_) entry.database.Close();
}

// --- page output -------------------------------------------------------------

int32_t CGroupwareOffice::FormatMailLink(std::string& out, const char* address) {
  if (mail_link_state_ == -1) {
    mail_link_state_ = 0;
    CScriptObject* user = GetCurrentUser();
    if (!user) return 0;
    CScriptObject* config = user->GetObject("Config");
    if (config && config->GetProperty("BrowserMail").AsInt() != 0) return 0;
    mail_link_state_ = 1;
  }
  if (mail_link_state_ != 1) return 0;
  if (!address) address = "";
  std::string encoded;
  std::string escaped;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char* p = address; *p != '\0'; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z')) {
      encoded.push_back(static_cast<char>(byte));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 15]);
    }
    switch (byte) {
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '&': escaped += "&amp;"; break;
      default: escaped.push_back(static_cast<char>(byte));
    }
  }
  out = std::string("<a href=\"") + ProgramFileName() + "?page=MailSend&text=" + encoded +
        "\">" + escaped + "</a>";
  return 1;
}

int32_t CGroupwareOffice::WriteCsvLineBreak() {
  if (sync_ || GetRequestParameters().GetValue("csv").AsInt() > 0) return 0;
  // The line feed must not become CRLF; the mode the output was in comes
  // back afterwards.
  platform::OutputWriter& output = platform::StandardOutput();
  const bool was_binary = output.IsBinary();
  output.Flush();
  output.SetBinary(true);
  output.WriteChar('\n');
  output.Flush();
  output.SetBinary(was_binary);
  return 1;
}

// --- login and administration ------------------------------------------------------

void CGroupwareOffice::AfterLogin() {
  const CNameValueList& parameters = GetRequestParameters();
  bool check_mail = true;
  if (parameters.Find("_Login")) {
    if (CScriptObject* mail = GetPersonalMailObject()) mail->SetPropertyInt("Login", 1);
    CScriptObject* config = GetMailConfig();
    check_mail = !config || config->GetProperty("DenyMailCheckAtLogin").AsInt() == 0;
  }
  if (check_mail) CheckNewMail(0, 0);
  if (parameters.GetValue("notimecard").AsInt() == 0 && parameters.GetValue("sync").AsInt() == 0) {
    StampTimeCardOnAccess();
  }
}

void CGroupwareOffice::Logout() {
  COffice::Logout();
  WriteSetCookie(GetRequest(), "QVAdmin", "", 0, nullptr);
}

void CGroupwareOffice::ChangePassword() {
  CScriptObject* user = GetCurrentUser();
  const int32_t generation = GetSessionGeneration(user);
  const bool administering = user != nullptr && admin_.CheckCookie() == 1;
  COffice::ChangePassword();
  if (administering && GetSessionGeneration(GetCurrentUser()) != generation) {
    admin_.SetCookie(admin_.GetDigest());
  }
}

void CGroupwareOffice::AdminLogin() { admin_.Login(); }

int32_t CGroupwareOffice::CheckAdmin() {
  admin_.Load();
  const int32_t state = admin_.CheckCookie();
  // Nobody signed in is asked to sign in as a user before anything else
  // (the page of the administrator login says so), rather than refused.
  if (state == 0 && admin_.NeedsUserSignIn()) throw std::string(CAdminAccess::kSignInPage);
  if (admin_.IsValid() && admin_.IsDenied()) throw kErrorAdminRefused;
  if (state != 0) return state;
  throw std::string(CAdminAccess::kSignInPage);
}
