#include "framework/files/database_files.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/files/file_names.h"
#include "platform/files/file_system.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_database.h"

using platform::File;
using platform::FileError;

namespace {

constexpr size_t kCopyBlock = 64 * 1024;
constexpr int64_t kMarkOffset = 2;  // the commit mark in the flag word
constexpr const char* kParameterName = "ODBName";

platform::FileOpenMode ModeOf(platform::FileAccess access, platform::FileShare share,
                              platform::FileCreation creation) {
  platform::FileOpenMode mode;
  mode.access = access;
  mode.share = share;
  mode.creation = creation;
  return mode;
}

// Locks the file at `path` exclusively without changing it, waiting up to
// `wait_ms` for other holders.
bool LockExclusively(File& file, const std::string& path, FileError* error, int32_t wait_ms = 0) {
  platform::FileOpenMode mode = ModeOf(platform::FileAccess::kRead, platform::FileShare::kExclusive,
                                       platform::FileCreation::kOpenExisting);
  mode.lock_wait_ms = wait_ms;
  return file.Open(path, mode, error);
}

// Whether two open files hold the same bytes.
bool SameContent(File& a, File& b) {
  if (a.GetLength() != b.GetLength()) return false;
  a.Seek(0, platform::SeekOrigin::kBegin);
  b.Seek(0, platform::SeekOrigin::kBegin);
  std::vector<char> left(kCopyBlock);
  std::vector<char> right(kCopyBlock);
  for (;;) {
    const size_t got = a.Read(left.data(), left.size());
    if (got == 0) return true;
    if (b.Read(right.data(), got) != got || std::memcmp(left.data(), right.data(), got) != 0) {
      return false;
    }
  }
}

std::string ToLowerAscii(const char* text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

void Pause(int32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool CheckFileMark(File& file, const std::string& path, FileError* error) {
  if (!file.Open(path,
                 ModeOf(platform::FileAccess::kRead, platform::FileShare::kExclusive,
                        platform::FileCreation::kOpenExisting),
                 error)) {
    return false;
  }
  unsigned char head[4] = {};
  try {
    if (file.Read(head, sizeof head) != sizeof head) {
      platform::ThrowFileError(platform::kFileErrorEndOfFile);
    }
  } catch (const FileError& failure) {
    file.Discard();
    if (error) *error = failure;
    return false;
  }
  if (head[kMarkOffset] != 0) {
    file.Discard();
    if (error) *error = FileError(platform::kFileErrorNone);
    return false;
  }
  file.Seek(0, platform::SeekOrigin::kBegin);
  return true;
}

bool CopyFileTo(File& source, const std::string& destination) {
  File out;
  if (!out.Open(destination, ModeOf(platform::FileAccess::kWrite, platform::FileShare::kExclusive,
                                    platform::FileCreation::kCreateAlways))) {
    return false;
  }
  try {
    source.Seek(0, platform::SeekOrigin::kBegin);
    std::vector<char> block(kCopyBlock);
    while (const size_t got = source.Read(block.data(), block.size())) out.Write(block.data(), got);
    out.Flush();
    out.Close();
  } catch (const FileError& error) {
    out.Discard();
    platform::RemoveFile(destination);
    if (error.cause() == platform::kFileErrorDiskFull) {
      source.Discard();
      throw kErrorDiskFull;
    }
    return false;
  }
  return true;
}

bool ReplaceWithCopy(File& source, const std::string& destination) {
  const std::string temporary = destination + ".tmp";
  if (!CopyFileTo(source, temporary)) return false;
  if (!platform::RenameFile(temporary, destination)) {
    platform::RemoveFile(temporary);
    return false;
  }
  platform::SyncParentDirectory(destination);
  return true;
}

bool IsMirrorCurrent(const std::string& path, uint32_t commit_count) {
  const std::string mirror_path = CObjectDatabase::GetMirrorPath(path);
  // A mirror that is missing or a directory fails to open as a file, which
  // leads to the copy as well.
  File mirror;
  FileError error(platform::kFileErrorNone);
  if (CheckFileMark(mirror, mirror_path, &error)) {
    if (mirror.GetLength() != static_cast<int64_t>(platform::GetFileStatus(path).size)) return false;
    // Unmarked and of the same size, but of another commit (a backup's
    // mirror put back, one left behind): a commit would copy its ranges into
    // it and make a copy of neither state.
    const uint32_t mirrored = CObjectDatabase::ReadFileFacts(mirror).commit_count;
    return commit_count == 0 || mirrored == 0 || mirrored == commit_count;
  }
  // Another process copies into it or restores from it.
  return error.cause() == platform::kFileErrorSharingViolation;
}

bool RefreshMirror(const std::string& path, std::string* found, uint32_t commit_count) {
  const std::string mirror_path = CObjectDatabase::GetMirrorPath(path);
  if (IsMirrorCurrent(path, commit_count)) return false;
  // What the mirror was, for the log: a mirror that fell behind (a copy a
  // full disk broke off) is worth a line, a first one is not.
  std::string behind;
  if (platform::GetFileStatus(mirror_path).exists) {
    File mirror;
    FileError error(platform::kFileErrorNone);
    if (CheckFileMark(mirror, mirror_path, &error)) {
      behind = mirror.GetLength() == static_cast<int64_t>(platform::GetFileStatus(path).size)
                   ? "of commit " + std::to_string(CObjectDatabase::ReadFileFacts(mirror).commit_count) +
                         " beside the database's " + std::to_string(commit_count)
                   : "of another size than the database";
    } else {
      behind = error.cause() == platform::kFileErrorNone ? "marked by a copy that broke off"
                                                         : "unreadable";
    }
  }
  // The caller holds the database exclusively; a second lock from this
  // process would collide with it, so the copy reads without one.
  File database;
  if (!database.Open(path, ModeOf(platform::FileAccess::kRead, platform::FileShare::kDenyNone,
                                  platform::FileCreation::kOpenExisting))) {
    return false;
  }
  if (!ReplaceWithCopy(database, mirror_path)) return false;
  if (found) *found = behind;
  return !behind.empty();
}

const char* DatabaseCauseName(DatabaseCause cause) {
  switch (cause) {
    case DatabaseCause::kNewerRelease: return "newer-release";
    case DatabaseCause::kOlderMirror: return "older-mirror";
    case DatabaseCause::kMissing: return "missing";
    case DatabaseCause::kDamaged: return "damaged";
    case DatabaseCause::kNone: break;
  }
  return "";
}

namespace {

// Puts a copy of the mirror, which the caller holds, at the path of the
// database, which the caller holds exclusively; the damaged file keeps its
// content as ".bak".
bool RestoreFromMirror(const std::string& path, File& mirror) {
  const std::string temporary = path + ".tmp";
  if (!CopyFileTo(mirror, temporary)) return false;
  const std::string backup = path + ".bak";
  platform::RemoveFile(backup);
  // The damaged file gets its second name first, so that the rename of the
  // copy over it leaves no moment without a database at the path.
  if (!platform::LinkFile(path, backup) || !platform::RenameFile(temporary, path)) {
    platform::RemoveFile(temporary);
    return false;
  }
  platform::SyncParentDirectory(path);
  return true;
}

// Opens the database exclusively, for writing when the file allows it.
bool LockForRecovery(File& database, const std::string& path, FileError* error) {
  if (database.Open(path,
                    ModeOf(platform::FileAccess::kReadWrite, platform::FileShare::kExclusive,
                           platform::FileCreation::kOpenExisting),
                    error)) {
    return true;
  }
  // A restore only renames: the lock of a read-only open serves it.
  return error->cause() == platform::kFileErrorAccessDenied &&
         LockExclusively(database, path, error);
}

// What is wrong with a database file that failed to open, read without a
// lock (nothing is written).
std::string DamageOf(const std::string& path) {
  File database;
  if (!database.Open(path, ModeOf(platform::FileAccess::kRead, platform::FileShare::kDenyNone,
                                  platform::FileCreation::kOpenExisting))) {
    return "the database cannot be read";
  }
  uint8_t flags[4] = {};
  try {
    if (database.Read(flags, sizeof flags) == sizeof flags && flags[kMarkOffset] != 0) {
      return "the database: marked by a commit that broke off";
    }
  } catch (const FileError&) {
    return "the database cannot be read";
  }
  std::string what;
  return "the database: " + (CObjectDatabase::CheckFile(database, &what) ? "a record that does not read" : what);
}

}  // namespace

RecoveryOutcome RecoverFromMirror(const std::string& path, bool restore, std::string* finding,
                                  bool take_older, uint32_t* lost) {
  if (lost) *lost = 0;
  std::string found;
  struct Report {
    std::string& found;
    std::string* finding;
    ~Report() {
      if (finding) *finding = found;
    }
  } report{found, finding};
  File database;
  FileError error(platform::kFileErrorNone);
  if (!LockForRecovery(database, path, &error)) {
    return error.cause() == platform::kFileErrorSharingViolation ? RecoveryOutcome::kBusy
                                                                 : RecoveryOutcome::kFailed;
  }
  // Every process that writes either file holds the database exclusively:
  // from here on neither file changes under us.
  uint8_t flags[4] = {};
  bool marked = false;
  try {
    marked = database.Read(flags, sizeof flags) == sizeof flags && flags[kMarkOffset] != 0;
  } catch (const FileError&) {
    return RecoveryOutcome::kFailed;
  }
  const std::string mirror_path = CObjectDatabase::GetMirrorPath(path);
  File mirror;
  FileError mirror_error(platform::kFileErrorNone);
  // What is wrong with the database, for the log and the administrator.
  std::string damage = "marked by a commit that broke off";
  bool whole = true;  // as far as the check can tell
  if (!marked) {
    whole = CObjectDatabase::CheckFile(database, &damage);
    if (whole) damage = "a record that does not read";
  }
  if (CheckFileMark(mirror, mirror_path, &mirror_error)) {
    if (!restore) return RecoveryOutcome::kUnchanged;
    try {
      // Another request restored it just before this one got the lock;
      // restoring again would replace the kept damaged file.
      if (!marked && SameContent(database, mirror)) {
        found = "the database: " + damage + "; its mirror holds the same";
        return RecoveryOutcome::kUnchanged;
      }
    } catch (const FileError&) {
      return RecoveryOutcome::kFailed;
    }
    // An unmarked mirror holds the last committed state only if it is whole
    // itself; a damaged copy put in the database's place would make two
    // damaged files of one, so both stay as they are for the administrator.
    std::string mirror_damage;
    if (!CObjectDatabase::CheckFile(mirror, &mirror_damage)) {
      found = "the database: " + damage + "; its mirror: " + mirror_damage;
      return RecoveryOutcome::kUnsound;
    }
    const CStoredFileFacts ours = CObjectDatabase::ReadFileFacts(database);
    const CStoredFileFacts copy = CObjectDatabase::ReadFileFacts(mirror);
    if (copy.generation > CObjectDatabase::kStoredGeneration) {
      found = "the database: " + damage + "; its mirror: " + kNewerReleaseText;
      return RecoveryOutcome::kUnsound;
    }
    // A first page lost of a file a newer release wrote, as its trailer says:
    // a mirror of this release's form would take that release's commits.
    if (ours.generation > CObjectDatabase::kStoredGeneration) {
      found = "the database: " + damage + ", " + kNewerReleaseText;
      return RecoveryOutcome::kUnsound;
    }
    // A mirror of fewer commits than the database (a backup put back, a
    // mirror left behind by an earlier fault) would take those commits with
    // it. The one commit a marked database broke off was never answered as
    // done: rolling it back loses nothing.
    uint32_t missing = 0;
    bool older = false;
    if (ours.commit_count != 0 && copy.commit_count != 0) {
      if (copy.commit_count < ours.commit_count) {
        missing = ours.commit_count - copy.commit_count - (marked ? 1 : 0);
        older = missing > 0;
      }
    } else if (copy.commit_count != 0 && !marked && database.GetLength() > mirror.GetLength()) {
      // The database's count is lost with its first page, but a file longer
      // than its mirror grew after the mirror's last copy.
      older = true;
    }
    if (older) {
      if (lost) *lost = missing;
      const std::string counts =
          missing != 0 ? " (commit " + std::to_string(ours.commit_count) + ")" : std::string();
      found = "the database: " + damage + counts + "; its mirror is whole but older (commit " +
              std::to_string(copy.commit_count) + "): restoring it loses " +
              (missing != 0 ? std::to_string(missing) + " commits" : std::string("commits"));
      if (!take_older) return RecoveryOutcome::kOlderMirror;
    } else {
      found = damage;
    }
    return RestoreFromMirror(path, mirror) ? RecoveryOutcome::kRestored : RecoveryOutcome::kFailed;
  }
  if (mirror_error.cause() == platform::kFileErrorSharingViolation) return RecoveryOutcome::kBusy;
  // A damaged database beside a marked mirror: nothing here is whole.
  if (mirror_error.cause() == platform::kFileErrorNone && !marked && !whole) {
    found = "the database: " + damage + "; its mirror: marked by a copy that broke off";
    return RecoveryOutcome::kUnsound;
  }
  // Whatever else was found, the next open looks again.
  if (mirror_error.cause() != platform::kFileErrorNone || !marked) return RecoveryOutcome::kUnchanged;

  // Both marked: a commit marks the mirror only once all of the database is
  // on the disk, and clears the database's mark right after. It stopped in
  // between; the database holds that commit whole, unless something else
  // damaged it since, which no mark write may then hide.
  std::string what;
  if (!CObjectDatabase::CheckFile(database, &what)) {
    found = "the database: " + what + "; its mirror: marked by a copy that broke off";
    return RecoveryOutcome::kUnsound;
  }
  if (!database.CanWrite()) return RecoveryOutcome::kFailed;
  flags[kMarkOffset] = 0;
  try {
    database.Seek(0, platform::SeekOrigin::kBegin);
    database.Write(flags, sizeof flags);
    database.Flush();
    database.Close();
  } catch (const FileError&) {
    database.Discard();
    return RecoveryOutcome::kFailed;
  }
  return RecoveryOutcome::kFinished;
}

RecoveryOutcome RestoreMissingFromMirror(const std::string& path, std::string* finding) {
  const std::string mirror_path = CObjectDatabase::GetMirrorPath(path);
  File mirror;
  FileError error(platform::kFileErrorNone);
  if (!CheckFileMark(mirror, mirror_path, &error)) {
    if (error.cause() == platform::kFileErrorSharingViolation) return RecoveryOutcome::kBusy;
    if (platform::PathExists(path)) return RecoveryOutcome::kUnchanged;
    *finding = error.cause() == platform::kFileErrorNone ? "marked by a copy that broke off"
                                                         : "cannot be read";
    return RecoveryOutcome::kUnsound;
  }
  // Held, the mirror cannot change: every writer of it holds its database,
  // and none can while the database is gone.
  if (platform::PathExists(path)) return RecoveryOutcome::kUnchanged;
  std::string damage;
  if (!CObjectDatabase::CheckFile(mirror, &damage)) {
    *finding = damage;
    return RecoveryOutcome::kUnsound;
  }
  if (CObjectDatabase::ReadFileFacts(mirror).generation > CObjectDatabase::kStoredGeneration) {
    *finding = kNewerReleaseText;
    return RecoveryOutcome::kUnsound;
  }
  const std::string temporary = path + ".tmp";
  if (!CopyFileTo(mirror, temporary)) return RecoveryOutcome::kFailed;
  // A second name, never a rename: a database another request put back
  // meanwhile stays.
  const bool placed = platform::LinkFile(temporary, path);
  platform::RemoveFile(temporary);
  if (!placed) {
    return platform::PathExists(path) ? RecoveryOutcome::kUnchanged : RecoveryOutcome::kFailed;
  }
  platform::SyncParentDirectory(path);
  return RecoveryOutcome::kRestored;
}

CDatabaseFiles::CDatabaseFiles(const CFilePaths& paths) : paths_(paths) {
  CObjectDatabase::SetDamageHandler(this);
}

CDatabaseFiles::~CDatabaseFiles() {
  if (CObjectDatabase::GetDamageHandler() == this) CObjectDatabase::SetDamageHandler(nullptr);
}

void CDatabaseFiles::DamageFound(const std::string& path) {
  try {
    std::string finding;
    switch (RecoverFromMirror(path, true, &finding)) {
      case RecoveryOutcome::kRestored:
        LogRecovery(path, "restored " + path + " from its mirror (found while open: " + finding +
                              "); the damaged file is kept as " + path + ".bak");
        break;
      case RecoveryOutcome::kUnsound:
      case RecoveryOutcome::kOlderMirror:
        LogRecovery(path, "cannot restore " + path + " (found while open: " + finding +
                              "); both files are left as they are for the administrator");
        break;
      case RecoveryOutcome::kUnchanged:
        LogRecovery(path, "found damage in " + path + " while open; its mirror holds no other "
                              "copy, so both files are left as they are");
        break;
      default:
        break;
    }
  } catch (...) {
    // A full disk or a failed copy leaves both files as they are; the next
    // open looks again.
  }
}

bool CDatabaseFiles::IsReadOnlyOpen(int32_t open_mode) const {
  return open_mode == kOpenReadOnly || backup_ || (!post_ && open_mode != kOpenWritable);
}

void CDatabaseFiles::LogRecovery(const std::string& path, const std::string& what) const {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S UTC", &utc);
  const std::string line = std::string(stamp) + " " + what + "\n";
  // The data directory's log, else the one beside the database (a tool
  // opening a database by its path).
  for (const std::string& log : {paths_.GetDataDirectoryPath() + "/" + kRecoveryLogName,
                                 platform::ParentDirectory(path) + "/" + kRecoveryLogName}) {
    platform::UniqueFd fd = platform::OpenForAppending(log);
    if (fd.valid() && platform::WriteAll(fd.get(), line.data(), line.size())) return;
  }
}

void CDatabaseFiles::NameDatabase(const char* name) {
  if (!parameters_) return;
  CNameValuePair* pair = parameters_->Find(kParameterName);
  if (!name) {
    if (pair) pair->value = CValue::Null;
    return;
  }
  if (!pair) pair = parameters_->AddNamed(kParameterName);
  pair->value = name;
}

void CDatabaseFiles::NameCause(DatabaseCause cause) {
  if (!parameters_) return;
  CNameValuePair* pair = parameters_->Find("ODBCause");
  if (!pair) pair = parameters_->AddNamed("ODBCause");
  pair->value = DatabaseCauseName(cause);
}

void CDatabaseFiles::Refuse(DatabaseCause cause) {
  cause_ = cause;
  NameCause(cause);
  throw kErrorDatabaseUnusable;
}

int32_t CDatabaseFiles::OpenDatabaseFile(CObjectDatabase& database, const char* name,
                                         int32_t open_mode, int32_t id, const char* extension,
                                         bool name_is_path, bool mirror_check, bool at_once) {
  if (database.IsOpen()) return 1;
  restored_ = false;
  lost_ = 0;
  finding_.clear();
  if (!name) return 0;
  std::string path;
  if (name_is_path) {
    path = name;
  } else {
    const std::string lower = ToLowerAscii(name);
    if (lower.empty() || !paths_.BuildDatabasePath(path, lower, id, extension)) return 0;
  }
  const bool read_only = IsReadOnlyOpen(open_mode);
  const int32_t file_mode = read_only ? CObjectDatabase::kModeReadOnly : kDatabaseModeReadWrite;
  // Every open below waits, blocked in the kernel, until the holders let go
  // or the limit is reached (platform/files/file_lock.h), in the order the
  // waiters came: a writer is not overtaken by readers that come after it,
  // and even the first open lines up rather than slipping past a waiter.
  const int64_t deadline = NowMs() + wait_limit_ms_;
  // Once an open of the request waited the limit out, a held file is
  // refused at once (the limit holds for the request as a whole).
  auto time_left = [deadline] {
    return static_cast<int32_t>(std::max<int64_t>(deadline - NowMs(), 0));
  };
  auto remaining = [this, &time_left] { return waited_out_ ? 0 : time_left(); };
  // The file is looked at only when the first open fails: a database that is
  // missing or a directory is no error.
  FileError first_error(platform::kFileErrorNone);
  bool opened_at_once =
      database.Open(path, file_mode, &first_error, at_once ? 0 : remaining());
  if (!opened_at_once && at_once &&
      first_error.cause() == platform::kFileErrorSharingViolation) {
    return kHeldElsewhere;
  }
  if (!opened_at_once) {
    platform::FileStatus status = platform::GetFileStatus(path);
    if (!status.exists && platform::GetFileStatus(CObjectDatabase::GetMirrorPath(path)).is_regular) {
      // The database was there (its mirror says so) and is gone: a new
      // empty one would show every page empty and, at its first write,
      // overwrite the mirror, the one copy left. A whole mirror holds every
      // commit and takes its place.
      NameDatabase(name);
      for (;;) {
        std::string found;
        const RecoveryOutcome outcome = RestoreMissingFromMirror(path, &found);
        if (outcome == RecoveryOutcome::kRestored) {
          finding_ = "the database missing; its mirror whole";
          LogRecovery(path, "restored " + path + " from its mirror (found: " + finding_ + ")");
          restored_ = true;
          break;
        }
        if (outcome == RecoveryOutcome::kUnchanged) break;
        if (outcome == RecoveryOutcome::kBusy) {
          if (time_left() == 0) {
            waited_out_ = true;
            throw kErrorDatabaseBusy;
          }
          Pause(kRecoveryStepMs);
          continue;
        }
        finding_ = outcome == RecoveryOutcome::kFailed
                       ? std::string("the database missing; its whole mirror could not be copied")
                       : "the database missing; its mirror is not whole (" + found + ")";
        refusal_ = finding_;
        LogRecovery(path, "cannot restore " + path + " (found: " + finding_ +
                              "); the mirror is left as it is for the administrator");
        Refuse(DatabaseCause::kMissing);
      }
      first_error = FileError(platform::kFileErrorNone);
      opened_at_once = database.Open(path, file_mode, &first_error, remaining());
      status = platform::GetFileStatus(path);
    }
    // The file may be given its name between the failed open and the look
    // at it (a simultaneous first sign-in links the personal database it
    // made): it is not missing, and not damaged either, so open what is
    // there now.
    for (int tries = 0; tries < 3 && !opened_at_once && status.exists && !status.is_directory &&
                        first_error.cause() == platform::kFileErrorFileNotFound;
         ++tries) {
      first_error = FileError(platform::kFileErrorNone);
      opened_at_once = database.Open(path, file_mode, &first_error, remaining());
      status = platform::GetFileStatus(path);
    }
    if (!opened_at_once && (!status.exists || status.is_directory)) return 0;
  }

  // Another database that failed earlier in the request stays named for
  // its error page, whatever opens well after it (the error page's reads).
  std::string earlier;
  if (parameters_ != nullptr) {
    if (const CNameValuePair* pair = parameters_->Find(kParameterName)) earlier = pair->value.AsText();
  }
  if (earlier == name) earlier.clear();
  NameDatabase(name);
  bool recovered = false;
  FileError error = first_error;
  bool opened = opened_at_once;
  for (bool first = true;; first = false) {
    if (!first) {
      error = FileError(platform::kFileErrorNone);
      opened = database.Open(path, file_mode, &error, remaining());
    }
    // A mirror made again copies the whole file: only once the database is
    // found whole (a commit checks the pages it would carry into the mirror
    // itself).
    // The mirror is looked at once; only one to be made again is looked at
    // a second time, by RefreshMirror.
    const bool mirror_current = !opened || !mirror_check || read_only ||
                                IsMirrorCurrent(path, database.GetCommitCount());
    if (opened && mirror_check && (!mirror_current || check_all_pages_) &&
        !database.CheckTablePages()) {
      database.Close();
      opened = false;
      error = FileError(platform::kFileErrorInvalidFile);
    }
    if (opened) {
      if (!mirror_current) {
        try {
          std::string behind;
          if (RefreshMirror(path, &behind, database.GetCommitCount())) {
            LogRecovery(path, "brought the mirror of " + path + " up to date (found: it was " +
                                  behind + ")");
          }
        } catch (int) {
          database.Close();
          throw;
        }
      }
      database.SetRestoreOnDamage(mirror_check);
      NameDatabase(earlier.empty() ? nullptr : earlier.c_str());
      return 1;
    }
    if (error.cause() == platform::kFileErrorSharingViolation) {
      if (remaining() == 0) break;
      continue;
    }
    // A later release's file is neither restored nor written: its mirror is
    // of that release too, and both stay for the program that wrote them.
    if (database.WasNewerGeneration()) {
      finding_ = kNewerReleaseText;
      refusal_ = finding_;
      Refuse(DatabaseCause::kNewerRelease);
    }
    // Only a damaged file with a mirror may be saved.
    if (!mirror_check || error.cause() != platform::kFileErrorInvalidFile) {
      last_os_error_ = error.os_error();
      throw kErrorDatabaseUnusable;
    }
    const std::string mirror_path = CObjectDatabase::GetMirrorPath(path);
    const platform::FileStatus mirror_status = platform::GetFileStatus(mirror_path);
    if (!mirror_status.exists || mirror_status.is_directory) {
      finding_ = DamageOf(path) + "; no mirror";
      refusal_ = finding_;
      LogRecovery(path, "cannot restore " + path + " (found: " + finding_ +
                            "); the file is left as it is for the administrator");
      Refuse(DatabaseCause::kDamaged);
    }
    File mirror;
    FileError mirror_error(platform::kFileErrorNone);
    const bool sound = CheckFileMark(mirror, mirror_path, &mirror_error);
    // Both files are looked at again under the database's lock.
    mirror.Close();
    // A sound mirror holds the last committed state: the open puts the
    // database back to it, as a rollback journal is replayed, whether it
    // reads or writes and whoever asks.
    if (!sound) {
      if (mirror_error.cause() == platform::kFileErrorSharingViolation) {
        if (time_left() == 0) break;
        Pause(kRecoveryStepMs);
        continue;
      }
      if (mirror_error.cause() != platform::kFileErrorNone) {
        finding_ = DamageOf(path) + "; its mirror cannot be read";
        refusal_ = finding_;
        LogRecovery(path, "cannot restore " + path + " (found: " + finding_ +
                              "); both files are left as they are for the administrator");
        Refuse(DatabaseCause::kDamaged);
      }
    }
    // Without a sound mirror here both are marked: the database is whole, its
    // commit ended before it cleared the database's mark. Either way, what was recovered once
    // and still does not open is beyond repair.
    if (recovered) {
      if (finding_.empty()) finding_ = DamageOf(path);
      refusal_ = finding_;
      LogRecovery(path, "cannot restore " + path + " (found: " + finding_ +
                            "); both files are left as they are for the administrator");
      Refuse(DatabaseCause::kDamaged);
    }
    switch (RecoverFromMirror(path, sound, &finding_, restore_older_, &lost_)) {
      case RecoveryOutcome::kRestored:
        LogRecovery(path, "restored " + path + " from its mirror (found: " + finding_ +
                              "); the damaged file is kept as " + path + ".bak");
        restored_ = true;
        recovered = true;
        break;
      case RecoveryOutcome::kUnsound:
        refusal_ = finding_;
        LogRecovery(path, "cannot restore " + path + " (found: " + finding_ +
                              "); both files are left as they are for the administrator");
        Refuse(DatabaseCause::kDamaged);
      case RecoveryOutcome::kOlderMirror:
        refusal_ = finding_;
        LogRecovery(path, "cannot restore " + path + " (found: " + finding_ +
                              "); both files are left as they are: `odbtool restore --older` "
                              "takes the older mirror");
        Refuse(DatabaseCause::kOlderMirror);
      case RecoveryOutcome::kFinished:
      case RecoveryOutcome::kUnchanged:
        recovered = true;
        break;
      case RecoveryOutcome::kBusy:
        // Another request holds the file (it is recovering it too, or reads
        // the damaged file and is refused as this one was): look again.
        if (time_left() == 0) {
          waited_out_ = true;
          throw kErrorDatabaseBusy;
        }
        Pause(kRecoveryStepMs);
        break;
      case RecoveryOutcome::kFailed:
        throw kErrorDatabaseUnusable;
    }
  }
  waited_out_ = true;
  throw kErrorDatabaseBusy;
}

void CDatabaseFiles::CreateDatabaseFile(CObjectDatabase& database, const char* name, int32_t id,
                                        const char* extension) {
  const std::string lower = name ? ToLowerAscii(name) : std::string();
  std::string path;
  if (lower.empty() || !paths_.BuildDatabasePath(path, lower, id, extension)) {
    throw kErrorDatabaseNotCreated;
  }
  if (!database.Create(path, kDatabaseModeReadWrite)) throw kErrorDatabaseNotCreated;
  // A database has a whole copy to be restored from from its first moment.
  RefreshMirror(path);
}

bool CDatabaseFiles::RemoveDatabaseFile(const std::string& path, bool with_mirror) {
  File database;
  FileError error(platform::kFileErrorNone);
  if (!LockExclusively(database, path, &error, wait_limit_ms_)) {
    if (error.cause() != platform::kFileErrorFileNotFound) return false;
    if (with_mirror) platform::RemoveFile(CObjectDatabase::GetMirrorPath(path));
    return true;
  }
  if (with_mirror) platform::RemoveFile(CObjectDatabase::GetMirrorPath(path));
  return platform::RemoveFile(path);
}
