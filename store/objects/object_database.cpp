#include "store/objects/object_database.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "platform/files/byte_stream.h"
#include "platform/files/file_names.h"
#include "platform/files/file_system.h"
#include "platform/process/scope_exit.h"
#include "store/base/little_endian.h"
#include "store/file/class_registry.h"
#include "store/objects/object_stream.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"

using platform::FileError;
using platform::SeekOrigin;

namespace {

constexpr int32_t kRecordHeadSize = 8;  // capacity and id, before the class name
// Set in the class name's length word of a record whose stored form is
// compact (CObjectStream::set_compact); records of earlier files lack it. An
// earlier program reads the word as a negative length and refuses the
// record as damaged rather than misreading it.
constexpr uint32_t kCompactRecordFlag = 0x80000000u;
// With the compact mark: the record's names are coded (CObjectStream). Its
// class name follows as before when the length bits hold its length, and
// as the place of a stored name (a compact number) when they are 0.
constexpr uint32_t kCodedNamesFlag = 0x40000000u;
// With both marks above: the record's child entries carry their form (the
// child's id, or the child kept inside the record; CObjectEntry). Set only
// on a record that keeps a child inside, so every other record keeps its
// bytes; a program before it refuses such a record as damaged.
constexpr uint32_t kEmbeddedChildrenFlag = 0x20000000u;
constexpr uint32_t kClassNameLengthMask = 0xFFFFu;
constexpr int64_t kCopyChunk = 1 << 20;  // bytes copied into the mirror at a time
constexpr int kMarkByte = 2;              // the commit mark in the flag word

// Writes a file's flag word (the caller decides how it reaches the disk).
void WriteFlagWord(platform::File& file, const uint8_t (&flags)[4]) {
  file.Seek(0, SeekOrigin::kBegin);
  file.Write(flags, sizeof flags);
}

}  // namespace

CDatabaseObjectTable::~CDatabaseObjectTable() { Clear(); }

void CDatabaseObjectTable::ReleaseObject(CPersistentObject* object) {
  // Gone for every reference either way.
  CObjectDatabase::NoteDestroyed();
  if (retired_) {
    retired_->push_back(object);
    return;
  }
  delete object;
}

CObjectDatabase::CObjectDatabase(int32_t growth_unit, int32_t cache_pages)
    : growth_unit_(growth_unit), cache_pages_(cache_pages), heap_(file_, growth_unit),
      table_(heap_) {}

CObjectDatabase::~CObjectDatabase() {
  Close();
  for (CPersistentObject* object : retired_) delete object;
}

platform::FileOpenMode CObjectDatabase::GetOpenFlags(int32_t mode) const {
  platform::FileOpenMode flags;
  flags.access = mode == kModeReadOnly ? platform::FileAccess::kRead
                                       : platform::FileAccess::kReadWrite;
  flags.share = mode == kModeReadOnly ? platform::FileShare::kDenyWrite
                                      : platform::FileShare::kExclusive;
  flags.creation = platform::FileCreation::kOpenExisting;
  flags.cache_pages = cache_pages_;
  return flags;
}

bool CObjectDatabase::Fail(FileError* error, int32_t cause) {
  if (error) *error = FileError(cause);
  return false;
}

bool CObjectDatabase::Open(const std::string& path, int32_t mode, FileError* error,
                           int32_t lock_wait_ms) {
  if (IsOpen() || mode == kModeClosed) return false;
  newer_generation_ = false;
  FileError failure(platform::kFileErrorNone);
  platform::FileOpenMode flags = GetOpenFlags(mode);
  flags.lock_wait_ms = lock_wait_ms;
  if (!heap_.Open(path, flags, &failure)) {
    // Whether the path is there is asked only when the open failed for
    // another cause (a file name below a plain file, say).
    if (failure.cause() == platform::kFileErrorFileNotFound || !platform::PathExists(path)) {
      return Fail(error, platform::kFileErrorFileNotFound);
    }
    if (error) *error = failure;
    return false;
  }
  // A later release's stored form may mean anything past the header: it is
  // neither read nor, above all, written.
  if (heap_.GetGeneration() > kStoredGeneration) {
    heap_.Close();
    newer_generation_ = true;
    return Fail(error, platform::kFileErrorInvalidFile);
  }
  if (heap_.IsMarked()) {
    heap_.Close();
    return Fail(error, platform::kFileErrorInvalidFile);
  }
  path_ = path;
  mode_ = mode;
  CStoreObject* root = nullptr;
  try {
    // Before anything reads or writes on it: a file cut short, or whose
    // header leads nowhere, is refused as damaged rather than built on.
    if (heap_.CheckWhole(nullptr)) root = LoadRoot();
  } catch (...) {
    // A damaged root of any kind makes the file unusable as a database.
    root = nullptr;
  }
  if (!root) {
    Close();
    return Fail(error, platform::kFileErrorInvalidFile);
  }
  root_ = root;
  return true;
}

bool CObjectDatabase::Create(const std::string& path, int32_t mode, FileError* error) {
  if (IsOpen() || mode == kModeClosed || mode == kModeReadOnly) return false;
  if (platform::PathExists(path)) return Fail(error, platform::kFileErrorBadPath);
  // A mirror left beside a path where no database was cannot be a copy of
  // the new one.
  platform::RemoveFile(GetMirrorPath(path));
  platform::FileOpenMode flags = GetOpenFlags(mode);
  flags.creation = platform::FileCreation::kCreateNew;
  if (!heap_.Open(path, flags, error)) return false;
  path_ = path;
  mode_ = mode;
  bool made = false;
  int32_t cause = platform::kFileErrorGeneric;
  try {
    if (heap_.Alloc(table_.GetRecordSize()) > 0) {
      CPersistentObject* root = CreateObject("Object");
      if (root) {
        root->Insert();
        made = Commit(true);
        if (!made && commit_failure_cause_ != 0) cause = commit_failure_cause_;
      }
    }
  } catch (const FileError& failure) {
    made = false;
    cause = failure.cause();
  } catch (...) {
    made = false;
  }
  Close();
  if (!made) {
    platform::RemoveFile(path);
    // A full disk says so, so that the caller can tell the user to make room.
    return Fail(error, cause == platform::kFileErrorDiskFull ? cause : platform::kFileErrorGeneric);
  }
  return Open(path, mode, nullptr);
}

bool CObjectDatabase::CheckTablePages() {
  if (!IsOpen()) return false;
  try {
    table_.CheckPages();
  } catch (const FileError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CObjectDatabase::CheckFile(platform::File& file, std::string* finding) {
  auto fail = [finding](std::string what) {
    if (finding) *finding = std::move(what);
    return false;
  };
  try {
    CObjectHeap heap(file, 0);
    if (!heap.Attach()) return fail("shorter than a header");
    if (!heap.CheckWhole(finding)) return false;
    CObjectTable table(heap);
    table.Load(heap.GetFirstBlock());
    table.CheckPages();
    if (table.GetCount() < 1) return fail("no root object");
  } catch (const FileError& error) {
    return fail("a damaged object table (file error " + std::to_string(error.cause()) + ")");
  } catch (const std::bad_alloc&) {
    return fail("a damaged object table");
  }
  return true;
}

CStoredFileFacts CObjectDatabase::ReadFileFacts(platform::File& file) {
  CStoredFileFacts facts;
  try {
    uint8_t header[CObjectHeap::kHeaderSize] = {};
    file.Seek(0, SeekOrigin::kBegin);
    if (file.Read(header, sizeof header) >= 12) {
      facts.generation = header[CObjectHeap::kGenerationByte];
      // The count is the first word of the object table's record, the first
      // block's payload.
      const int64_t record = static_cast<uint32_t>(LoadInt32(header + 4));
      uint8_t word[4] = {};
      if (record >= CObjectHeap::kHeaderSize + CObjectHeap::kHandleOffset &&
          record + 4 <= file.GetLength()) {
        file.Seek(record, SeekOrigin::kBegin);
        if (file.Read(word, sizeof word) == sizeof word) {
          facts.commit_count = static_cast<uint32_t>(LoadInt32(word));
        }
      }
    }
    // Where the first page says nothing (lost, or written by an earlier
    // release), the trailer at the file's end may still.
    const int64_t length = file.GetLength();
    if (facts.commit_count == 0 && length >= CObjectHeap::kHeaderSize + CObjectHeap::kTrailerBlock) {
      uint8_t trailer[CObjectHeap::kTrailerBlock] = {};
      uint32_t count = 0;
      int32_t generation = 0;
      file.Seek(length - CObjectHeap::kTrailerBlock, SeekOrigin::kBegin);
      if (file.Read(trailer, sizeof trailer) == sizeof trailer &&
          CObjectHeap::DecodeTrailer(trailer, length - CObjectHeap::kTrailerBlock, &count,
                                     &generation)) {
        facts.commit_count = count;
        if (facts.generation == 0) facts.generation = generation;
        facts.from_trailer = true;
      }
    }
  } catch (const FileError&) {
  }
  return facts;
}

int CObjectDatabase::Close() {
  if (!IsOpen()) {
    damage_found_ = false;
    return 0;
  }
  free_queue_.clear();
  deleted_ids_.clear();
  DestroyLiveNew();
  dirty_.clear();
  stowed_.clear();
  table_.Clear();
  root_ = nullptr;
  heap_.Close();
  regions_.Clear();
  mode_ = kModeClosed;
  // Once the file is let go, so that the handler can take it exclusively.
  NoteDamage();
  damage_found_ = false;
  restore_on_damage_ = false;
  return 0;
}

void CObjectDatabase::CloseLeavingObjects() {
  // Freeing a month's events one by one cost a page a fifteenth of its
  // time, after the last look at them.
  table_.set_retired(&retired_);
  Close();
  table_.set_retired(nullptr);
}

void CObjectDatabase::DestroyLiveNew() {
  CPersistentObjectList objects(std::move(live_new_));
  while (CPersistentObject* object = objects.front()) {
    objects.erase(object);
    object->list_ = CPersistentObject::ListKind::kNone;
    NoteDestroyed();
    delete object;
  }
}

CStoreObject* CObjectDatabase::LoadRoot() {
  const int32_t first = heap_.GetFirstBlock();
  if (first <= 0) return nullptr;
  table_.Load(first);
  return dynamic_cast<CStoreObject*>(LoadObject(1));
}

CStoreObject* CObjectDatabase::GetRoot() {
  if (!root_ && IsOpen()) root_ = dynamic_cast<CStoreObject*>(LoadObject(1));
  return root_;
}

CScriptObject* CObjectDatabase::GetRootObject(const char* name) {
  CStoreObject* root = GetRoot();
  return root ? root->GetObject(name) : nullptr;
}

bool CObjectDatabase::SetRootObject(const char* name, CScriptObject* object) {
  CStoreObject* root = GetRoot();
  return root ? root->SetObject(name, object) != 0 : false;
}

bool CObjectDatabase::RemoveRootObject(const char* name) {
  CStoreObject* root = GetRoot();
  return root ? root->RemoveObject(name) != 0 : false;
}

bool CObjectDatabase::Owns(const CPersistentObject* object) const {
  return IsOpen() && object && object->database_ == this;
}

bool CObjectDatabase::IsDamageCause(int32_t cause) {
  return cause == platform::kFileErrorEndOfFile || cause == platform::kFileErrorBadSeek ||
         cause == platform::kFileErrorInvalidFile;
}

CPersistentObject* CObjectDatabase::LoadObject(int32_t id) {
  try {
    return LoadStored(id);
  } catch (const FileError& error) {
    // A sound file never reads short, out of bounds or inconsistent.
    if (IsDamageCause(error.cause())) damage_found_ = true;
    throw;
  }
}

void CObjectDatabase::NoteDamage() {
  if (!damage_found_ || !damage_handler_ || !restore_on_damage_ || path_.empty()) return;
  damage_found_ = false;
  damage_handler_->DamageFound(path_);
}

CPersistentObject* CObjectDatabase::LoadStored(int32_t id) {
  if (!IsOpen()) return nullptr;
  if (CPersistentObject* loaded = table_.FindLoaded(id)) return loaded;
  const int32_t handle = table_.Find(id, nullptr);
  if (const auto stowed = stowed_.find(id); stowed != stowed_.end()) return Unstow(stowed);
  if (handle <= 0) return nullptr;

  // The block's head, the record's head and, in the same read, the rest of
  // a record of up to 4096 bytes (a full map node): most need no second read.
  constexpr size_t kRecordAt = CObjectHeap::kHandleOffset + kRecordHeadSize;
  constexpr size_t kFirstRead = CObjectHeap::kHandleOffset + 4096;
  if (record_bytes_.size() < kFirstRead) record_bytes_.resize(kFirstRead);
  size_t got = 0;
  int32_t block_size = -1;
  const uint8_t* start =
      heap_.ReadBlockStart(handle, RecordBytes(), kFirstRead, &got, &block_size);
  // The record may not claim more than its block holds; a damaged length
  // fails as a short read before anything is allocated for it.
  if (block_size < kRecordHeadSize || got < kRecordAt) {
    platform::ThrowFileError(platform::kFileErrorEndOfFile);
  }
  const uint8_t* head = start + CObjectHeap::kHandleOffset;
  const int32_t capacity = LoadInt32(head);
  if (LoadInt32(head + 4) != id) {
    // The table and the record disagree: one of them is damaged.
    damage_found_ = true;
    return nullptr;
  }
  // No commit writes a record above the largest stored size, so a larger
  // capacity is damage and is not read into memory.
  if (capacity < kRecordHeadSize || capacity > block_size ||
      capacity > CPersistentObject::kMaxStoredSize) {
    platform::ThrowFileError(platform::kFileErrorEndOfFile);
  }
  // The rest of the record, if the first read did not hold it all: the block
  // lies inside the file, so it cannot come up short, and the record is then
  // read from memory, bounded as the file would bound it.
  const size_t record_size = static_cast<size_t>(capacity - kRecordHeadSize);
  const size_t whole = kRecordAt + record_size;
  const int64_t block_at = static_cast<int64_t>(handle) - CObjectHeap::kHandleOffset;
  if (whole > got) {
    if (const uint8_t* mapped = file_.MappedBytes(block_at, static_cast<int64_t>(whole))) {
      start = mapped;
    } else {
      // What the buffer already holds stays; a start seen in the mapping is
      // read again with the rest.
      const size_t kept = start == RecordBytes() ? got : 0;
      record_bytes_.resize(whole);
      heap_.Seek(block_at + static_cast<int64_t>(kept), SeekOrigin::kBegin);
      file_.ReadExact(RecordBytes() + kept, whole - kept);
      start = RecordBytes();
    }
  }
  CObjectStream record(start + kRecordAt, record_size);
  CPersistentObject* object = ReadRecordBody(record);
  if (!object) return nullptr;
  object->id_ = id;
  object->block_ = handle;
  object->capacity_ = capacity;
  table_.SetLoaded(id, object);
  return object;
}

CPersistentObject* CObjectDatabase::ReadRecordBody(CObjectStream& record) {
  uint32_t name_word = static_cast<uint32_t>(record.ReadInt32());
  constexpr uint32_t kEmbedding = kCompactRecordFlag | kCodedNamesFlag | kEmbeddedChildrenFlag;
  if ((name_word & kEmbedding) == kEmbedding) {
    record.set_embedding(this);
    name_word &= ~kEmbeddedChildrenFlag;
  }
  std::string class_name;
  const char* name = nullptr;
  int32_t place = -1;
  if (name_word == (kCompactRecordFlag | kCodedNamesFlag)) {
    record.set_compact(true);
    record.set_coded_names(true);
    place = record.ReadCount();
    name = CObjectStream::StoredName(place);
    if (!name) platform::ThrowFileError(platform::kFileErrorEndOfFile);
  } else {
    if ((name_word & kCompactRecordFlag) != 0) {
      if ((name_word & ~(kCompactRecordFlag | kCodedNamesFlag | kClassNameLengthMask)) != 0) {
        platform::ThrowFileError(platform::kFileErrorEndOfFile);
      }
      record.set_compact(true);
      record.set_coded_names((name_word & kCodedNamesFlag) != 0);
    }
    const int32_t name_length =
        static_cast<int32_t>(name_word & ~(kCompactRecordFlag | kCodedNamesFlag));
    if (name_length > record.remaining()) platform::ThrowFileError(platform::kFileErrorEndOfFile);
    class_name.assign(static_cast<size_t>(name_length), '\0');
    record.Read(class_name.data(), name_length);
    name = class_name.c_str();
  }
  CPersistentObject* object = CreateObjectByNamePlace(this, name, place);
  if (!object) return nullptr;
  std::unique_ptr<CPersistentObject> owned(object);
  object->Read(record);
  return owned.release();
}

bool CObjectDatabase::Stow(CPersistentObject* object) {
  if (!Owns(object) || object->id_ == 0 || object == root_) return false;
  if (object->list_ != CPersistentObject::ListKind::kDirty || !object->IsStowable()) return false;
  object->SizeForStore();
  MakeRecord(object);
  stowed_[object->id_] = StowedRecord{record_out_, object->block_};
  Unlist(object);
  table_.SetPointer(object->id_, nullptr);
  NoteDestroyed();
  delete object;
  return true;
}

bool CObjectDatabase::StowLoaded(int32_t id) {
  CPersistentObject* object = GetLoadedObject(id);
  return object && Stow(object);
}

CPersistentObject* CObjectDatabase::MakeStowed(int32_t id, const StowedRecord& stowed) {
  CObjectStream record(stowed.bytes.data() + kRecordHeadSize,
                       stowed.bytes.size() - kRecordHeadSize);
  CPersistentObject* object = ReadRecordBody(record);
  // The record was made here from an object of a registered class.
  if (!object) platform::ThrowFileError(platform::kFileErrorGeneric);
  object->id_ = id;
  object->block_ = stowed.block;
  return object;
}

CPersistentObject* CObjectDatabase::Unstow(StowedRecords::iterator stowed) {
  const int32_t id = stowed->first;
  CPersistentObject* object = MakeStowed(id, stowed->second);
  stowed_.erase(stowed);
  table_.SetPointer(id, object);
  object->SetModified();
  return object;
}

std::vector<int32_t> CObjectDatabase::StowedIds() const {
  std::vector<int32_t> ids;
  ids.reserve(stowed_.size());
  for (const auto& [id, record] : stowed_) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

void CObjectDatabase::ForEachStowed(const std::function<void(CPersistentObject*)>& visit) {
  for (int32_t id : StowedIds()) {
    const auto found = stowed_.find(id);
    if (found == stowed_.end()) continue;
    std::unique_ptr<CPersistentObject> object(MakeStowed(id, found->second));
    visit(object.get());
    object.reset();
    NoteDestroyed();
  }
}

CPersistentObject* CObjectDatabase::GetLoadedObject(int32_t id) {
  if (!IsOpen()) return nullptr;
  return table_.FindLoaded(id);
}

CPersistentObject* CObjectDatabase::CreateObject(const char* class_name) {
  if (!IsOpen()) return nullptr;
  CPersistentObject* object = CreateObjectByClassName(this, class_name);
  if (!object) return nullptr;
  live_new_.push_back(object);
  object->list_ = CPersistentObject::ListKind::kLiveNew;
  return object;
}

void CObjectDatabase::Unlist(CPersistentObject* object) {
  switch (object->list_) {
    case CPersistentObject::ListKind::kLiveNew:
      live_new_.erase(object);
      break;
    case CPersistentObject::ListKind::kDirty:
      dirty_.erase(object);
      break;
    case CPersistentObject::ListKind::kEmbedded:
      object->list_prev_ = nullptr;
      break;
    case CPersistentObject::ListKind::kNone:
      break;
  }
  object->list_ = CPersistentObject::ListKind::kNone;
}

bool CObjectDatabase::Embed(CPersistentObject* object, CPersistentObject* owner) {
  if (!Owns(object) || !object->IsEmbeddable() || object == owner) return false;
  if (object->id_ != 0) {
    if (!table_.Remove(object->id_)) return false;
    if (object->block_ > 0) free_queue_.push_back(object->block_);
    object->id_ = 0;
    object->block_ = 0;
    object->capacity_ = 0;
    // References by the old id must look again, and find nothing.
    NoteDestroyed();
  }
  Unlist(object);
  object->SetEmbeddingOwner(owner);
  return true;
}

void CObjectDatabase::DestroyEmbedded(CPersistentObject* object) {
  if (!object || object->database_ != this || !object->IsEmbedded()) return;
  Unlist(object);
  delete object;
}

bool CObjectDatabase::InsertObject(CPersistentObject* object) {
  // One kept inside its owner's record never gets an id of its own.
  if (!Owns(object) || object->id_ != 0 || object->IsEmbedded()) return false;
  object->id_ = table_.Insert(object);
  if (object->list_ == CPersistentObject::ListKind::kLiveNew) Unlist(object);
  return true;
}

bool CObjectDatabase::DeleteObject(CPersistentObject* object) {
  if (!Owns(object) || object->id_ == 0) return false;
  if (!table_.Remove(object->id_)) return false;
  if (object->block_ > 0) free_queue_.push_back(object->block_);
  deleted_ids_.push_back(object->id_);
  Unlist(object);
  if (object == root_) root_ = nullptr;
  NoteDestroyed();
  delete object;
  return true;
}

bool CObjectDatabase::UnloadObject(CPersistentObject* object) {
  if (!Owns(object) || object->id_ == 0 || object->changed_) return false;
  if (!table_.SetPointer(object->id_, nullptr)) return false;
  if (object == root_) root_ = nullptr;
  NoteDestroyed();
  delete object;
  return true;
}

void CObjectDatabase::AddToDirtyList(CPersistentObject* object) {
  if (!Owns(object) || object->id_ == 0) return;
  if (object->list_ == CPersistentObject::ListKind::kDirty) return;
  Unlist(object);
  dirty_.push_back(object);
  object->list_ = CPersistentObject::ListKind::kDirty;
}

bool CObjectDatabase::Commit(bool mirror) {
  // The hook belongs to this commit alone, whatever becomes of it.
  struct ClearHooks {
    std::function<void()>& before;
    std::function<void()>& after;
    ~ClearHooks() {
      before = nullptr;
      after = nullptr;
    }
  } clear_hooks{before_commit_point_, commit_point_hook_};
  if (!IsOpen() || mode_ == kModeReadOnly) return false;
  // The file already holds this state; writing only the marks would cost
  // the disk flushes of a commit for nothing (a request commits its
  // personal database whether it changed or not).
  if (!HasChanges()) return true;
  for (CPersistentObject* object : dirty_) object->PrepareForStore();
  for (CPersistentObject* object : dirty_) object->SizeForStore();
  // A copy: an observer's work may not change who is told of this commit.
  const std::vector<CCommitObserver*> observers = CommitObservers();
  for (CCommitObserver* observer : observers) observer->CommitStarting(this);
  deleted_ids_.clear();
  mirroring_ = mirror;
  mirror_left_behind_ = false;
  commit_point_passed_ = false;
  try {
    WriteChanges(mirror);
  } catch (const FileError& error) {
    if (IsDamageCause(error.cause())) damage_found_ = true;
    Close();
    if (commit_point_passed_) {
      // What failed came after the commit point: the commit is in the file
      // (a marked database beside a marked mirror reads as whole), so it is
      // answered as done; only this open is over.
      mirroring_ = false;
      for (CCommitObserver* observer : observers) observer->CommitEnded(this, true);
      return true;
    }
    for (CCommitObserver* observer : observers) observer->CommitEnded(this, false);
    commit_failure_cause_ = error.cause();
    if (error.cause() == platform::kFileErrorBadSeek) throw;
    return false;
  } catch (const std::bad_alloc&) {
    Close();
    for (CCommitObserver* observer : observers) observer->CommitEnded(this, false);
    return false;
  } catch (...) {
    // Whatever else broke the write, the objects in memory no longer match
    // the file.
    Close();
    for (CCommitObserver* observer : observers) observer->CommitEnded(this, false);
    throw;
  }
  mirroring_ = false;
  for (CCommitObserver* observer : observers) observer->CommitEnded(this, true);
  return true;
}

bool CObjectDatabase::HasChanges() const {
  return !dirty_.empty() || !stowed_.empty() || !free_queue_.empty() || table_.IsChanged();
}

int64_t CObjectDatabase::GetCommitGrowthBound() {
  if (!IsOpen() || mode_ == kModeReadOnly || !HasChanges()) return 0;
  int64_t bytes = 0;
  int64_t records = 0;
  for (CPersistentObject* object : dirty_) {
    object->SizeForStore();
    bytes += static_cast<int64_t>(object->capacity_) + CObjectHeap::kBlockOverhead;
    ++records;
  }
  for (const auto& [id, record] : stowed_) {
    bytes += static_cast<int64_t>(CapacityForSize(static_cast<int32_t>(record.bytes.size()))) +
             CObjectHeap::kBlockOverhead;
    ++records;
  }
  // A leaf of the table for every page's worth of records, and the path
  // above them.
  const int64_t page = CObjectTablePage::kBlockSize + CObjectHeap::kBlockOverhead;
  bytes += (records / CObjectTablePage::kCapacity + 1 + CObjectTable::kMaxLevel) * page;
  // The file grows by whole units.
  if (growth_unit_ > 0) bytes = (bytes / growth_unit_ + 1) * growth_unit_;
  return bytes;
}

void CObjectDatabase::WriteStowed(bool mirror) {
  // In id order, as their objects were made: the file then holds them side
  // by side, as a commit of the objects themselves would have put them.
  for (int32_t id : StowedIds()) {
    StowedRecord& record = stowed_.at(id);
    record_out_.swap(record.bytes);
    WriteRecord(id, record.block, mirror);
    stowed_.erase(id);
  }
}

void CObjectDatabase::ApproachCommitPoint() {
  std::function<void()> hook = std::move(before_commit_point_);
  before_commit_point_ = nullptr;
  if (hook) hook();
}

void CObjectDatabase::ReachCommitPoint() {
  std::function<void()> hook = std::move(commit_point_hook_);
  commit_point_hook_ = nullptr;
  if (hook) hook();
}

bool CObjectDatabase::CommitAndReload(bool mirror) {
  if (!Commit(mirror)) return false;
  DestroyLiveNew();
  table_.Clear();
  root_ = nullptr;
  root_ = LoadRoot();
  return root_ != nullptr;
}

void CObjectDatabase::WriteChanges(bool mirror) {
  // Before the first byte: a page read from the file and written whole
  // takes what it read into the mirror too.
  if (table_.RewritesReadPages()) table_.CheckPages();
  platform::File mirror_file;
  uint8_t mirror_flags[4] = {0, 0, 0, 0};
  platform::ScopeExit discard([&mirror_file] { mirror_file.Discard(); });
  {
    // Every flag word this commit writes names the form it writes in.
    heap_.SetGeneration(kStoredGeneration);
    if (mirror) {
      OpenMirror(mirror_file, mirror_flags);
      mirror_flags[CObjectHeap::kGenerationByte] = static_cast<uint8_t>(kStoredGeneration);
      heap_.SetMark(true);
      heap_.WriteMark();
      regions_.Clear();
      // About five ranges per record: its block, the split and the links.
      regions_.Reserve((dirty_.size() + stowed_.size()) * 6 + 64);
      heap_.SetRegionList(&regions_);
    }
    // Each object leaves the list as it is written, while its memory is at
    // hand: a second walk over a bulk commit's objects to unlink them costs
    // a cache miss each.
    while (CPersistentObject* object = dirty_.front()) {
      WriteObject(object, mirror);
      dirty_.pop_front();
    }
    WriteStowed(mirror);
    // Both files carry the count (the word is copied like any other), so
    // that a restore can tell a mirror that fell behind from a current one.
    const uint32_t count = table_.GetCommitCount() + 1;
    table_.SetCommitCount(count == 0 ? 1 : count);
    if (table_.IsChanged()) {
      table_.Write(heap_.GetFirstBlock());
    } else {
      const int32_t word = static_cast<int32_t>(table_.GetCommitCount());
      heap_.WriteWords(heap_.GetFirstBlock(), &word, 1);
    }
    // The second copy, at the file's end, for a first page that is lost.
    heap_.WriteTrailer(table_.GetCommitCount(), kStoredGeneration);
    for (int32_t handle : free_queue_) heap_.Free(handle);
    free_queue_.clear();
    heap_.WriteHeader();
    if (!mirror) {
      ApproachCommitPoint();
      commit_point_passed_ = true;
      ReachCommitPoint();
      discard.Dismiss();
      return;
    }
    heap_.SetRegionList(nullptr);
    // The mirror grows as the database grew. Its room is reserved before the
    // commit point: a disk with room for the database alone fails the
    // commit while the open can still take it back, rather than after it,
    // when the answer must be that it was kept.
    if (mirror_file.IsOpen()) mirror_file.Reserve(file_.GetLength());
    // The mirror is marked before the database's mark goes: from the moment
    // the database counts as whole again, the mirror no longer does until it
    // holds every range of this commit. Both marked therefore means that the
    // database was written and flushed whole.
    if (mirror_file.IsOpen()) {
      mirror_flags[kMarkByte] = 1;
      ApproachCommitPoint();
      WriteFlagWord(mirror_file, mirror_flags);
      // A killed process's writes still reach the file: from here on a kill
      // no longer takes this commit back, and the flush makes it so for a
      // power cut too.
      commit_point_passed_ = true;
      ReachCommitPoint();
    }
    heap_.SetMark(false);
    if (mirror_file.IsOpen()) {
      // With the mirror marked on the disk, the database's cleared mark and
      // the copy may reach the disk in any order (both marked reads as a
      // whole database, the database unmarked as a mirror to make again),
      // so the cleared mark needs no flush of its own; the mirror's mark is
      // cleared once the copy is there (see CopyToMirror). A copy that fails
      // leaves the mirror marked, to be made again by the next open, and
      // the commit stands.
      try {
        mirror_file.Flush();
        heap_.WriteMark(false);
        CopyToMirror(mirror_file, mirror_flags);
      } catch (const FileError&) {
        mirror_file.Discard();
        mirror_left_behind_ = true;
        heap_.WriteMark(true);
      }
    } else {
      // The cleared mark handed to the system is the commit point for a
      // kill; the flush makes it one for a power cut.
      ApproachCommitPoint();
      heap_.WriteMark(false);
      file_.WriteBack();
      commit_point_passed_ = true;
      ReachCommitPoint();
      file_.Flush();
    }
    regions_.Clear();
  }
  discard.Dismiss();
}

void CObjectDatabase::OpenMirror(platform::File& mirror, uint8_t (&flags)[4]) {
  const std::string mirror_path = GetMirrorPath(path_);
  const platform::FileStatus status = platform::GetFileStatus(mirror_path);
  if (!status.exists || status.is_directory) return;
  // The copy writes whole coalesced ranges: a page cache would only copy
  // them once more, into memory the process would have to fault in.
  platform::FileOpenMode mode = GetOpenFlags(2);
  mode.cache_pages = 0;
  if (mirror.Open(mirror_path, mode)) {
    try {
      if (mirror.Read(flags, sizeof flags) == sizeof flags && flags[kMarkByte] == 0 &&
          mirror.GetLength() == file_.GetLength()) {
        // Of the same size but another commit, it is no copy of this file.
        const uint32_t mirrored = ReadFileFacts(mirror).commit_count;
        const uint32_t ours = table_.GetCommitCount();
        if (mirrored == 0 || ours == 0 || mirrored == ours) return;
      }
    } catch (const FileError&) {
      // Unreadable: no copy to rely on.
    }
    mirror.Discard();
  }
  // Marked by a copy that broke off, cut short, of another size or commit, or held by
  // another process: this file is no copy of the database. Were it kept, a
  // commit cut short now would leave both files marked, which reads as a
  // whole database; or it would stay unmarked while the database moved on,
  // and a later restore would bring back an old state. The mirror check of
  // the next open makes a new one.
  if (platform::RemoveFile(mirror_path)) platform::SyncParentDirectory(mirror_path);
}

void CObjectDatabase::WriteObject(CPersistentObject* object, bool mirror) {
  MakeRecord(object);
  object->block_ = WriteRecord(object->id_, object->block_, mirror);
  object->capacity_ = LoadInt32(reinterpret_cast<const uint8_t*>(record_out_.data()));
  object->changed_ = false;
}

void CObjectDatabase::MakeRecord(CPersistentObject* object) {
  // The record is made in memory, compact, and written with one call into a
  // block of the capacity its actual size needs. A class whose stored form
  // outgrows the size it announced (which bounds the compact form) is
  // refused before anything is written.
  record_out_.clear();
  CObjectStream stream(&record_out_);
  stream.WriteInt32(0);  // the capacity, once the size is known
  stream.WriteInt32(object->id_);
  const std::string_view class_name = object->GetClassName();
  if (class_name.size() > kClassNameLengthMask) platform::ThrowFileError(platform::kFileErrorGeneric);
  // A stored class name takes its place's one or two bytes; any other keeps
  // its length in the name word and its bytes, as long as before.
  const int32_t place = CObjectStream::StoredNamePlace(class_name);
  if (place >= 0 && !class_name.empty()) {
    stream.WriteInt32(static_cast<int32_t>(kCompactRecordFlag | kCodedNamesFlag));
    stream.set_compact(true);
    stream.WriteCount(place);
  } else {
    stream.WriteInt32(
        static_cast<int32_t>(kCompactRecordFlag | kCodedNamesFlag | class_name.size()));
    stream.Write(class_name.data(), static_cast<int32_t>(class_name.size()));
    stream.set_compact(true);
  }
  stream.set_coded_names(true);
  object->Write(stream);
  if (stream.embedding()) {
    // The record keeps a child inside it: its entries were written with
    // their forms, which the mark tells a reader.
    uint8_t* word = reinterpret_cast<uint8_t*>(record_out_.data()) + kRecordHeadSize;
    StoreInt32(word, static_cast<int32_t>(static_cast<uint32_t>(LoadInt32(word)) |
                                          kEmbeddedChildrenFlag));
  }
  if (record_out_.size() > static_cast<size_t>(object->capacity_)) {
    platform::ThrowFileError(platform::kFileErrorGeneric);
  }
}

int32_t CObjectDatabase::WriteRecord(int32_t id, int32_t old_block, bool mirror) {
  const int32_t capacity = CapacityForSize(static_cast<int32_t>(record_out_.size()));
  StoreInt32(reinterpret_cast<uint8_t*>(record_out_.data()), capacity);
  if (old_block > 0) free_queue_.push_back(old_block);
  const int32_t handle = heap_.Alloc(capacity);
  if (handle < 0) platform::ThrowFileError(platform::kFileErrorGeneric);
  table_.SetBlock(id, handle);
  heap_.Seek(handle, SeekOrigin::kBegin);
  file_.Write(record_out_.data(), record_out_.size());
  if (mirror) heap_.RecordRegion(handle, capacity);
  return handle;
}

void CObjectDatabase::CopyToMirror(platform::File& mirror, uint8_t (&flags)[4]) {
  // Sized by what is copied: most commits change a few small blocks, and
  // zeroing a whole chunk for them would cost more than the copy.
  std::vector<uint8_t> buffer;
  for (const CRegionList::Region& region : regions_.Coalesced()) {
    // The flag word is each file's own; the mirror keeps its mark until the
    // copy is done.
    const int64_t end = region.offset + region.length;
    for (int64_t at = std::max<int64_t>(region.offset, 4); at < end; at += kCopyChunk) {
      const size_t size = static_cast<size_t>(std::min<int64_t>(kCopyChunk, end - at));
      if (buffer.size() < size) buffer.resize(size);
      heap_.Seek(at, SeekOrigin::kBegin);
      file_.ReadExact(buffer.data(), size);
      mirror.Seek(at, SeekOrigin::kBegin);
      mirror.Write(buffer.data(), size);
    }
  }
  // The database's cleared mark is only handed to the system: its place
  // before the mirror's cleared mark on the disk spares a restore, not
  // data. A power cut that loses it after the mirror's cleared mark reached
  // the disk leaves the database marked beside a whole mirror of this same
  // commit, which the next open puts back; the next commit's first flush
  // makes it durable.
  // The mirror's cleared mark has to be on the disk before the next commit
  // writes the database, whose first flush (of the database's mark) makes
  // it durable where the device has already taken it. A cut before then
  // leaves the mirror marked beside a whole database, which the next open
  // copies anew.
  const bool one_device = file_.SharesDeviceWith(mirror);
  file_.WriteOut();
  mirror.Flush();
  flags[kMarkByte] = 0;
  WriteFlagWord(mirror, flags);
  one_device ? mirror.WriteBack() : mirror.Flush();
  mirror.Close();
}

std::vector<CCommitObserver*>& CObjectDatabase::CommitObservers() {
  static std::vector<CCommitObserver*> observers;
  return observers;
}

void CObjectDatabase::AddCommitObserver(CCommitObserver* observer) {
  if (observer) CommitObservers().push_back(observer);
}

void CObjectDatabase::ReplaceCommitObserver(CCommitObserver* observer,
                                            CCommitObserver* replacement) {
  std::vector<CCommitObserver*>& observers = CommitObservers();
  auto found = std::find(observers.begin(), observers.end(), observer);
  if (found == observers.end()) {
    AddCommitObserver(replacement);
  } else if (replacement) {
    *found = replacement;
  } else {
    observers.erase(found);
  }
}
