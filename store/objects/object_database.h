// CObjectDatabase: one object database file (".odb").
//
// Persistent objects are stored under 32-bit ids, each as one record in a
// heap block (capacity, id, class name, the object's own stored form); the
// object table maps ids to blocks. The root object, a generic "Object" with
// id 1, is created with the file and holds the named top-level objects.
//
// A database is opened read-only (mode 1: other readers may share it,
// writers are shut out) or read-write (any larger mode: nobody else gets
// in). Objects are loaded on demand and cached until the database closes;
// changes are made in memory and become durable with Commit, which never
// overwrites a current record: changed objects go to new blocks, the table
// is updated in place, then old blocks are freed and the header rewritten.
//
// With mirroring the commit sets the file's mark (byte 2) while it writes
// and then copies every written range into the mirror (the path followed by
// ".mrr") under the mirror's own mark, so that at every moment one of the
// two files is whole; a marked file is refused by Open (cause 6). Each mark
// is only set once what it guards is on the disk. The mirror's mark is set
// before the database's is cleared, so an unmarked mirror always holds the
// database's last committed state, and both files marked means the
// database is whole and only its mark was left (the database-file layer
// clears it). So the database's cleared mark and the copy need no order
// between them: the mirror's mark is cleared once the copy is on the disk,
// and a database found still marked beside that unmarked mirror is put back
// from it, the same commit. A mirror that is not a whole, unmarked copy of the same size
// when a commit begins is removed, for the same reason.
//
// Ownership: the database owns its file, heap and table, every object it
// created by class name (until inserted: the live-new list) and every
// object in its table cache. Deleting and unloading destroy an object at
// once; Close and CommitAndReload destroy all of them.
#ifndef STORE_OBJECTS_OBJECT_DATABASE_H_
#define STORE_OBJECTS_OBJECT_DATABASE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files/file.h"
#include "store/file/object_heap.h"
#include "store/file/object_table.h"
#include "store/objects/object_ref.h"
#include "store/objects/persistent_object.h"

class CPersistentObject;
class CScriptObject;
class CStoreObject;

// The table of a database: dropping its cache destroys the loaded objects.
class CDatabaseObjectTable : public CObjectTable {
 public:
  using CObjectTable::CObjectTable;
  ~CDatabaseObjectTable() override;

  // While set, released objects go into the list instead of being freed.
  void set_retired(std::vector<CPersistentObject*>* retired) { retired_ = retired; }

 protected:
  void ReleaseObject(CPersistentObject* object) override;

 private:
  std::vector<CPersistentObject*>* retired_ = nullptr;
};

// Told of every commit that writes, by a module that keeps a file derived
// from a database's objects (the word indexes of the address book and of
// the boards): once before anything is written, while the changed objects
// are still listed, and once after the commit ended. Neither may throw.
// Each observer hears every database's commits and picks its own.
class CCommitObserver {
 public:
  virtual ~CCommitObserver() = default;
  virtual void CommitStarting(CObjectDatabase* database) = 0;
  virtual void CommitEnded(CObjectDatabase* database, bool written) = 0;
};

// Told when a database that was found damaged while it was open (a record
// or table page that no sound file holds, a commit that met such a thing)
// is closed, so that its owner can put it back from its mirror. Must not
// throw.
class CDamageHandler {
 public:
  virtual ~CDamageHandler() = default;
  virtual void DamageFound(const std::string& path) = 0;
};

// What a database file's first bytes say of it, read without opening it as
// a database: 0 where they say nothing (a file of an earlier release, or
// bytes too damaged to tell).
struct CStoredFileFacts {
  int32_t generation = 0;     // of the stored form (CObjectDatabase::kStoredGeneration)
  uint32_t commit_count = 0;  // the commits the file has seen
  bool from_trailer = false;  // read from the trailer, the first page saying nothing
};

class CObjectDatabase {
 public:
  static constexpr int32_t kGrowthUnit = 524288;
  // The generation of the stored form this program writes, named in every
  // file it writes (the flag word's last byte; DESIGN.md lists which
  // releases read which). A file of a later generation is refused unread.
  static constexpr int32_t kStoredGeneration = 4;
  static constexpr int32_t kModeClosed = 0;
  static constexpr int32_t kModeReadOnly = 1;
  // Pages of 4 KiB a database file keeps in memory.
  static constexpr int32_t kCachePages = 256;

  // `cache_pages` 0 makes every write of the heap a write of the file.
  explicit CObjectDatabase(int32_t growth_unit = kGrowthUnit, int32_t cache_pages = kCachePages);
  ~CObjectDatabase();
  CObjectDatabase(const CObjectDatabase&) = delete;
  CObjectDatabase& operator=(const CObjectDatabase&) = delete;

  // Opens an existing database; false with the cause in `error` (2 missing,
  // 6 marked, not whole (CObjectHeap::CheckWhole), with a damaged table
  // page on the way to its root or without a loadable root, else the
  // system's cause: 11 when
  // another process holds the file for longer than `lock_wait_ms`).
  // Refused, with nothing reported, when already open or for mode 0.
  // Raises nothing.
  bool Open(const std::string& path, int32_t mode, platform::FileError* error = nullptr,
            int32_t lock_wait_ms = 0);
  // Whether the last Open was refused (cause 6) because the file names a
  // later generation of the stored form than this program's: nothing of it
  // was read beyond its header, and nothing may write it.
  bool WasNewerGeneration() const { return newer_generation_; }
  // The generation and commit count an open file's first bytes name.
  // Reads from the file's start; raises nothing.
  static CStoredFileFacts ReadFileFacts(platform::File& file);
  // The commits this open database has seen (0: not counted yet, a file of
  // an earlier release).
  uint32_t GetCommitCount() const { return table_.GetCommitCount(); }
  // Whether the last commit that wrote reached its commit point but could
  // not bring the mirror up to date (a full disk, say): the mirror is left
  // marked, and the next read-write open with the mirror check makes it
  // again. The commit itself holds.
  bool IsMirrorLeftBehind() const { return mirror_left_behind_; }
  // Creates a new database with its table and root, commits it with
  // mirroring and opens it. Refused for modes 0 and 1 and when open; cause
  // 3 when the path exists, 13 when the disk is full after making the file,
  // 1 when anything else after making it fails (the file is then removed).
  bool Create(const std::string& path, int32_t mode, platform::FileError* error = nullptr);
  // Reads and checks every page of the object table that was not read yet
  // (each page read is checked, see CObjectTable). False when one is
  // damaged; the database stays open. Raises nothing.
  bool CheckTablePages();
  // Whether an open file, which need not be this database's (a mirror), is
  // a whole database as far as its header, its length, its heap's first
  // blocks and every page of its object table tell: what Open checks, and
  // the pages that Open leaves for later; its commit mark is the caller's
  // business. False with what was found in `finding`. Reads from the file's
  // start; raises nothing.
  static bool CheckFile(platform::File& file, std::string* finding);
  // Drops everything in memory, uncommitted changes included. Returns 0.
  int Close();
  // Close, but the loaded objects are freed only with the database (a
  // program that ends without destructors never frees them): for a
  // database read to its end and let go before the request ends.
  void CloseLeavingObjects();

  int32_t GetMode() const { return mode_; }
  bool IsOpen() const { return mode_ != kModeClosed; }
  const std::string& GetPath() const { return path_; }
  static std::string GetMirrorPath(const std::string& path) { return path + ".mrr"; }
  platform::FileOpenMode GetOpenFlags(int32_t mode) const;

  // The root object (loaded again when it was unloaded) and its named
  // children; nullptr or false when the database is closed.
  CStoreObject* GetRoot();
  CScriptObject* GetRootObject(const char* name);
  bool SetRootObject(const char* name, CScriptObject* object);
  bool RemoveRootObject(const char* name);

  // The object of an id, from the cache or read from its record; nullptr
  // for an unknown id or class and for a record of another id. Short reads
  // and positions outside the file raise the file error. A record of
  // another id and those errors count as damage found (CDamageHandler).
  CPersistentObject* LoadObject(int32_t id);
  // The object of an id if it is in memory, without reading it.
  CPersistentObject* GetLoadedObject(int32_t id);
  // Advances whenever any database destroys an object, so that references
  // that keep a pointer know when to look again.
  static uint32_t GetDestroyEpoch() { return CObjectRef::destroy_epoch_; }
  // A new object of the registered class, owned by the database until it
  // is inserted; nullptr when no class has the name.
  CPersistentObject* CreateObject(const char* class_name);
  bool InsertObject(CPersistentObject* object);
  bool DeleteObject(CPersistentObject* object);
  bool UnloadObject(CPersistentObject* object);
  // Keeps an embeddable object of this database inside `owner`'s record
  // from now on: a new object leaves the new objects, a stored one gives up
  // its id (its block is freed at the next commit), and either is then
  // destroyed with its owner. False for another database's object or one
  // that is no embeddable.
  bool Embed(CPersistentObject* object, CPersistentObject* owner);
  // Destroys an embedded object (its owner no longer holds it).
  void DestroyEmbedded(CPersistentObject* object);
  // Makes a changed object's record in memory and destroys the object, as a
  // commit followed by an unload would, but without the commit: the record
  // goes into the file with the next commit (or is dropped with the
  // changes), and loading the id makes the object from it again, changed as
  // before. A bulk change that makes far more objects than it touches again
  // (an import) keeps their records, several times smaller than the
  // objects, in place of the objects. False, and nothing done, unless the
  // object is changed, not the root, and says it may be (IsStowable). The
  // caller holds no pointer to it afterwards.
  bool Stow(CPersistentObject* object);
  // Stow for the loaded object of an id; false when none is loaded.
  bool StowLoaded(int32_t id);
  // Each stowed record in id order, made into an object for the call and
  // destroyed after it (for the commit observer). The callback must not
  // change, load or stow objects of this database.
  void ForEachStowed(const std::function<void(CPersistentObject*)>& visit);

  // Writes every change. False (and the database closed) when a write
  // failed; a bad seek (9) is raised instead. Error 5 is raised before
  // anything is written when an object is too large.
  bool Commit(bool mirror);
  // Whether a commit would write anything.
  bool HasChanges() const;
  // At most how many bytes the next commit adds to the file (every changed
  // record in a new block, the table's pages written anew, the file grown
  // by whole growth units), as much again for its mirror: what the disk
  // must have room for before a commit begins. Sizes the changed objects,
  // as the commit does.
  int64_t GetCommitGrowthBound();
  // Functions the next commit that writes calls around its commit point,
  // the moment from which a kill no longer takes it back (the mirror's mark
  // written beside the whole database, just before it is flushed; without
  // a mirror, the database's cleared mark handed to the system): `before`
  // once all of the database is written, `after` right after, so that what
  // belongs with the commit follows it as closely as it can. Neither may
  // throw. Cleared by that commit.
  void SetCommitPointHooks(std::function<void()> before, std::function<void()> after) {
    before_commit_point_ = std::move(before);
    commit_point_hook_ = std::move(after);
  }
  // The file-error cause of the last commit that failed (a full disk is
  // 13), 0 while none did.
  int32_t GetCommitFailureCause() const { return commit_failure_cause_; }
  // Commits, then drops every object and loads the root again.
  bool CommitAndReload(bool mirror);

  // The one handler of damage found in open databases (nullptr: none); it
  // hears of a database only while the database's owner asked for it
  // (SetRestoreOnDamage, until the next close).
  static void SetDamageHandler(CDamageHandler* handler) { damage_handler_ = handler; }
  static CDamageHandler* GetDamageHandler() { return damage_handler_; }
  void SetRestoreOnDamage(bool restore) { restore_on_damage_ = restore; }
  // Whether something read since the open was damaged.
  bool IsDamageFound() const { return damage_found_; }
  // The file-error causes that only a damaged file raises.
  static bool IsDamageCause(int32_t cause);

  // The observers of every database's commits, told in the order they
  // were added. Replacing one with nullptr removes it; replacing one that
  // is not there adds the replacement (tests stand in for an observer).
  static void AddCommitObserver(CCommitObserver* observer);
  static void ReplaceCommitObserver(CCommitObserver* observer, CCommitObserver* replacement);
  // For the observer, during CommitStarting: the objects the commit will
  // write (with ForEachStowed), and the ids deleted since the last commit.
  const CPersistentObjectList& GetDirtyObjects() const { return dirty_; }
  const std::vector<int32_t>& GetDeletedIds() const { return deleted_ids_; }

  // Called by CPersistentObject::SetModified.
  void AddToDirtyList(CPersistentObject* object);

  // For tools and tests.
  CObjectHeap& heap() { return heap_; }
  CObjectTable& table() { return table_; }
  int32_t GetDirtyCount() const { return static_cast<int32_t>(dirty_.size()); }

 private:
  bool Owns(const CPersistentObject* object) const;
  CPersistentObject* LoadStored(int32_t id);
  void NoteDamage();
  void Unlist(CPersistentObject* object);
  void DestroyLiveNew();
  CStoreObject* LoadRoot();
  void WriteChanges(bool mirror);
  void WriteStowed(bool mirror);
  void WriteObject(CPersistentObject* object, bool mirror);
  // The object's record in record_out_, its capacity still 0; error 5 or
  // the generic file error when it is larger than its class announced.
  void MakeRecord(CPersistentObject* object);
  // Writes the record in record_out_ into a new block for the object of `id`
  // whose block was `old_block`; the new block's handle.
  int32_t WriteRecord(int32_t id, int32_t old_block, bool mirror);
  // The object a record after its capacity and id makes; nullptr for a
  // class no one registered.
  CPersistentObject* ReadRecordBody(CObjectStream& record);
  // A stowed object's record (Stow), with the block the object had.
  struct StowedRecord {
    std::string bytes;
    int32_t block = 0;
  };
  using StowedRecords = std::unordered_map<int32_t, StowedRecord>;
  // The object a stowed record makes, not yet known to the table.
  CPersistentObject* MakeStowed(int32_t id, const StowedRecord& stowed);
  // The object of a stowed record, in the table and on the dirty list again;
  // the record is dropped.
  CPersistentObject* Unstow(StowedRecords::iterator stowed);
  // The ids of the stowed records, in order.
  std::vector<int32_t> StowedIds() const;
  // Opens the mirror when it is a whole, unmarked copy of the database, with
  // its flag word in `flags`; removes anything else found at its name.
  void OpenMirror(platform::File& mirror, uint8_t (&flags)[4]);
  void CopyToMirror(platform::File& mirror, uint8_t (&flags)[4]);
  bool Fail(platform::FileError* error, int32_t cause);

  int32_t growth_unit_;
  int32_t cache_pages_;
  platform::File file_;
  CObjectHeap heap_;
  CDatabaseObjectTable table_;
  // What CloseLeavingObjects left, freed with the database.
  std::vector<CPersistentObject*> retired_;
  std::string path_;
  int32_t mode_ = kModeClosed;
  CStoreObject* root_ = nullptr;
  CPersistentObjectList live_new_;
  CPersistentObjectList dirty_;
  StowedRecords stowed_;  // by id
  std::vector<int32_t> free_queue_;
  std::vector<int32_t> deleted_ids_;
  CRegionList regions_;
  bool mirroring_ = false;
  int32_t commit_failure_cause_ = 0;
  std::function<void()> before_commit_point_;
  std::function<void()> commit_point_hook_;
  void ApproachCommitPoint();
  void ReachCommitPoint();
  // A byte that grows without being zeroed: each is read into before it is
  // used, and zeroing the buffer of every database a request opens cost
  // more than the reads into it.
  struct UnsetByte {
    uint8_t value;
    UnsetByte() {}  // leaves the byte as it is
  };
  static_assert(sizeof(UnsetByte) == 1);
  // Kept between records, so that loading and writing many records reuses
  // one buffer each.
  std::vector<UnsetByte> record_bytes_;
  uint8_t* RecordBytes() { return &record_bytes_.data()->value; }
  std::string record_out_;

  friend class CDatabaseObjectTable;
  static void NoteDestroyed() { ++CObjectRef::destroy_epoch_; }
  static inline CDamageHandler* damage_handler_ = nullptr;
  bool damage_found_ = false;
  bool restore_on_damage_ = false;
  bool newer_generation_ = false;
  bool mirror_left_behind_ = false;
  // Set once a commit passed its commit point: a failure after it leaves
  // the commit in the file.
  bool commit_point_passed_ = false;
  static std::vector<CCommitObserver*>& CommitObservers();
};

#endif  // STORE_OBJECTS_OBJECT_DATABASE_H_
