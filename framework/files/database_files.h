// CDatabaseFiles: how a request opens and creates its database files while
// other requests (separate processes) use them, and the mirror files that
// keep a second whole copy of each database.
//
// A reader opens a database with writers shut out, a writer opens it
// exclusively. A request that finds the file in use tries again every 10 ms
// (to write) or 100 ms (to read) for about 10 seconds and then gives up
// with 102. While it tries, the value "ODBName" of the list it is given
// (the error detail's) names the database, so that the error page can say
// which one it was.
//
// The mirror (the database path followed by ".mrr") is looked after on
// every read-write open that asks for it: once the database is found whole
// (its header, length and, before a copy, every page of its object table
// checked, so that no damaged file is ever copied over a sound mirror;
// a commit checks the table itself before it writes a page it read whole),
// a mirror that is
// missing, of another size or marked as being written is made again as a
// whole copy of the database. A database whose commit mark is set (a commit
// broke off), that is not whole (cut short, a damaged header or table page)
// or whose root cannot be read is restored by the open that finds it,
// reading or writing, when its mirror is sound (unmarked and whole itself) (the mirror holds the last committed
// state, so this is the rollback of the broken commit): the damaged file
// keeps its content under the path followed by ".bak", a copy of the mirror
// takes its place in one rename, so that no other request ever finds the
// path empty, and a line in the data directory's "recovery.log" says so.
// Without a sound mirror the error is 401 and neither file is written (a
// line in the log says what was found). A database whose mirror is marked as
// well is whole (a commit marks the mirror only after all of the database
// is on the disk, and clears the database's mark next): any open clears its
// mark and goes on.
//
// Files are replaced by writing a whole copy beside them and renaming it
// over the old one; a file is renamed or removed only while this process
// holds its exclusive lock, so no other process keeps writing to a file
// that has lost its name. Failing to get that lock counts as the file being
// in use.
//
// The integer errors are thrown as plain `int`. Nothing here knows the
// request: its POST flag, the "backup" and "_RestoreMode" flags and the
// parameter list that receives "ODBName" are set by the owner (the root
// object; tools may leave the list unset).
#ifndef FRAMEWORK_FILES_DATABASE_FILES_H_
#define FRAMEWORK_FILES_DATABASE_FILES_H_

#include <cstdint>
#include <string>

#include "framework/files/file_paths.h"
#include "framework/files/files_errors.h"
#include "platform/files/file.h"
#include "store/objects/object_database.h"

class CNameValueList;

// The log of the restores that opens made, in the data directory.
constexpr const char* kRecoveryLogName = "recovery.log";

// Open modes of a database entry.
constexpr int32_t kOpenWritableOnPost = 0;
constexpr int32_t kOpenReadOnly = 1;
constexpr int32_t kOpenWritable = 2;
// The file mode in which the framework opens a database for writing.
constexpr int32_t kDatabaseModeReadWrite = 3;

// Opens the file read-only and exclusively and checks its commit mark
// (byte 2). True with the file open at its start when the mark is clear;
// false when it cannot be opened (the cause in `error`, 11 when another
// process holds it), is shorter than 4 bytes (cause 14) or is marked (file
// closed, cause 0).
bool CheckFileMark(platform::File& file, const std::string& path, platform::FileError* error);

// Creates `destination` (replacing a file there, exclusively locked while
// written), copies the whole source into it from its start and waits until
// the copy is on the disk. False when it cannot be made or written; a
// partial copy is removed. A full disk closes the source and throws 103.
bool CopyFileTo(platform::File& source, const std::string& destination);

// Replaces `destination` by a whole copy of `source`, made beside it and
// renamed over it. False on failure (the old destination stays); a full
// disk throws 103.
bool ReplaceWithCopy(platform::File& source, const std::string& destination);

// Whether the mirror of a database would be left as it is by RefreshMirror
// (unmarked, of the database's size and, where both files count their
// commits and `commit_count` gives the database's, of its count; or in use
// by another process).
bool IsMirrorCurrent(const std::string& path, uint32_t commit_count = 0);

// Makes the mirror of an open database whole, as a read-write open does: a
// mirror that is missing, of another size than the database or that fails
// the mark check for any reason but being in use is replaced by a copy of
// the database. The caller holds the database exclusively. A failure is
// not reported, except a full disk (103). True when a mirror was there and
// had fallen behind and a copy took its place (what it was in `found`).
bool RefreshMirror(const std::string& path, std::string* found = nullptr,
                   uint32_t commit_count = 0);

// What a refused open found, for the error page ("ODBCause") and the log.
enum class DatabaseCause {
  kNone,
  kNewerRelease,  // the file names a later generation of the stored form
  kOlderMirror,   // damaged, and its whole mirror holds fewer commits
  kMissing,       // the file is gone from beside its mirror
  kDamaged,       // damaged, and no mirror can restore it
};
// The page's name of a cause ("newer-release", "older-mirror", "missing",
// "damaged"; "" for none).
const char* DatabaseCauseName(DatabaseCause cause);
// What the error page and the log say of a file of a later generation.
constexpr const char* kNewerReleaseText = "written by a newer release: upgrade the program";

enum class RecoveryOutcome {
  kRestored,   // the path holds a copy of the mirror; the damaged file is ".bak"
  kFinished,   // the database was whole and only its mark was left: cleared
  kUnchanged,  // nothing to do (any more): the next open looks again
  kBusy,       // another process holds the database or its mirror
  kFailed,     // the copy, a rename or the write of the mark failed
  kUnsound,    // the database is damaged and its mirror too: nothing written
  kOlderMirror,  // the whole mirror holds fewer commits: nothing written
};
// Recovers a database that was refused as damaged, holding it exclusively
// while it looks at both files again. Both marked: a commit stopped after it
// wrote all of the database and marked the mirror, so the database is whole
// and its mark is cleared. Database damaged and mirror sound: with `restore`
// the mirror's copy takes the database's place (the damaged file stays as
// ".bak"), unless the database already equals the mirror (another request
// restored it first). A mirror is sound when it is unmarked and passes
// CObjectDatabase::CheckFile; a damaged database beside a damaged mirror,
// or a marked one that fails the check beside a marked mirror, is left as
// it is (kUnsound). A whole mirror that holds fewer commits than the
// database (both files count them) would lose those: both stay as they are
// (kOlderMirror) unless `take_older` says to restore it all the same; the
// one commit a marked database broke off is no loss. `finding`, when
// given, receives what was found wrong, and `lost` how many commits the
// mirror lacks (0 where the counts cannot tell). A full disk throws 103.
RecoveryOutcome RecoverFromMirror(const std::string& path, bool restore,
                                  std::string* finding = nullptr, bool take_older = false,
                                  uint32_t* lost = nullptr);
// Puts a whole, unmarked mirror in the place of a database that is gone
// from beside it, holding the mirror exclusively; never replaces a file at
// the path (another request may have put it back first). kRestored when
// the copy took the place, kUnchanged when a file was there already,
// kUnsound when the mirror is not whole (what it is in `finding`), kBusy
// while another process holds the mirror. A full disk throws 103.
RecoveryOutcome RestoreMissingFromMirror(const std::string& path, std::string* finding);

// While one lives, it is the databases' damage handler (CDamageHandler): a
// database it opened with the mirror check that turned out damaged while
// open is put back from its mirror when it closes, as an open would have
// done had the damage been seen there (a sound mirror holds every commit,
// this request's too; without one nothing is written), with its line in
// the log.
class CDatabaseFiles : public CDamageHandler {
 public:
  static constexpr int32_t kWaitLimitMs = 10000;
  // The pause before a recovery looks again at a mirror another process
  // holds (waits for a database's own lock block instead).
  static constexpr int32_t kRecoveryStepMs = 10;

  // `paths` must outlive this object.
  explicit CDatabaseFiles(const CFilePaths& paths);
  ~CDatabaseFiles() override;
  CDatabaseFiles(const CDatabaseFiles&) = delete;
  CDatabaseFiles& operator=(const CDatabaseFiles&) = delete;

  void DamageFound(const std::string& path) override;

  const CFilePaths& paths() const { return paths_; }

  // What the request allows; all off until set.
  void SetPost(bool post) { post_ = post; }
  void SetBackup(bool backup) { backup_ = backup; }
  void SetRestore(bool restore) { restore_ = restore; }
  bool IsPost() const { return post_; }
  bool IsBackup() const { return backup_; }
  bool IsRestore() const { return restore_; }
  // The list that receives "ODBName" and "ODBCause" (the error detail's
  // values, error_detail.h); none when null. Not owned.
  void SetParameterList(CNameValueList* parameters) { parameters_ = parameters; }
  // How long an open waits for a file in use; 10 s unless a test shortens it.
  // The limit holds for the request as a whole: once one open has waited it
  // out, every later open that finds its file in use answers 102 at once,
  // so that the request (and its error page) ends about then.
  void SetWaitLimit(int32_t milliseconds) { wait_limit_ms_ = milliseconds; }
  // The errno of the last open that failed for a reason of the system's
  // (a read-only file system, a missing permission); 0 when none did.
  int LastOpenError() const { return last_os_error_; }
  bool HasWaitedOut() const { return waited_out_; }

  // Whether a database of this entry open mode is opened read-only.
  bool IsReadOnlyOpen(int32_t open_mode) const;

  // 1 when the database is open afterwards (also when it was open before),
  // 0 when there is nothing to open (no name, an empty or unusable name, no
  // such file, or a directory there). `name` is the database name (lower-
  // cased for its path) unless `name_is_path` says it is the path itself.
  // Throws 102, 103 or 401 (see above). With `at_once` an open that finds
  // the file held does not wait: it answers kHeldElsewhere, and the request's
  // wait limit is left as it was.
  static constexpr int32_t kHeldElsewhere = -1;
  int32_t OpenDatabaseFile(CObjectDatabase& database, const char* name, int32_t open_mode,
                           int32_t id = 0, const char* extension = nullptr,
                           bool name_is_path = false, bool mirror_check = true,
                           bool at_once = false);
  // Whether the last OpenDatabaseFile restored the database from its mirror,
  // and what it found wrong with the database (or, where it could not
  // restore it, with both files).
  bool RestoredAtLastOpen() const { return restored_; }
  const std::string& FindingAtLastOpen() const { return finding_; }
  // Why the last open of this request that threw 401 refused its file, and
  // what it found (kNone and empty while none did); later opens keep them.
  DatabaseCause CauseOfRefusal() const { return cause_; }
  const std::string& FindingOfRefusal() const { return refusal_; }
  // A restore may take a whole mirror that holds fewer commits than the
  // database (a tool told so by the administrator); off unless set.
  void SetRestoreOlder(bool older) { restore_older_ = older; }
  // How many commits the last restore from an older mirror lost.
  uint32_t CommitsLostAtLastOpen() const { return lost_; }
  // Read-only opens check the object table's pages as they are read; with
  // this set they check every page at the open, as read-write opens do (a
  // tool that looks for damage).
  void SetCheckAllPages(bool check) { check_all_pages_ = check; }
  // Creates the file of a database (lower-cased name) and its mirror and
  // leaves it open for writing. Throws 402 when the name is empty or
  // unusable or the file cannot be made, 103 when the mirror finds the disk
  // full; directories are never made.
  void CreateDatabaseFile(CObjectDatabase& database, const char* name, int32_t id = 0,
                          const char* extension = nullptr);
  // Removes a database file (its mirror first when asked) under its
  // exclusive lock, waiting as a writer does while another process holds
  // it. True when nothing is left at the path. The caller's own open
  // database counts as another holder: close it first.
  bool RemoveDatabaseFile(const std::string& path, bool with_mirror);

 private:
  void NameDatabase(const char* name);
  // Names the cause for the error page beside "ODBName".
  void NameCause(DatabaseCause cause);
  [[noreturn]] void Refuse(DatabaseCause cause);
  void LogRecovery(const std::string& path, const std::string& line) const;

  const CFilePaths& paths_;
  bool post_ = false;
  bool backup_ = false;
  bool restore_ = false;
  CNameValueList* parameters_ = nullptr;
  int32_t wait_limit_ms_ = kWaitLimitMs;
  int last_os_error_ = 0;
  bool waited_out_ = false;
  bool restored_ = false;
  bool check_all_pages_ = false;
  bool restore_older_ = false;
  uint32_t lost_ = 0;
  DatabaseCause cause_ = DatabaseCause::kNone;
  std::string refusal_;
  std::string finding_;
};

#endif  // FRAMEWORK_FILES_DATABASE_FILES_H_
