// CFileQueue and CFileOperations: the stored files a request writes,
// copies, moves and removes, kept as queues that run only when the request
// commits, after every database was written.
//
// Modules never touch stored files directly: a request that fails before
// its commit leaves them as they were. CFileOperations holds the request's
// four queues: removals, writes, copies (and moves), and the general queue
// (CFileQueue), and runs them in that order. Queueing checks nothing on the
// disk; running does, in two steps around the databases' commit, so that a
// request that fails or is killed never leaves a record without its file or
// a file neither old nor new:
//  - Stage, before the databases are written, writes every new content to
//    a temporary file beside its place and waits until it is on the disk
//    (a copy likewise; a move gives the file a second name). The first
//    failure throws its integer error (201 write, 202 copy, 203 move, 10302
//    missing copy source, 103 full disk) and takes back everything staged.
//  - PlaceFresh, at the first database's commit point, puts the contents
//    of places where no file was, before any record of them can commit.
//  - Place, at the last one, renames the contents over the old ones and
//    then removes what goes (moved sources, removals). Abandon, when the
//    databases did not commit, takes back what was not placed.
// A killed request leaves at most temporary files, whose names hold a
// backslash (no stored path part may) and the process id, and files that no
// record names; the next request that writes into a directory removes the
// temporary files there of processes that ended.
// Removals never fail. Every entry runs once: a second run carries out
// only what was queued since.
//
// Entries that write point at uploaded files they do not own; the request's
// uploads live for the whole process. Paths come from CFilePaths, which
// refuses unsafe parts and resolves names without regard to case.
#ifndef FRAMEWORK_FILES_FILE_QUEUE_H_
#define FRAMEWORK_FILES_FILE_QUEUE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/files/file_paths.h"
#include "framework/files/files_errors.h"

struct CUploadedFile;
class CStagedFiles;

class CFileQueue {
 public:
  enum Kind : int32_t { kWrite = 1, kCopy = 2, kMove = 3, kRemove = 4 };

  struct Entry {
    CPathParts parts;
    int32_t kind = kWrite;
    const CUploadedFile* content = nullptr;  // kind 1
    CPathParts destination;                  // kinds 2 and 3
  };

  // `paths` must outlive the queue.
  explicit CFileQueue(const CFilePaths& paths) : paths_(paths) {}

  // Parts: the name, the second part when given, the first id when not 0,
  // the second id when not 0. Nothing is queued without a name or when
  // neither a second part nor a first id is given. A null or empty text
  // counts as not given.
  void QueueWrite(const CUploadedFile* content, const char* name, const char* second_part,
                  int32_t first_id, int32_t second_id);
  // Parts: directory, id, file name; all three required.
  void QueueWriteById(const CUploadedFile* content, const char* directory, int32_t id,
                      const char* file_name);
  // Source parts: name, first id, second id when not 0; destination parts:
  // the destination name (the source name when none), its first id, its
  // second id when not 0. Nothing is queued without a name, a first id or a
  // destination first id.
  void QueueCopy(const char* name, int32_t first_id, int32_t second_id,
                 const char* destination_name, int32_t destination_first_id,
                 int32_t destination_second_id, bool move);
  // Parts as QueueWrite, with the same requirements.
  void QueueRemove(const char* name, const char* second_part, int32_t first_id, int32_t second_id);
  void QueueRemoveById(const char* directory, int32_t id, const char* file_name);
  // The removal of the file at these parts (at least two), each checked
  // when the queue runs like every other part.
  void QueueRemoveParts(CPathParts parts);

  // Stages the entries in queue order (see above); Run stages and places
  // them at once. Both drop the entries, also when they fail.
  void Stage(CStagedFiles& staged);
  void Run();
  void Clear() { entries_.clear(); }
  bool IsEmpty() const { return entries_.empty(); }

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  const CFilePaths& paths_;
  std::vector<Entry> entries_;
};

class CFileOperations {
 public:
  // `paths` must outlive this object.
  explicit CFileOperations(const CFilePaths& paths);
  // Removes what was staged and never placed.
  ~CFileOperations();
  CFileOperations(const CFileOperations&) = delete;
  CFileOperations& operator=(const CFileOperations&) = delete;

  // A copy (or, with `move`, a move) of the stored file name/source id to
  // name/destination id.
  void QueueCopyFile(const char* name, int32_t source_id, int32_t destination_id, bool move);
  // The removal of name[/second part]/first id[/second id]; nothing is
  // queued without a name or a first id.
  void QueueRemoveFile(const char* name, const char* second_part, int32_t first_id,
                       int32_t second_id);
  // Writing the content to name[/second part]/first id[/second id]; the
  // same rules. An entry without content is skipped when the queue runs.
  void QueueWriteFile(const CUploadedFile* content, const char* name, const char* second_part,
                      int32_t first_id, int32_t second_id);
  CFileQueue& GetFileQueue() { return file_queue_; }
  // Whether nothing is queued.
  bool IsEmpty() const {
    return copies_.empty() && removals_.empty() && writes_.empty() && file_queue_.IsEmpty();
  }

  // Removals, then writes, then copies and moves, then the general queue:
  // Stage before the databases commit, Place after they did, Abandon when
  // they did not. Run does both steps at once.
  void Stage();
  void Place();
  // Place without throwing, for a database's commit point: the failure is
  // thrown by the next Place.
  void PlaceQuietly();
  void PlaceFresh();
  void Abandon();
  void Run();

  const CFilePaths& paths() const { return paths_; }

 private:
  struct CopyEntry {
    CPathParts source;
    CPathParts destination;
    bool move = false;
  };
  struct WriteEntry {
    CPathParts parts;
    const CUploadedFile* content = nullptr;
  };

  void Clear();

  const CFilePaths& paths_;
  std::vector<CopyEntry> copies_;
  std::vector<CPathParts> removals_;
  std::vector<WriteEntry> writes_;
  CFileQueue file_queue_;
  std::unique_ptr<CStagedFiles> staged_;
  int place_failure_ = 0;
};

#endif  // FRAMEWORK_FILES_FILE_QUEUE_H_
