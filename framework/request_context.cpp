/*
 * Keeps the state of one request and passes database file work on to database_files_. Opening and
 * creating both copy the request's current flags and parameters there first. The lookups by name
 * find nothing here, so GetDatabaseObject yields objects only once a derived class overrides
 * GetDatabaseEntry.
 */
#include "framework/request_context.h"

#include "framework/cgi_application.h"
#include "framework/database_entry.h"
#include "framework/request_parameters.h"
#include "platform/file_system.h"
#include "platform/time_zone.h"
#include "store/object_database.h"
#include "store/persistent_object.h"

// The time is set here too, so it is usable before a run sets it again.
CRequestContext::CRequestContext() : paths_(platform::GetExecutableDirectory() + "/") {
  SetRequestTime();
}

CRequestContext::~CRequestContext() = default;

CObjectDatabase* CRequestContext::GetDatabase(const char*) { return nullptr; }

CDatabaseEntry* CRequestContext::GetDatabaseEntry(const char*) { return nullptr; }

CScriptObject* CRequestContext::CreateDatabaseObject(const char*, const char*) { return nullptr; }

CPersistentObject* CRequestContext::GetDatabaseObject(int32_t object_id,
                                                      const char* database_name,
                                                      int32_t user_id) {
  CDatabaseEntry* entry = GetDatabaseEntry(database_name);
  if (!entry) return nullptr;
  // An open database is used as it is, whatever user_id says; the id counts only when the file has
  // to be opened. The last argument asks for the mirror check.
  if (!entry->database.IsOpen() && !OpenDatabase(*entry, user_id, nullptr, 1)) return nullptr;
  return entry->database.LoadObject(object_id);
}

void CRequestContext::Commit() { file_operations_.Run(); }

void CRequestContext::CloseAll() {}

int32_t CRequestContext::FormatMailLink(std::string&, const char*) { return 0; }

int32_t CRequestContext::FormatUrlLink(std::string&, const char*) { return 0; }

int32_t CRequestContext::WriteCsvLineBreak() { return 0; }

// Answers 1 without looking at the object or the name.
int32_t CRequestContext::CanAccess(CScriptObject*, const char*) { return 1; }

void CRequestContext::SetRequestTime() {
  // The clock is read once, so the number and the date object stand for the same moment.
  request_time_ = platform::CurrentTimeStamp();
  request_date_time_.SetTimeStamp(request_time_);
}

int32_t CRequestContext::IsPost() const {
  const CCgiApplication* program = GetProgramObject();
  // Without a published program object the request counts as no POST.
  return program ? program->IsPost() : 0;
}

void CRequestContext::SetProgramDirectory(const std::string& directory) {
  paths_.SetProgramDirectory(directory);
}

std::string CRequestContext::BuildDatabasePath(const char* name, int32_t id,
                                                const char* extension) const {
  std::string path;
  // A null name and a path that cannot be built both give an empty string, so callers test for
  // that.
  if (!name || !paths_.BuildDatabasePath(path, name, id, extension)) return std::string();
  return path;
}

// database_files_ holds its own flags, so a change to backup_ or restore_ reaches it only through
// this call. The parameter list goes over as a pointer, not as a copy.
void CRequestContext::PrepareDatabaseFiles() {
  database_files_.SetPost(IsPost() != 0);
  database_files_.SetBackup(backup_ != 0);
  database_files_.SetRestore(restore_ != 0);
  database_files_.SetParameterList(&GetRequestParameters());
}

int32_t CRequestContext::OpenDatabase(CDatabaseEntry& entry, int32_t id, const char* extension,
                                      int32_t mirror_check) {
  // The 0 says that entry.name is a name and not a finished path.
  return OpenDatabaseFile(entry.database, entry.name, entry.open_mode, id, extension, 0,
                          mirror_check);
}

int32_t CRequestContext::OpenDatabaseFile(CObjectDatabase& database, const char* name,
                                          int32_t open_mode, int32_t id,
                                          const char* extension, int32_t name_is_path,
                                          int32_t mirror_check) {
  PrepareDatabaseFiles();
  return database_files_.OpenDatabaseFile(database, name, open_mode, id, extension,
                                          name_is_path != 0, mirror_check != 0);
}

void CRequestContext::CreateDatabaseFile(CObjectDatabase& database, const char* name, int32_t id,
                                         const char* extension) {
  PrepareDatabaseFiles();
  database_files_.CreateDatabaseFile(database, name, id, extension);
}

bool CRequestContext::RemoveDatabaseFile(const std::string& path, bool with_mirror) {
  return database_files_.RemoveDatabaseFile(path, with_mirror);
}
