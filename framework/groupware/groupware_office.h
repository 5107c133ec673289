// Layer 3 of 3 of the root object "System" (request < office < groupware): the groupware layer.
//
// CGroupwareOffice: the product layer of the root object, the object that
// templates call "System".
//
// It adds the ten module databases ("Personal" for the logged-in user, and
// the nine shared ones) to the office layer's "Office", opens each on first
// use in the mode the request allows, and writes them back at the end of
// the request (Commit): "Office" first, then the modules in their table
// order, then the queued file operations, then, on a POST, the removal of
// a deleted user's personal data. It holds the command container
// "Command", the error list "Errors" and the parameter walk "Args", and
// links mail addresses to the system's own mail form.
#ifndef FRAMEWORK_GROUPWARE_GROUPWARE_OFFICE_H_
#define FRAMEWORK_GROUPWARE_GROUPWARE_OFFICE_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/files/database_entry.h"
#include "framework/formats/csv_file.h"
#include "framework/groupware/page_helper.h"
#include "framework/module_api/command_container.h"
#include "framework/module_api/module_switches.h"
#include "framework/office/admin_access.h"
#include "framework/office/office.h"
#include "framework/request/args_object.h"
#include "framework/request/mime_type_object.h"
#include "store/values/errors.h"

class CGroupwareOffice : public COffice {
 public:
  static constexpr size_t kModuleCount = 10;
  // Below this many free bytes nothing is committed (error 103).
  static constexpr int32_t kMinimumFreeBytes = 10485760;
  static constexpr const char* kProgramFileName = "qrv4.exe";

  CGroupwareOffice();
  ~CGroupwareOffice() override;

  const CValue& GetProperty(const char* name) override;
  CScriptObject* GetObject(const char* name) override;
  // Makes the object a child of the "Office" root: refused when the name
  // is taken, the object is not stored in "Office", or "Office" is closed.
  int32_t SetObject(const char* name, CScriptObject* object) override;
  int32_t RemoveObject(const char* name) override;
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  void Commit() override;
  void CloseAll() override;
  int32_t FormatMailLink(std::string& out, const char* address) override;
  int32_t WriteCsvLineBreak() override;
  CDatabaseEntry* GetDatabaseEntry(const char* name) override;
  // Names matched exactly; unknown names give none; 401 when the database
  // cannot be opened.
  CScriptObject* CreateDatabaseObject(const char* class_name, const char* database_name) override;

  // A new personal database for the user with the children "Personal" and
  // "DistributionList", opened as the request's "Personal" database, with
  // the default header menus (402 when it cannot be made or opened, 101
  // when the distribution-list folders cannot be made).
  void CreatePersonalDatabase(CScriptObject* user) override;
  // A module database other than Personal opens only after the signed-in
  // user's Personal database: every request takes its locks in the order
  // Office, Personal, modules, so that two requests of one user never wait
  // on each other's locks (DESIGN.md, "Lock order").
  // Module databases come in their fixed order, the order of kModuleNames,
  // too: a request that would wait for one while it holds a later one runs
  // again from its start (CCgiApplication::RunAgain), and the next run
  // takes every database the run before it held, in order, at its first
  // module database.
  void BeforeOpeningDatabase(CDatabaseEntry& entry) override;
  bool OpensOutOfOrder(const CDatabaseEntry& entry) override;
  // The personal database of a view (not a POST) is written only for its
  // bookkeeping.
  int32_t BookkeepingOpen(const CDatabaseEntry& entry) override;
  void WaitsOutOfOrder(CDatabaseEntry& entry) override;
  void ReleaseReadDatabases() override;
  // Whether the request holds any of its module databases (its Personal one
  // included). One that holds none may wait for another user's personal
  // database: the holder never waits for a lock of this request.
  bool HoldsModuleDatabases() const;
  // Found another user's personal database held while holding its own: lets
  // go of every lock by running again, the next run reading other users'
  // databases (ReadOtherUsersFirst) before it opens any of its own, then
  // those the run before held, in order. Returns when the request cannot
  // run again.
  void RunAgainReadingUsersFirst();
  // Marks the user's personal database and stored files for removal at the
  // commit of a POST.
  void RemoveUserData(CScriptObject* user) override;
  // Marks every personal database for removal at the commit of a POST.
  void RemoveAllPersonalData() override;

  // --- login and administration --------------------------------------------------
  // After a form login or "_Update": the new-mail check (unless the office
  // denies it at login) and the time card, unless "notimecard" or "sync".
  void AfterLogin() override;
  // The office layer's logout, then an empty "QVAdmin" cookie.
  void Logout() override;
  // The office layer's password change; an administrator cookie that this
  // request carried is renewed for the user's new session.
  void ChangePassword() override;
  // The administrator login of "QVAdmin".
  void AdminLogin() override;
  // 10104 when the visitor may not enter administration; 1 when the
  // administrator cookie matches, 2 when no administrator password is set;
  // else the text "LoginAdmin" is thrown (the login page is shown).
  int32_t CheckAdmin() override;
  CAdminAccess& GetAdminAccess() { return admin_; }
  CModules& GetModules() { return module_switches_; }

  // The entry's root child of its own name, opening the database first;
  // none when it cannot be opened (for "Personal": when nobody is logged
  // in; a user without a personal database gets a new one).
  CScriptObject* GetModuleObject(CDatabaseEntry& entry);

  CDatabaseEntry& GetModuleEntry(size_t index) { return modules_[index]; }
  CCommandContainer& GetCommands() { return commands_; }
  CErrors& GetErrors() { return errors_; }
  // The CSV reader, told the encoding the request asks for ("FileEncoding").
  CCSVFile& GetCsvFile();

  int32_t GetSyncFlag() const { return sync_; }
  void SetSyncFlag(int32_t sync) { sync_ = sync; }

  // What the next commit of a POST removes, for the pages and tests.
  const std::string& GetPendingPersonalDatabase() const { return pending_database_; }
  const std::string& GetPendingPersonalFiles() const { return pending_files_; }
  const std::string& GetPendingPersonalDirectory() const { return pending_directory_; }

 private:
  // Whether the request's commit writes the entry's database.
  // Whether the disks have room for the commit of these databases (their
  // growth twice, for each file and its mirror, above the floor) and of the
  // queued stored files (above the floor).
  bool HasRoomToCommit(const std::vector<CDatabaseEntry*>& writing, CFileOperations& files);
  bool IsWrittenAtCommit(const CDatabaseEntry& entry) const;
  void ChangeOrder(CValueCollection* arguments);
  void RemovePendingPersonalData();
  // The entry's place in modules_; kModuleCount for another database's.
  size_t ModuleIndex(const CDatabaseEntry& entry) const;
  // At a run's first module database: the databases the run before it
  // held, in order, each in the mode it had then.
  void OpenPlannedDatabases();
  // The plan of the databases open now (and `asked`, in the mode this run
  // asks for), "<index><r|w> ..." in ascending order.
  std::string PlanOfHeldDatabases(const CDatabaseEntry* asked) const;

  std::array<CDatabaseEntry, kModuleCount> modules_;
  bool plan_taken_ = false;
  bool users_read_first_ = false;
  int32_t mail_link_state_ = -1;
  std::string pending_database_;
  int32_t pending_database_mirror_ = 0;
  std::string pending_files_;
  std::string pending_directory_;
  CCommandContainer commands_;
  CErrors errors_;
  CArgsObject args_;
  CPageHelper page_helper_;
  CCSVFile csv_file_{GetFilePaths()};
  CAdminAccess admin_{*this};
  CModules module_switches_{GetFilePaths()};
  CMimeTypeObject mime_;
  int32_t sync_ = 0;
};

#endif  // FRAMEWORK_GROUPWARE_GROUPWARE_OFFICE_H_
