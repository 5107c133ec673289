// CObjectTable: maps object ids to the handles of the blocks that hold the
// objects' latest records, and caches the objects loaded so far.
//
// The table lives in the heap as a 20-byte record (commit count, object
// count, highest id, root page handle, root level; the commit count, 0 in
// files of earlier releases, which write 0 there again) and a tree of pages of 511 entries
// (int32 key, int32 value), each page in a block of 4,096 bytes. Leaf keys
// are object ids and values block handles; inner keys are the smallest id a
// child covers and values child page handles. The tree grows at the root.
// Ids are handed out in increasing order and never reused.
//
// Pages are read one at a time along the path of an id, only when needed.
// Every page read is checked, at no cost per entry, against what the table
// writes before it is used: its block in use and inside the file, its count
// within 0..511, the word after it 0, its first key not above its last nor
// the last above the highest id. CheckPages checks every entry of every page
// as well: keys rising, values handles of blocks inside the file. A page
// that fails, a table record that
// counts more objects than ids or a level beyond what 2^31 ids can need is a
// damaged table and raises end of file (14) before anything is allocated,
// so no walk can run away and no write builds on it.
//
// The table owns its pages. What happens to a loaded object when the cache
// is dropped is the release hook's business: the base table does nothing,
// the database's table destroys it.
#ifndef STORE_FILE_OBJECT_TABLE_H_
#define STORE_FILE_OBJECT_TABLE_H_

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "store/file/object_id_map.h"

class CObjectHeap;
class CPersistentObject;

class CObjectTablePage {
 public:
  static constexpr int32_t kCapacity = 511;
  static constexpr int32_t kBlockSize = 4096;  // 8 + 511 * 8
  static constexpr int32_t kRemoved = -1;      // value of a removed entry

  struct Entry {
    int32_t key;
    int32_t value;
  };

  // A page with room for `slots` entries; pages that take insertions grow to
  // the full capacity first (EnsureCapacity).
  explicit CObjectTablePage(int32_t level, int32_t slots = kCapacity);

  // The index of the entry that covers `id`: the last entry whose key is not
  // above it (unsigned), or 0. Only meaningful while used > 0.
  int32_t FindIndex(int32_t id) const;
  bool IsLeaf() const { return level == 0; }
  // Clears an entry and drops removed entries from the end of the used ones.
  void ClearEntry(int32_t index);
  // Makes room for kCapacity entries (a page read from the file holds only
  // what it read).
  void EnsureCapacity();
  int32_t Key(int32_t index) const { return raw ? LoadWord(8 * index) : entries[index].key; }
  int32_t Value(int32_t index) const {
    return raw ? LoadWord(8 * index + 4) : entries[index].value;
  }
  // Copies the entries out of the file before the first change.
  void Materialize();

  // Marks the page to be written whole at the next table write.
  void Touch() {
    changed = true;
    in_block = false;
  }
  // Marks the value of one entry changed. While the other entries lie in
  // the page's block as they are here, only the changed span is written: a
  // commit that moves a few records then writes a few words of each leaf
  // where its whole 4 KiB would lie across two pages of the system, in the
  // database and again in its mirror.
  void TouchValue(int32_t index) {
    changed = true;
    first_changed = std::min(first_changed, index);
    last_changed = std::max(last_changed, index);
  }

  int32_t level;
  int32_t used = 0;  // slots in use, removed entries among them
  int32_t live = 0;  // entries not removed
  bool changed = false;
  // The block holds slot i at 8 + 8i, and the count `used`, but for the
  // values of slots first_changed to last_changed.
  bool in_block = false;
  // Read from the file (not made in memory): written whole, it carries what
  // it read into the file and the mirror.
  bool from_file = false;
  int32_t first_changed = INT32_MAX;
  int32_t last_changed = -1;
  // A page that is read and not changed is read where it lies in the
  // file's read-only mapping (`raw`, its `used` entries in their stored
  // form), so that a request that looks up a few ids copies no page. The
  // table changes a page only after Materialize, which copies it into
  // `entries`; the block of an unchanged page is never written while the
  // page is loaded. Otherwise `entries` holds the entries, sized by what a
  // read page held.
  const uint8_t* raw = nullptr;
  // A leaf only looked up in so far, while the file is read without a
  // mapping: its entries stay in the file (at stored_at) and are read into
  // the table's scratch view per lookup; Key, Value and Materialize need
  // the page held first (CObjectTable::Child does that).
  bool unread = false;
  int32_t stored_at = 0;
  std::vector<Entry> entries;
  // Inner pages: the loaded child of each entry.
  std::vector<std::unique_ptr<CObjectTablePage>> children;

 private:
  int32_t LoadWord(int32_t offset) const {
    return static_cast<int32_t>(static_cast<uint32_t>(raw[offset]) |
                                static_cast<uint32_t>(raw[offset + 1]) << 8 |
                                static_cast<uint32_t>(raw[offset + 2]) << 16 |
                                static_cast<uint32_t>(raw[offset + 3]) << 24);
  }
};

class CObjectTable {
 public:
  static constexpr int32_t kRecordSize = 20;
  // Four levels above the leaves cover more ids than an int32 can count.
  static constexpr int32_t kMaxLevel = 4;

  explicit CObjectTable(CObjectHeap& heap);
  virtual ~CObjectTable();
  CObjectTable(const CObjectTable&) = delete;
  CObjectTable& operator=(const CObjectTable&) = delete;

  // Gives the object the next id (its block handle is 0 until SetBlock).
  int32_t Insert(CPersistentObject* object);
  bool Remove(int32_t id);
  // The block handle of the id and, through `object`, the loaded object (or
  // nullptr); -1 when the table has no such id.
  int32_t Find(int32_t id, CPersistentObject** object);
  bool SetBlock(int32_t id, int32_t handle);
  bool SetPointer(int32_t id, CPersistentObject* object);
  // The loaded object of the id, or nullptr, without walking the pages: an
  // id leaves the loaded objects whenever it leaves the table.
  CPersistentObject* FindLoaded(int32_t id) const { return loaded_.Find(id); }
  // Files the object just read for an id that Find found in the table.
  void SetLoaded(int32_t id, CPersistentObject* object) { loaded_.Set(id, object); }

  // Reads the table record and the root page.
  void Load(int32_t record_handle);
  // Writes every changed page (new pages get blocks), then the record, then
  // frees the blocks of pages that were dropped. Raises the generic file
  // error when a page block cannot be allocated.
  void Write(int32_t record_handle);
  bool IsChanged() const;
  // Drops the cache: every page and, through the release hook, every loaded
  // object. The table must be loaded again before use.
  void Clear();
  int32_t GetRecordSize() const { return kRecordSize; }

  int32_t GetCount() const { return count_; }
  // The commits the file has seen, as its record says (0: not counted); the
  // next Write writes the count set here.
  uint32_t GetCommitCount() const { return commit_count_; }
  void SetCommitCount(uint32_t count) { commit_count_ = count; }
  int32_t GetHighestId() const { return highest_id_; }
  int32_t GetRootHandle() const { return root_handle_; }
  int32_t GetRootLevel() const { return root_ ? root_->level : 0; }

  // Every live leaf entry in id order, reading pages as needed.
  void ForEach(const std::function<void(int32_t id, int32_t handle)>& visit);
  // Reads every page not yet read, each checked as it is read (see above),
  // and checks that the leaves hold as many ids as the table counts; raises
  // end of file (14) at the first damage.
  void CheckPages();
  // Whether the next Write writes a page read from the file whole: what it
  // read then goes into the file and the mirror again, so the whole table
  // is checked first (a page count that lost entries shows only there).
  bool RewritesReadPages() const;
  // Every page in tree order: its handle (0 before its first write), level
  // and live entry count.
  void ForEachPage(const std::function<void(int32_t handle, int32_t level, int32_t live)>& visit);

 protected:
  virtual void ReleaseObject(CPersistentObject* object);

 private:
  std::unique_ptr<CObjectTablePage> LoadPage(int32_t handle, int32_t level, bool lookup = false);
  // Raises end of file unless the page read at `handle` looks like one the
  // table could have written: `block` is its block's head, `entries` its
  // entries (only the first and last are read).
  void CheckPage(const uint8_t* block, const uint8_t* entries, int32_t count,
                 int32_t handle) const;
  // The child page under an entry, loaded when needed; with `lookup` a leaf
  // may come back unread, otherwise it is held.
  CObjectTablePage* Child(CObjectTablePage& page, int32_t index, bool lookup = false);
  // Reads an unread leaf's entries into it.
  void Hold(CObjectTablePage& page);
  // The page itself, or for an unread leaf its entries read into view_.
  const CObjectTablePage& View(CObjectTablePage& page);
  bool InsertInto(CObjectTablePage& page, int32_t id, CPersistentObject* object);
  bool RemoveFrom(CObjectTablePage& page, int32_t id);
  // The leaf holding `id` and the id's index there. A lookup (`value` set)
  // gets the id's value there and may find the leaf unread.
  CObjectTablePage* FindLeaf(int32_t id, int32_t* index, int32_t* value = nullptr);
  bool IsSubtreeChanged(const CObjectTablePage& page) const;
  bool RewritesReadPages(const CObjectTablePage& page) const;
  void CheckEntries(const CObjectTablePage& page) const;
  void CheckSubtree(CObjectTablePage& page, int64_t& live);
  void WritePage(CObjectTablePage& page, int32_t handle);
  int32_t AllocPageBlock();
  void ReleaseObjects(CObjectTablePage& page);
  void VisitEntries(CObjectTablePage& page,
                    const std::function<void(int32_t, int32_t)>& visit);
  void VisitPages(CObjectTablePage& page, int32_t handle,
                  const std::function<void(int32_t, int32_t, int32_t)>& visit);

  // Takes the loaded object of an id out of the cache.
  void ForgetObject(int32_t id);

  CObjectHeap& heap_;
  // The loaded objects by id: few compared with the ids a table holds.
  CObjectIdMap loaded_;
  std::vector<uint8_t> view_bytes_;
  CObjectTablePage view_{0, 0};
  // The unread leaf whose entries view_ holds, while no write came between.
  const CObjectTablePage* viewed_ = nullptr;
  int32_t viewed_at_ = 0;
  int32_t highest_id_ = 0;
  int32_t count_ = 0;
  uint32_t commit_count_ = 0;
  int32_t root_handle_ = 0;
  std::unique_ptr<CObjectTablePage> root_;
  // The leaf the last SetBlock changed: a commit sets the blocks of new
  // objects in id order, mostly one after the other in one leaf. Forgotten
  // whenever a page may go (a removal, a load, a clear).
  CObjectTablePage* set_leaf_ = nullptr;
  bool changed_ = false;
  std::vector<int32_t> free_queue_;
};

#endif  // STORE_FILE_OBJECT_TABLE_H_
