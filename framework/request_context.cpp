#include "framework/request_context.h"

#include <cctype>
#include <cstdio>

#include "framework/cgi_application.h"
#include "framework/database_entry.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/time_zone.h"
#include "store/object_database.h"
#include "store/persistent_object.h"

namespace {

// The file mode of a read-write open (any mode above read-only).
constexpr int32_t kReadWriteMode = 3;

std::string LowerCase(const char* text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

CRequestContext::CRequestContext()
    : program_directory_(platform::GetExecutableDirectory() + "/") {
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
  if (!entry->database.IsOpen() && !OpenDatabase(*entry, user_id, nullptr, 1)) return nullptr;
  return entry->database.LoadObject(object_id);
}

void CRequestContext::Commit() {}

void CRequestContext::CloseAll() {}

int32_t CRequestContext::FormatMailLink(std::string&, const char*) { return 0; }

int32_t CRequestContext::FormatUrlLink(std::string&, const char*) { return 0; }

int32_t CRequestContext::WriteCsvLineBreak() { return 0; }

void CRequestContext::SetRequestTime() {
  request_time_ = platform::CurrentTimeStamp();
  request_date_time_.SetTimeStamp(request_time_);
}

int32_t CRequestContext::IsPost() const {
  const CCgiApplication* program = GetProgramObject();
  return program ? program->IsPost() : 0;
}

void CRequestContext::SetProgramDirectory(const std::string& directory) {
  program_directory_ = directory;
  if (program_directory_.empty() || program_directory_.back() != '/') program_directory_ += '/';
}

std::string CRequestContext::BuildDatabasePath(const char* name, int32_t id,
                                                const char* extension) const {
  if (!extension) extension = "odb";
  std::string path = program_directory_ + data_directory_name_ + "/" + name;
  if (id != 0) path += "/" + std::to_string(id);
  return path + "." + extension;
}

int32_t CRequestContext::OpenDatabase(CDatabaseEntry& entry, int32_t id, const char* extension,
                                      int32_t mirror_check) {
  return OpenDatabaseFile(entry.database, entry.name, entry.open_mode, id, extension, 0,
                          mirror_check);
}

int32_t CRequestContext::OpenDatabaseFile(CObjectDatabase& database, const char* name,
                                          int32_t open_mode, int32_t id,
                                          const char* extension, int32_t name_is_path,
                                          int32_t /*mirror_check*/) {
  if (database.IsOpen()) return 1;
  if (!name) return 0;
  std::string path;
  if (name_is_path) {
    path = name;
  } else {
    const std::string lower = LowerCase(name);
    if (lower.empty()) return 0;
    path = BuildDatabasePath(lower.c_str(), id, extension);
  }
  const platform::FileStatus status = platform::GetFileStatus(path);
  if (!status.exists || status.is_directory) return 0;
  const bool read_only = open_mode == CDatabaseEntry::kReadOnly || backup_ ||
                         (!IsPost() && open_mode != CDatabaseEntry::kWritable);
  platform::FileError error(platform::kFileErrorNone);
  if (!database.Open(path, read_only ? CObjectDatabase::kModeReadOnly : kReadWriteMode, &error)) {
    throw 401;
  }
  return 1;
}

void CRequestContext::CreateDatabaseFile(CObjectDatabase& database, const char* name, int32_t id,
                                         const char* extension) {
  const std::string lower = LowerCase(name ? name : "");
  if (lower.empty()) throw 402;
  platform::FileError error(platform::kFileErrorNone);
  if (!database.Create(BuildDatabasePath(lower.c_str(), id, extension), kReadWriteMode, &error)) {
    throw 402;
  }
}
