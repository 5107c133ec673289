/*
 * Collects writes, copies, moves and removals of stored files and carries them out when Run is
 * called. The queueing methods touch no file: they build path parts and append an entry. Run then
 * hands each entry to a helper that turns the parts into a path and does the work, and writes and
 * copies that fail throw an error code. CFileQueue keeps one list in the order queued, while
 * CFileOperations keeps a list for each kind and ends with a CFileQueue of its own.
 */
#include "framework/file_queue.h"

#include <cstddef>
#include <utility>

#include "framework/dbfile/database_files.h"
#include "framework/uploaded_files.h"
#include "platform/file.h"
#include "platform/file_names.h"
#include "platform/file_system.h"

namespace {

bool Given(const char* text) { return text != nullptr && *text != '\0'; }

// name[/second part][/first id][/second id], as the write and removal
// entries of both queues build them.
CPathParts NamedParts(const char* name, const char* second_part, int32_t first_id,
                      int32_t second_id) {
  // An absent text or a zero id adds no part and leaves no gap: name "a", no second part and ids 7
  // and 0 give a/7.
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

void RemoveStoredFile(const CFilePaths& paths, const CPathParts& parts) {
  std::string path;
  // Removal is best effort: a path that cannot be built is skipped, and the result of RemoveFile
  // is not looked at, so a failed removal does not stop the entries behind it.
  if (paths.BuildFilePath(parts, path, false)) platform::RemoveFile(path);
}

void WriteStoredFile(const CFilePaths& paths, const CPathParts& parts,
                     const CUploadedFile& content) {
  std::string path;
  if (!paths.BuildFilePath(parts, path, true) || !content.SaveToFile(path)) {
    throw kErrorFileNotWritten;
  }
}

void CopyStoredFile(const CFilePaths& paths, const CPathParts& source_parts,
                    const CPathParts& destination_parts, bool move) {
  std::string source;
  if (!paths.BuildFilePath(source_parts, source, false)) throw kErrorUploadMissing;
  const platform::FileStatus status = platform::GetFileStatus(source);
  // The source is checked before the destination path is built, so a missing file or a directory
  // is reported as a missing upload and not as a failed copy or move.
  if (!status.exists || status.is_directory) throw kErrorUploadMissing;
  const int failure = move ? kErrorFileNotMoved : kErrorFileNotCopied;
  std::string destination;
  if (!paths.BuildFilePath(destination_parts, destination, true)) throw failure;
  if (move) {
    // The rename replaces a file at the destination in one step.
    if (!platform::RenameFile(source, destination)) throw failure;
    return;
  }
  // Copying a file onto itself would first empty it.
  if (platform::IsSameFile(source, destination)) return;
  platform::File file;
  platform::FileOpenMode mode;
  mode.access = platform::FileAccess::kRead;
  mode.share = platform::FileShare::kDenyNone;
  if (!file.Open(source, mode)) throw failure;
  bool copied = false;
  try {
    copied = CopyFileTo(file, destination);
  } catch (int) {
    copied = false;  // a full disk is a failed copy here
  }
  if (!copied) throw failure;
}

// Runs the entries in order and drops those done, also when one fails, so
// that a later run does not repeat them.
template <typename Item, typename Step>
void RunInOrder(std::vector<Item>& entries, Step step) {
  // Counts the entries whose step returned. When the second of three throws, done is 1: the first
  // is erased, and the failed one stays at the front with the third behind it, so the next run
  // begins with the failed one.
  size_t done = 0;
  try {
    for (; done < entries.size(); ++done) step(entries[done]);
  } catch (...) {
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(done));
    throw;
  }
  entries.clear();
}

}  // namespace

void CFileQueue::QueueWrite(const CUploadedFile* content, const char* name,
                            const char* second_part, int32_t first_id, int32_t second_id) {
  // Without a second part or a first id the path would be the bare name or lack its first id, so
  // such a call is dropped without an error; a second id alone is not enough.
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
  // Both first ids are required, as the source and the destination would otherwise lose their id
  // part; the second ids may be 0.
  if (!Given(name) || first_id == 0 || destination_first_id == 0) return;
  Entry entry;
  entry.parts = NamedParts(name, nullptr, first_id, second_id);
  entry.kind = move ? kMove : kCopy;
  // Without a destination name the file stays under the source's name: "a" with first ids 3 and 9
  // goes from a/3 to a/9.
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
  // A single part would name something directly by its top name, so at least two are needed, as in
  // QueueRemove.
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

void CFileQueue::Run() {
  // One list for all kinds keeps the order between them: a removal queued before a write of the
  // same path runs first, and the written file stays.
  RunInOrder(entries_, [this](const Entry& entry) {
    switch (entry.kind) {
      case kWrite:
        // Missing content is accepted when queued and fails only here; the entry then stays at the
        // front of the queue.
        if (!entry.content) throw kErrorFileNotWritten;
        WriteStoredFile(paths_, entry.parts, *entry.content);
        break;
      case kCopy:
      case kMove:
        CopyStoredFile(paths_, entry.parts, entry.destination, entry.kind == kMove);
        break;
      case kRemove:
        RemoveStoredFile(paths_, entry.parts);
        break;
    }
  });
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
  // The first id is required even when a second part is given, unlike in CFileQueue::QueueRemove.
  if (!Given(name) || first_id == 0) return;
  removals_.push_back(NamedParts(name, second_part, first_id, second_id));
}

void CFileOperations::QueueWriteFile(const CUploadedFile* content, const char* name,
                                     const char* second_part, int32_t first_id,
                                     int32_t second_id) {
  if (!Given(name) || first_id == 0) return;
  writes_.push_back({NamedParts(name, second_part, first_id, second_id), content});
}

void CFileOperations::Run() {
  // Removals go first, so a path both removed and written ends with the new content, whichever was
  // queued first. An error in one list ends the run, and the lists after it keep all their entries
  // for the next one.
  RunInOrder(removals_, [this](const CPathParts& parts) { RemoveStoredFile(paths_, parts); });
  RunInOrder(writes_, [this](const WriteEntry& entry) {
    // An entry without content is skipped and counts as done, where CFileQueue::Run throws.
    if (entry.content) WriteStoredFile(paths_, entry.parts, *entry.content);
  });
  // Copies follow the writes, so a copy can take a file written in this same run as its source.
  RunInOrder(copies_, [this](const CopyEntry& entry) {
    CopyStoredFile(paths_, entry.source, entry.destination, entry.move);
  });
  file_queue_.Run();
}
