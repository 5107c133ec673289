// CRequestContext: the request layer of the root object, the object that
// templates call "System".
//
// It holds what belongs to the request itself: the program directory, the
// request time, the backup and restore flags, and the opening and creating
// of database files. The office layer (COffice) and the product layer
// (CGroupwareOffice) derive from it and answer their own names first; the
// operations they replace are virtual here, with the request layer's own
// answer (none, 0 or nothing) as the default.
//
// The POST flag is the published program object's (GetProgramObject).
#ifndef FRAMEWORK_REQUEST_CONTEXT_H_
#define FRAMEWORK_REQUEST_CONTEXT_H_

#include <cstdint>
#include <string>

#include "framework/page_output_host.h"
#include "store/date_time.h"
#include "store/script_object.h"

class CObjectDatabase;
class CPersistentObject;
struct CDatabaseEntry;

class CRequestContext : public CScriptObject, public CPageOutputHost {
 public:
  CRequestContext();
  ~CRequestContext() override;

  // --- operations the later layers replace ---------------------------------
  // The database of that name, open or not; none in this layer.
  virtual CObjectDatabase* GetDatabase(const char* name);
  // The entry of that name (any case), or none.
  virtual CDatabaseEntry* GetDatabaseEntry(const char* name);
  // A new object of the class for the named database; none in this layer.
  virtual CScriptObject* CreateDatabaseObject(const char* class_name, const char* database_name);
  // The object of that id in the named database, which is opened (for
  // `user_id` when not 0) when needed; none when it cannot be.
  virtual CPersistentObject* GetDatabaseObject(int32_t object_id, const char* database_name,
                                               int32_t user_id);
  // The request layer's commit: the queued file operations.
  virtual void Commit();
  virtual void CloseAll();
  int32_t FormatMailLink(std::string& out, const char* address) override;
  // 0: the caller writes a plain link.
  virtual int32_t FormatUrlLink(std::string& out, const char* address);
  int32_t WriteCsvLineBreak() override;

  // --- request state ---------------------------------------------------------
  // The request time becomes now (server zone).
  void SetRequestTime();
  int32_t GetRequestTime() const { return request_time_; }
  const CDateTime& GetRequestDateTime() const { return request_date_time_; }
  // Non-zero for a POST request of the published program object.
  int32_t IsPost() const;

  int32_t GetBackupFlag() const { return backup_; }
  void SetBackupFlag(int32_t backup) { backup_ = backup; }
  int32_t GetRestoreFlag() const { return restore_; }
  void SetRestoreFlag(int32_t restore) { restore_ = restore; }

  // The directory of the program, ending in "/"; every path of the
  // instance begins with it.
  const std::string& GetProgramDirectory() const { return program_directory_; }
  void SetProgramDirectory(const std::string& directory);
  // "qrv4v2/data" and "qrv4v2/file" below the program directory.
  const std::string& GetDataDirectoryName() const { return data_directory_name_; }
  static constexpr const char* kFileRootName = "qrv4v2/file";

  // --- database files --------------------------------------------------------
  // The path of a database file: the data directory, then "name.ext", or
  // "name/id.ext" for an id other than 0 (extension "odb" when none).
  std::string BuildDatabasePath(const char* name, int32_t id, const char* extension) const;
  // OpenDatabaseFile of the entry's database under its name and mode.
  int32_t OpenDatabase(CDatabaseEntry& entry, int32_t id, const char* extension,
                       int32_t mirror_check);
  // 1 when the database is open afterwards; 0 when there is no such file;
  // errors (401 and the like) are thrown.
  int32_t OpenDatabaseFile(CObjectDatabase& database, const char* name, int32_t open_mode,
                           int32_t id, const char* extension, int32_t name_is_path,
                           int32_t mirror_check);
  // Creates the database file, open for writing; 402 when it cannot be.
  void CreateDatabaseFile(CObjectDatabase& database, const char* name, int32_t id,
                          const char* extension);

 private:
  std::string program_directory_;
  std::string data_directory_name_ = "qrv4v2/data";
  int32_t request_time_ = 0;
  CDateTime request_date_time_;
  int32_t backup_ = 0;
  int32_t restore_ = 0;
};

#endif  // FRAMEWORK_REQUEST_CONTEXT_H_
