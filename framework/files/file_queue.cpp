#include "framework/files/file_queue.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/files/database_files.h"
#include "framework/files/directory_helpers.h"
#include "framework/files/uploaded_files.h"
#include "platform/files/directory.h"
#include "platform/files/file.h"
#include "platform/files/file_names.h"
#include "platform/files/file_system.h"
#include "platform/process/process.h"
#include "platform/process/scope_exit.h"

namespace {

bool Given(const char* text) { return text != nullptr && *text != '\0'; }

// name[/second part][/first id][/second id], as the write and removal
// entries of both queues build them.
CPathParts NamedParts(const char* name, const char* second_part, int32_t first_id,
                      int32_t second_id) {
  CPathParts parts{name};
  if (Given(second_part)) parts.emplace_back(second_part);
  if (first_id != 0) AddPart(parts, first_id);
  if (second_id != 0) AddPart(parts, second_id);
  return parts;
}

CPathParts IdParts(const char* directory, int32_t id, const char* file_name) {
  CPathParts parts{directory};
  AddPart(parts, id);
  parts.emplace_back(file_name);
  return parts;
}

// Temporary files are named with a backslash, which no part of a stored
// path may hold, so a sweep never takes a stored file for one.
constexpr const char* kTemporaryPrefix = "\\qrvtmp-";
// A temporary file of a process still running is left alone unless it is
// older than any request lasts.
constexpr int64_t kTemporaryLifetimeSeconds = 3600;

int FailureOf(const platform::FileError& error, int failure) {
  return error.cause() == platform::kFileErrorDiskFull ? kErrorDiskFull : failure;
}

}  // namespace

// What a run does to each stored file. A new content is written to a
// temporary file beside its place and flushed. Where no file is in its
// place yet, it takes the place at the first commit point of the request's
// databases (PlaceFresh), before any later database can commit a record of
// it; over an old content it waits for the last commit point (Place), and
// so does a removal, so that a kill before then leaves the old content.
// One slot per path, in the order the paths were first touched, holds what
// the path ends as, so later steps of a run see what earlier ones made.
class CStagedFiles {
 public:
  explicit CStagedFiles(const CFilePaths& paths) : paths_(paths) {}
  ~CStagedFiles() { Abandon(); }
  CStagedFiles(const CStagedFiles&) = delete;
  CStagedFiles& operator=(const CStagedFiles&) = delete;

  void Write(const CPathParts& parts, const CUploadedFile& content) {
    std::string path;
    if (!paths_.BuildFilePath(parts, path, true)) throw kErrorFileNotWritten;
    const std::string temporary = NewTemporary(path);
    platform::FileError error(platform::kFileErrorNone);
    if (!content.SaveToFile(temporary, &error)) throw FailureOf(error, kErrorFileNotWritten);
    Put(path, temporary);
  }

  void Copy(const CPathParts& source_parts, const CPathParts& destination_parts, bool move) {
    std::string source;
    if (!paths_.BuildFilePath(source_parts, source, false)) throw kErrorUploadMissing;
    const Slot* staged = Find(source);
    if (staged && staged->removed) throw kErrorUploadMissing;
    const std::string content = staged ? staged->Content() : source;
    const platform::FileStatus status = platform::GetFileStatus(content);
    if (!status.exists || status.is_directory) throw kErrorUploadMissing;
    const int failure = move ? kErrorFileNotMoved : kErrorFileNotCopied;
    std::string destination;
    if (!paths_.BuildFilePath(destination_parts, destination, true)) throw failure;
    if (destination == source || (!staged && platform::IsSameFile(source, destination))) return;
    if (platform::GetFileStatus(destination).is_directory) throw failure;
    const std::string temporary = NewTemporary(destination);
    // A move gives the content a second name now and takes the first away
    // once the databases committed, so that both records find a file until
    // then; a copy is a file of its own.
    if (!move || !platform::LinkFile(content, temporary)) {
      platform::File file;
      platform::FileOpenMode mode;
      mode.access = platform::FileAccess::kRead;
      mode.share = platform::FileShare::kDenyNone;
      if (!file.Open(content, mode)) throw failure;
      if (!CopyFileTo(file, temporary)) throw failure;  // a full disk throws 103
    }
    Put(destination, temporary);
    if (move) Drop(source);
  }

  void Remove(const CPathParts& parts) {
    std::string path;
    if (paths_.BuildFilePath(parts, path, false)) Drop(path);
  }

  // Puts the contents of places that had no file there.
  void PlaceFresh() { RenameIntoPlace(true); }

  // Puts every waiting content in its place and then removes what goes,
  // each rename made durable with its directory. The first failure is
  // thrown once every other slot was tried.
  void Place() {
    RenameIntoPlace(true);
    RenameIntoPlace(false);
    for (Slot& slot : slots_) {
      if (slot.removed) platform::RemoveFile(slot.path);
    }
    Abandon();
    const int failure = failure_;
    failure_ = 0;
    if (failure != 0) throw failure;
  }

  // Removes every temporary file not placed. What was placed stays: a
  // database may have committed a record of it.
  void Abandon() {
    for (Slot& slot : slots_) {
      if (!slot.temporary.empty()) platform::RemoveFile(slot.temporary);
    }
    slots_.clear();
  }

 private:
  // Renames the waiting contents (only those of places that had no file
  // when `fresh_only`) over their places and syncs their directories; a
  // failure is kept for Place to throw.
  void RenameIntoPlace(bool fresh_only) {
    std::vector<std::string> renamed;
    for (Slot& slot : slots_) {
      if ((fresh_only && !slot.fresh) || slot.temporary.empty()) continue;
      if (platform::RenameFile(slot.temporary, slot.path)) {
        slot.temporary.clear();
        renamed.push_back(slot.path);
      } else if (failure_ == 0) {
        failure_ = kErrorFileNotWritten;
      }
    }
    SyncDirectories(renamed);
  }

  struct Slot {
    std::string path;
    std::string temporary;  // a content waiting for its place; empty when none
    bool fresh = false;     // no file was at the path when the run began
    bool removed = false;   // the path goes once the databases committed

    const std::string& Content() const { return temporary.empty() ? path : temporary; }
  };

  Slot* Find(const std::string& path) {
    for (Slot& slot : slots_) {
      if (slot.path == path) return &slot;
    }
    return nullptr;
  }

  // The content in `temporary` is to be the path's.
  void Put(const std::string& path, const std::string& temporary) {
    Slot* slot = Find(path);
    if (!slot) {
      slots_.push_back(Slot{path, "", !platform::PathExists(path), false});
      slot = &slots_.back();
    }
    if (!slot->temporary.empty()) platform::RemoveFile(slot->temporary);
    slot->temporary = temporary;
    slot->removed = false;
  }

  void Drop(const std::string& path) {
    Slot* slot = Find(path);
    if (!slot) {
      slots_.push_back(Slot{path, "", false, true});
      return;
    }
    if (!slot->temporary.empty()) platform::RemoveFile(slot->temporary);
    slot->temporary.clear();
    // A path that had no file keeps having none.
    slot->removed = !slot->fresh;
  }

  static void SyncDirectories(const std::vector<std::string>& paths) {
    std::vector<std::string> synced;
    for (const std::string& path : paths) {
      const std::string directory = platform::ParentDirectory(path);
      if (std::find(synced.begin(), synced.end(), directory) != synced.end()) continue;
      platform::SyncParentDirectory(path);
      synced.push_back(directory);
    }
  }

  // A free temporary name in the directory of `path`; the first one made in
  // a directory sweeps what killed requests left there.
  std::string NewTemporary(const std::string& path) {
    const std::string directory = platform::ParentDirectory(path);
    if (std::find(swept_.begin(), swept_.end(), directory) == swept_.end()) {
      SweepLeftoversOfEndedProcesses(directory, kTemporaryPrefix, kTemporaryLifetimeSeconds);
      swept_.push_back(directory);
    }
    static unsigned counter = 0;
    for (;;) {
      std::string name = directory + "/" + kTemporaryPrefix + std::to_string(::getpid()) + "-" +
                         std::to_string(++counter);
      if (!platform::PathExists(name)) return name;
    }
  }

  const CFilePaths& paths_;
  std::vector<Slot> slots_;
  std::vector<std::string> swept_;
  int failure_ = 0;
};

namespace {

// Stages the entries in order; on a failure nothing staged stays and the
// entries are kept, so the request fails as a whole.
template <typename Item, typename Step>
void StageAll(std::vector<Item>& entries, Step step) {
  for (const Item& entry : entries) step(entry);
}

}  // namespace


void CFileQueue::QueueWrite(const CUploadedFile* content, const char* name,
                            const char* second_part, int32_t first_id, int32_t second_id) {
  if (!Given(name) || (!Given(second_part) && first_id == 0)) return;
  Entry entry;
  entry.parts = NamedParts(name, second_part, first_id, second_id);
  entry.kind = kWrite;
  entry.content = content;
  entries_.push_back(std::move(entry));
}

void CFileQueue::QueueWriteById(const CUploadedFile* content, const char* directory, int32_t id,
                                const char* file_name) {
  if (!Given(directory) || id == 0 || !Given(file_name)) return;
  Entry entry;
  entry.parts = IdParts(directory, id, file_name);
  entry.kind = kWrite;
  entry.content = content;
  entries_.push_back(std::move(entry));
}

void CFileQueue::QueueCopy(const char* name, int32_t first_id, int32_t second_id,
                           const char* destination_name, int32_t destination_first_id,
                           int32_t destination_second_id, bool move) {
  if (!Given(name) || first_id == 0 || destination_first_id == 0) return;
  Entry entry;
  entry.parts = NamedParts(name, nullptr, first_id, second_id);
  entry.kind = move ? kMove : kCopy;
  entry.destination = NamedParts(Given(destination_name) ? destination_name : name, nullptr,
                                 destination_first_id, destination_second_id);
  entries_.push_back(std::move(entry));
}

void CFileQueue::QueueRemove(const char* name, const char* second_part, int32_t first_id,
                             int32_t second_id) {
  if (!Given(name) || (!Given(second_part) && first_id == 0)) return;
  Entry entry;
  entry.parts = NamedParts(name, second_part, first_id, second_id);
  entry.kind = kRemove;
  entries_.push_back(std::move(entry));
}

void CFileQueue::QueueRemoveParts(CPathParts parts) {
  if (parts.size() < 2) return;
  Entry entry;
  entry.parts = std::move(parts);
  entry.kind = kRemove;
  entries_.push_back(std::move(entry));
}

void CFileQueue::QueueRemoveById(const char* directory, int32_t id, const char* file_name) {
  if (!Given(directory) || id == 0 || !Given(file_name)) return;
  Entry entry;
  entry.parts = IdParts(directory, id, file_name);
  entry.kind = kRemove;
  entries_.push_back(std::move(entry));
}

void CFileQueue::Stage(CStagedFiles& staged) {
  StageAll(entries_, [&staged](const Entry& entry) {
    switch (entry.kind) {
      case kWrite:
        if (!entry.content) throw kErrorFileNotWritten;
        staged.Write(entry.parts, *entry.content);
        break;
      case kCopy:
      case kMove:
        staged.Copy(entry.parts, entry.destination, entry.kind == kMove);
        break;
      case kRemove:
        staged.Remove(entry.parts);
        break;
    }
  });
}

void CFileQueue::Run() {
  CStagedFiles staged(paths_);
  {
    platform::ScopeExit clear([this] { entries_.clear(); });
    Stage(staged);
  }
  staged.Place();
}

void CFileOperations::QueueCopyFile(const char* name, int32_t source_id, int32_t destination_id,
                                    bool move) {
  CopyEntry entry;
  entry.source = NamedParts(name ? name : "", nullptr, source_id, 0);
  entry.destination = NamedParts(name ? name : "", nullptr, destination_id, 0);
  entry.move = move;
  copies_.push_back(std::move(entry));
}

void CFileOperations::QueueRemoveFile(const char* name, const char* second_part, int32_t first_id,
                                      int32_t second_id) {
  if (!Given(name) || first_id == 0) return;
  removals_.push_back(NamedParts(name, second_part, first_id, second_id));
}

void CFileOperations::QueueWriteFile(const CUploadedFile* content, const char* name,
                                     const char* second_part, int32_t first_id,
                                     int32_t second_id) {
  if (!Given(name) || first_id == 0) return;
  writes_.push_back({NamedParts(name, second_part, first_id, second_id), content});
}

CFileOperations::CFileOperations(const CFilePaths& paths) : paths_(paths), file_queue_(paths) {}

CFileOperations::~CFileOperations() = default;

void CFileOperations::Stage() {
  if (!staged_) staged_ = std::make_unique<CStagedFiles>(paths_);
  platform::ScopeExit abandon([this] { staged_->Abandon(); });
  platform::ScopeExit clear([this] { Clear(); });
  StageAll(removals_, [this](const CPathParts& parts) { staged_->Remove(parts); });
  StageAll(writes_, [this](const WriteEntry& entry) {
    if (entry.content) staged_->Write(entry.parts, *entry.content);
  });
  StageAll(copies_, [this](const CopyEntry& entry) {
    staged_->Copy(entry.source, entry.destination, entry.move);
  });
  file_queue_.Stage(*staged_);
  abandon.Dismiss();
}

void CFileOperations::Place() {
  PlaceQuietly();
  const int failure = place_failure_;
  place_failure_ = 0;
  if (failure != 0) throw failure;
}

void CFileOperations::PlaceFresh() {
  if (staged_) staged_->PlaceFresh();
}

void CFileOperations::PlaceQuietly() {
  if (!staged_) return;
  try {
    staged_->Place();
  } catch (int failure) {
    if (place_failure_ == 0) place_failure_ = failure;
  }
}

void CFileOperations::Abandon() {
  if (staged_) staged_->Abandon();
}

void CFileOperations::Run() {
  Stage();
  Place();
}

void CFileOperations::Clear() {
  removals_.clear();
  writes_.clear();
  copies_.clear();
  file_queue_.Clear();
}
