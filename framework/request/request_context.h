// Layer 1 of 3 of the root object "System" (request < office < groupware): the request layer.
//
// CRequestContext: the request layer of the root object, the object that
// templates call "System".
//
// It holds what belongs to the request itself: the program directory and
// the paths below it, the request time, the backup and restore flags, the
// opening and creating of database files (CDatabaseFiles), and the queues
// of stored-file operations that run when the request commits
// (CFileOperations). The office layer (COffice) and the product layer
// (CGroupwareOffice) derive from it and answer their own names first; the
// operations they replace are virtual here, with the request layer's own
// answer (none, 0 or nothing) as the default.
//
// It is also what the page template engine knows of the request
// (CTemplateRoot): it is the "System" object, every name a page uses is
// first offered to its GetObject, and its CanAccess filters loops.
//
// As "System" it answers what a page needs of the request itself (the
// request time in the user's zone, locale and zones, POST, the error being
// shown, version, free disk space), the objects "Cookie", "Env", "Week",
// "Month" and "Year", and the functions "Redirect", "FileLink",
// "ContentType", "CreateObject", "GetObject", "GetParameter",
// "HasParameterValue", "SetParameter", "TimeColor", "TimeSpan" and "SetPassword".
//
// The POST flag, the header state and the redirect target are the
// published program object's (GetProgramObject).
#ifndef FRAMEWORK_REQUEST_REQUEST_CONTEXT_H_
#define FRAMEWORK_REQUEST_REQUEST_CONTEXT_H_

#include <cstdint>
#include <string>

#include "framework/files/database_files.h"
#include "framework/files/file_paths.h"
#include "framework/files/file_queue.h"
#include "framework/output/page_output_host.h"
#include "framework/request/cookie_object.h"
#include "framework/request/date_ranges.h"
#include "framework/request/env_object.h"
#include "framework/templates/template_host.h"
#include "store/objects/date_time.h"
#include "store/objects/script_object.h"

class CCgiRequest;
class CObjectDatabase;
class CPersistentObject;
struct CDatabaseEntry;

// A size in bytes as pages name limits: "200 MiB", "1.5 GiB", "512 KiB",
// "900 B" (one decimal at most, rounded down).
std::string ByteSizeText(int64_t bytes);

class CRequestContext : public CScriptObject, public CPageOutputHost, public CTemplateRoot {
 public:
  CRequestContext();
  ~CRequestContext() override;

  static constexpr const char* kVersion = "2.2";
  static constexpr const char* kBuild = "0.1 20031107201638";

  // --- "System" ------------------------------------------------------------------
  const CValue& GetProperty(const char* name) override;
  // "Download" = 1, once the header block is out, makes the rest of the
  // page a file for the user, sent whole in one encoding (file_encoding.h).
  void SetProperty(const char* name, const CValue& value) override;
  CScriptObject* GetObject(const char* name) override;
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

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
  // The request layer's commit: the queued file operations (removals,
  // writes, copies and moves, then the general queue).
  virtual void Commit();
  virtual void CloseAll();
  // Called before the entry's database is opened, so that a later layer can
  // take the locks that come before it in the fixed order first (DESIGN.md,
  // "Lock order"); nothing in this layer.
  virtual void BeforeOpeningDatabase(CDatabaseEntry& entry);
  // Whether opening the entry's database now would take its lock out of the
  // fixed order while the request could still begin again; when it is and
  // the file is held, WaitsOutOfOrder is called before the open waits. No
  // entry in this layer.
  virtual bool OpensOutOfOrder(const CDatabaseEntry& entry);
  // Lets go of the locks the request holds (by running it again from its
  // start with the locks taken in order) rather than wait for the entry's
  // out of order; returns when the request cannot begin again, and the
  // open then waits as any other.
  virtual void WaitsOutOfOrder(CDatabaseEntry& entry);
  // How a view opens a database it writes only for its own bookkeeping
  // (read stamps, counters): kNoBookkeeping for a database opened in its
  // entry's mode; kBookkeeping: read-write where that keeps nobody waiting
  // (not held, or held by a writer, whom it waits for as before), else
  // read-only at once beside the readers that hold it; kBookkeepingWithoutRoom:
  // read-only, since the disk has no room for it. No entry in this layer.
  static constexpr int32_t kNoBookkeeping = 0;
  static constexpr int32_t kBookkeeping = 1;
  static constexpr int32_t kBookkeepingWithoutRoom = 2;
  virtual int32_t BookkeepingOpen(const CDatabaseEntry& entry);
  // Called once the page ran, before the request's last commit: closes the
  // databases the commit will not write, so that the commit's flushes hold
  // no lock another request waits for; nothing in this layer.
  virtual void ReleaseReadDatabases();
  // Called before a refused form's page runs again as a view of what was
  // sent: whatever the page's commands closed for a long wait (the office
  // database around a mail's SMTP session) is opened again, so that the
  // view finds the signed-in user; nothing in this layer.
  virtual void PrepareRefusedFormView();
  int32_t FormatMailLink(std::string& out, const char* address) override;
  // 0: the caller writes a plain link.
  virtual int32_t FormatUrlLink(std::string& out, const char* address);
  int32_t WriteCsvLineBreak() override;

  // --- what the template engine asks -------------------------------------------
  CScriptObject* GetSystemObject() override { return this; }
  // 1: every record passes; the office layer filters groups.
  int32_t CanAccess(CScriptObject* record, const char* name) override;
  // No holiday is coloured while a page has set "Holiday" to 0.
  int32_t IsColoredHoliday(const CDate& date) override;
  const CDateTime& GetRequestDateTime() override { return request_date_time_; }

  // --- request state ---------------------------------------------------------
  // The request time becomes now (server zone), or the given timestamp
  // (tools and tests that need a fixed day).
  void SetRequestTime();
  void SetRequestTime(int32_t time_stamp);
  int32_t GetRequestTime() const { return request_time_; }
  // Non-zero for a POST request of the published program object.
  int32_t IsPost() const;

  int32_t GetErrorCode() const { return error_code_; }
  void SetErrorCode(int32_t code) { error_code_ = code; }
  int32_t GetErrorLine() const { return error_line_; }
  void SetErrorLine(int32_t line) { error_line_ = line; }
  int32_t GetHolidayFlag() const { return holiday_; }
  // Set while the maintenance window is in force.
  int32_t GetMaintenanceFlag() const { return maintenance_; }
  void SetMaintenanceFlag(int32_t maintenance) { maintenance_ = maintenance; }
  void SetVersion(const char* version, const char* build) {
    version_ = version;
    build_ = build;
  }

  int32_t GetBackupFlag() const { return backup_; }
  void SetBackupFlag(int32_t backup) { backup_ = backup; }
  int32_t GetRestoreFlag() const { return restore_; }
  void SetRestoreFlag(int32_t restore) { restore_ = restore; }

  // The directory of the program, ending in "/"; every path of the
  // instance begins with it.
  // The request being answered, as the program read it; an empty request
  // until the program hands it over (SetRequest, done by the program's
  // SetRootObject and SetRequest). `request` must outlive the root object
  // or be replaced first.
  const CCgiRequest& GetRequest() const override;
  void SetRequest(const CCgiRequest* request);

  const std::string& GetProgramDirectory() const { return paths_.GetProgramDirectory(); }
  void SetProgramDirectory(const std::string& directory);
  const CFilePaths& GetFilePaths() const { return paths_; }

  // --- database files --------------------------------------------------------
  // The path of a database file: the data directory, then "name.ext", or
  // "name/id.ext" for an id other than 0 (extension "odb" when none); empty
  // for a name or extension that is no plain file name.
  std::string BuildDatabasePath(const char* name, int32_t id, const char* extension) const;
  // OpenDatabaseFile of the entry's database under its name and mode.
  int32_t OpenDatabase(CDatabaseEntry& entry, int32_t id, const char* extension,
                       int32_t mirror_check);
  // 1 when the database is open afterwards; 0 when there is no such file;
  // 102, 103, 401 and 404 are thrown (framework/files/database_files.h).
  // The file mode follows the open mode, the POST flag and the backup flag.
  int32_t OpenDatabaseFile(CObjectDatabase& database, const char* name, int32_t open_mode,
                           int32_t id, const char* extension, int32_t name_is_path,
                           int32_t mirror_check);
  // OpenDatabaseFile without waiting: CDatabaseFiles::kHeldElsewhere when
  // another request holds the file, and the wait limit is left as it was.
  int32_t OpenDatabaseFileAtOnce(CObjectDatabase& database, const char* name, int32_t open_mode,
                                 int32_t id, const char* extension, int32_t mirror_check);
  // Creates the database file, open for writing; 402 when it cannot be.
  void CreateDatabaseFile(CObjectDatabase& database, const char* name, int32_t id,
                          const char* extension);
  // Removes a database file (and its mirror) once no other request holds
  // it; true when nothing is left.
  bool RemoveDatabaseFile(const std::string& path, bool with_mirror);
  // How long an open waits for a database in use (10 s; tests shorten it).
  void SetDatabaseWaitLimit(int32_t milliseconds) { database_files_.SetWaitLimit(milliseconds); }
  // Whether an open of this request waited out the limit (every later open
  // of a file in use then answers 102 at once).
  bool HasDatabaseWaitedOut() const { return database_files_.HasWaitedOut(); }
  int LastDatabaseOpenError() const { return database_files_.LastOpenError(); }
  // What the open that refused a database with 401 found (empty: none did).
  const std::string& DatabaseRefusal() const { return database_files_.FindingOfRefusal(); }

  // --- stored files ------------------------------------------------------------
  // The response is the stored file itself: the header of stored content
  // (framework/cgi/content_headers.h: never as a page of the office, named
  // `shown_name` when not empty) straight to the output descriptor, then
  // its bytes, unchanged. Nothing is sent for a name that could lead
  // outside the stored-file root ("..", a "/" or "\\" in the id or the file
  // name), nor once a header was written; a file that cannot be opened
  // leaves the header alone. The header counts as the request's header.
  void SendStoredFile(const std::string& main_type, const std::string& subtype,
                      const std::string& directory, const std::string& id,
                      const std::string& file_name, const std::string& shown_name = "");

  // The request's queues of stored-file operations; nothing touches a
  // stored file before the commit.
  CFileOperations& GetFileOperations() { return file_operations_; }
  CFileQueue& GetFileQueue() { return file_operations_.GetFileQueue(); }
  void QueueCopyFile(const char* name, int32_t source_id, int32_t destination_id, int32_t move) {
    file_operations_.QueueCopyFile(name, source_id, destination_id, move != 0);
  }
  void QueueRemoveFile(const char* name, const char* second_part, int32_t first_id,
                       int32_t second_id) {
    file_operations_.QueueRemoveFile(name, second_part, first_id, second_id);
  }
  void QueueWriteFile(const CUploadedFile* content, const char* name, const char* second_part,
                      int32_t first_id, int32_t second_id) {
    file_operations_.QueueWriteFile(content, name, second_part, first_id, second_id);
  }

 private:
  // "FileLink": writes a link to a stored file; the file's type text or null.
  const CValue& WriteFileLink(CValueCollection* arguments);

  // Hands the request's flags to the database-file layer before it opens.
  void PrepareDatabaseFiles();

  CFilePaths paths_;
  CDatabaseFiles database_files_{paths_};
  CFileOperations file_operations_{paths_};
  int32_t request_time_ = 0;
  CDateTime request_date_time_;
  int32_t backup_ = 0;
  int32_t restore_ = 0;
  int32_t error_code_ = 0;
  int32_t error_line_ = 0;
  int32_t holiday_ = 1;
  int32_t maintenance_ = 0;
  std::string version_ = kVersion;
  std::string build_ = kBuild;
  const CCgiRequest* request_ = nullptr;
  CCookieObject cookie_{*this};
  CEnvObject env_{paths_, *this};
  CWeekIterator week_{this};
  CMonthIterator month_{this};
  CYearIterator year_{this};
};

#endif  // FRAMEWORK_REQUEST_REQUEST_CONTEXT_H_
