// CObjectMapNode: one node of the tree beneath an ordered map (CObjectMap),
// a persistent object of its own in the map's database.
//
// A node holds at most 100 entries in key order from head to tail. In a
// leaf (level 0) each entry refers to a member of the map; in an inner node
// each entry is a link to a child node one level down and carries a key that
// is at most every key below that child. Entries are CObjectRef objects of
// the node family's own entry class, which adds the key and extends the
// stored form; the node owns them.
//
// The tree algorithms (insertion with the split at 50 of 100, seek, find,
// removal, the walk and deletion) are written here once over four
// operations that each node family supplies: CompareKey (an entry against a
// key value), CompareEntries (entry against entry, for placing new entries
// and checking links), NewEmptyEntry (the family's entry, for reading and
// for links) and the link upkeep SetLinkEntry / UpdateLinkKey. A family may
// make CompareKey answer "equal" for every entry (keys that are spans), and
// may give the date operations FindDate / RemoveDate a meaning; the generic
// code never calls those two.
//
// The walk state (a cursor in each node and whether the child under an
// inner node's cursor was entered) is memory only and is reset by every
// seek. A cursor follows its entry when entries are inserted or removed
// before it, so removing the entry a walk has just passed does not disturb
// the walk. Child nodes are reached through their links' object references,
// never through kept pointers, so a child that was unloaded or deleted is
// simply looked up again.
//
// Stored form after the record header: int32 entry count, the entries,
// int32 level.
#ifndef STORE_MAPS_OBJECT_MAP_NODE_H_
#define STORE_MAPS_OBJECT_MAP_NODE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/objects/object_ref.h"
#include "store/objects/persistent_object.h"

struct CDate;
class CMapNodeOwner;
class CValue;

class CObjectMapNode : public CPersistentObject {
 public:
  static constexpr int32_t kMaxEntries = 100;
  static constexpr int32_t kSplitAt = 50;
  // Deeper trees than this cannot come from 100-entry nodes; a stored level
  // beyond it is a damaged record.
  static constexpr int32_t kMaxLevel = 32;
  static constexpr int32_t kNoCursor = -1;

  // What Insert answers.
  enum InsertResult : int32_t { kInserted = 0, kKeyBelow = 1, kFull = 2 };

  explicit CObjectMapNode(CObjectDatabase* database);
  ~CObjectMapNode() override;

  using CPersistentObject::Insert;

  // Inner node: deletes every child (error 1 when one cannot be loaded).
  // Leaf: hands every member (nullptr when it cannot be loaded) to the
  // owning map's ReleaseMember. Then deletes the node itself.
  bool Delete() override;
  // Stored, unchanged, and no entry refers to an object in memory.
  bool IsClean() override;
  bool Unload() override;
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t SerializedSize() override;
  CObjectMapNode* AsMapNode() override { return this; }

  // The entry under the cursor of the deepest current node, stepping that
  // cursor one entry in the map's direction (FirstEntry) or against it
  // (LastEntry); the leaf through `node`. nullptr when there is none.
  virtual CObjectRef* FirstEntry(CObjectMapNode** node = nullptr);
  virtual CObjectRef* LastEntry(CObjectMapNode** node = nullptr);
  virtual CObjectRef* NextEntry(bool backward, CObjectMapNode** node);
  // Removal by date for the schedule's nodes; 0 here.
  virtual int32_t RemoveDate(const CDate& date, int32_t member_id, CPersistentObject** member);
  // Removes the entry with the key and member id from this subtree; 1 when
  // removed, with its member (loaded, or nullptr) through `member`.
  virtual int32_t RemoveEntry(const CValue& key, int32_t member_id, CPersistentObject** member);
  // Loads the entry's object, takes the entry out, frees it and marks the
  // node modified; the object through `member`.
  virtual void RemoveEntryAt(int32_t position, CPersistentObject** member);
  // Lookup by date for the schedule's nodes; nullptr here.
  virtual CObjectRef* FindDate(const CDate& date, int32_t member_id, CObjectMapNode** node);
  // Makes `link` refer to this node with the key of this node's first entry
  // (only called on nodes that hold entries).
  virtual void SetLinkEntry(CObjectRef* link);
  // Called on the node that holds `link` when `entry` went into the link's
  // child: a smaller key is taken into the link and this node marked.
  virtual void UpdateLinkKey(CObjectRef* link, CObjectRef* entry);
  // Negative, 0 or positive as the entry's key is below, equal to or above
  // the key value.
  virtual int CompareKey(CObjectRef* entry, const CValue& key) = 0;
  // The same order between two entries of this node family.
  virtual int CompareEntries(CObjectRef* a, CObjectRef* b) = 0;
  // An empty entry of the family (id 0, no object, the family's empty key);
  // error 2 when memory runs out.
  virtual std::unique_ptr<CObjectRef> NewEmptyEntry() = 0;
  // Gives `to` the key of `from` (two entries of this family).
  virtual void CopyKey(CObjectRef* to, CObjectRef* from) = 0;
  // For a kind of key whose order an 8-byte prefix mostly decides: the
  // entry's prefix, ordered as the keys are (a lower prefix is a lower key;
  // equal prefixes say nothing). False for kinds without one.
  virtual bool KeyPrefix(CObjectRef* /*entry*/, uint64_t* /*prefix*/) const { return false; }
  // A second word of a leaf entry that the family's walks want at hand
  // beside its prefix (a span's end, say); 0 for kinds without one. It must
  // follow from the entry alone, as the prefix does.
  virtual uint64_t LeafExtraWord(CObjectRef* /*entry*/) const { return 0; }
  // Whether two leaf entries of equal prefix whose extra words are both
  // nonzero stand in the order of those words (equal words: equal keys), as
  // CompareEntries would put them; an insert then reads no entry to place
  // a key among those of its prefix.
  virtual bool ExtraWordOrdersTies() const { return false; }
  // The entry's key as text, for dumps and diagnostics.
  virtual std::string DescribeKey(CObjectRef* entry);

  // The tree algorithms. Insert answers kInserted (and then owns `entry`),
  // kKeyBelow when the key lies below this node and the node is not the
  // leftmost of its level (the caller tries the previous child), or kFull;
  // `leftmost` marks the tree's left edge. InsertSplitting is the same.
  int32_t Insert(std::unique_ptr<CObjectRef>& entry, bool leftmost);
  int32_t InsertSplitting(std::unique_ptr<CObjectRef>& entry, bool leftmost) {
    return Insert(entry, leftmost);
  }
  // The entry with the key (and, unless `any_member`, the member id) that
  // comes last in key order; its leaf through `node`.
  CObjectRef* Find(const CValue& key, int32_t member_id, bool any_member, CObjectMapNode** node);
  // Positions the cursors at the first entry, in the map's direction, that
  // is not before (key, member id); member id 0 accepts any member, and an
  // empty key (with the map's empty-key flag) the first entry. False when
  // nothing qualifies (the cursor stays none).
  bool Seek(const CValue& key, int32_t member_id);
  // Whether the walk from this node's cursor stands on an entry, entering
  // children (and leaving exhausted ones, unloading them when the map may
  // deactivate) toward the head when `backward`, else toward the tail.
  bool Advance(bool backward);
  // Cursor at the tail or the head; no child entered.
  void StartCursor(bool from_tail);
  // The entry under the cursor of the deepest current node; nothing steps.
  CObjectRef* GetCurrent();
  // Moves the entries from position 50 on to a new node of this class (same
  // level and map, inserted into the database) and answers it. Error 1 when
  // the node cannot be created.
  CObjectMapNode* Split();
  // The child of the link at `position`, loaded, with its map set. Error 1
  // when it cannot be loaded or is not a node one level below this one.
  CObjectMapNode* GetChild(int32_t position);
  // After a removal in the child under the link at `position`: an emptied
  // child is deleted with its link; otherwise a link now below the child's
  // first entry is set again. Marks this node when it changed anything.
  void UpkeepLinkAfterRemoval(int32_t position, CObjectMapNode* child);

  // The entry list. Insertions and removals keep the cursor on its entry.
  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
  // A walk asks for millions of entries: made ones come without a call.
  CObjectRef* GetEntry(int32_t position) const {
    return ValidPosition(position) ? EntryAt(position) : nullptr;
  }
  // Asks the processor for the entry at `position` ahead of a walk's visit,
  // when it is made already (a walk over many nodes' entries waits on
  // memory, not on work).
  void PrefetchEntry(int32_t position) const {
    if (position < GetEntryCount()) __builtin_prefetch(entries_[static_cast<size_t>(position)].get());
  }
  // Asks the processor for the object the entry at `position` refers to,
  // when the entry is made and holds its pointer (a check about to visit
  // several entries' records).
  void PrefetchEntryObject(int32_t position) const {
    if (position < GetEntryCount()) {
      if (const CObjectRef* entry = entries_[static_cast<size_t>(position)].get()) {
        entry->PrefetchLoaded();
      }
    }
  }
  // What a leaf keeps of each of its entries, by position, for the kinds of
  // key that have prefixes: a walk compares these in one array instead of
  // visiting cold entries one by one.
  struct LeafWords {
    uint64_t prefix;
    uint64_t extra;
  };
  // This leaf's words, one per entry; nullptr for an inner node and for
  // kinds of key without prefixes. Made when first asked for after a change
  // they do not follow; valid until the node next changes.
  const LeafWords* GetLeafWords();
  CObjectRef* GetFirst() const { return GetEntry(0); }
  CObjectRef* GetLast() const { return GetEntry(GetEntryCount() - 1); }
  void InsertEntryAt(int32_t position, std::unique_ptr<CObjectRef> entry);
  std::unique_ptr<CObjectRef> TakeEntryAt(int32_t position);

  CMapNodeOwner* GetMap() const { return map_; }
  void SetMap(CMapNodeOwner* map) { map_ = map; }
  int32_t GetLevel() const { return level_; }
  void SetLevel(int32_t level) {
    level_ = level;
    leaf_words_valid_ = false;
  }
  bool IsLeaf() const { return level_ == 0; }
  int32_t GetCursor() const { return cursor_; }

 private:
  bool ValidPosition(int32_t position) const {
    return position >= 0 && position < GetEntryCount();
  }
  // The child entered under the cursor, when it is still in memory.
  CObjectMapNode* CurrentChild();
  void ResetWalk();
  // Moves the cursor one entry; off either end it becomes none.
  void Step(bool backward);
  // A new node of this node's class at `level`, inserted into the database.
  CObjectMapNode* NewNodeOfClass(int32_t level);
  bool SeekIn(const CValue& key, int32_t member_id, bool empty_key, bool reverse);
  int32_t InsertIntoLeaf(std::unique_ptr<CObjectRef>& entry, bool leftmost);
  int32_t InsertIntoInner(std::unique_ptr<CObjectRef>& entry, bool leftmost);
  int32_t SplitChildAndInsert(int32_t position, CObjectMapNode* child,
                              std::unique_ptr<CObjectRef>& entry);
  int32_t GrowFromEmpty(std::unique_ptr<CObjectRef>& entry);
  // The last entry not above `entry` (the place after which it goes); -1
  // when none.
  int32_t LastNotAbove(CObjectRef* entry);
  // The last entry whose key is not above `key`; -1 when none.
  int32_t LastNotAboveKey(const CValue& key);
  // The last position for which `not_above` holds, the entries being in an
  // order where it holds for a first run of them; -1 when none. With
  // `fetch_ahead` the entries the next step may compare are fetched early.
  template <typename NotAbove>
  int32_t LastWhere(NotAbove not_above, bool fetch_ahead) const;

  // The entry at a valid position, read from the stored bytes on first use.
  CObjectRef* EntryAt(int32_t position) const {
    CObjectRef* entry = entries_[static_cast<size_t>(position)].get();
    return entry ? entry : ReadEntryAt(position);
  }
  CObjectRef* ReadEntryAt(int32_t position) const;
  // The entry's words; false for a kind of key without prefixes.
  bool WordsOf(CObjectRef* entry, LeafWords* words) const;
  // Reads every entry not read yet and lets the stored bytes go; done before
  // entries move, since the stored bytes are found by position.
  void ReadAllEntries();

  CMapNodeOwner* map_ = nullptr;
  int32_t level_ = 0;
  // A node read from memory keeps its entries' stored bytes and makes an
  // entry only when it is used: a lookup visits a handful of the up to 100
  // entries of each node on its way. stored_[at_[i] .. at_[i + 1]) is entry
  // i, while entries_[i] is still null.
  mutable std::vector<std::unique_ptr<CObjectRef>> entries_;
  // A leaf's entries' words (see GetLeafWords), while leaf_words_valid_: a
  // bulk insert halves through a leaf by their prefixes instead of through
  // its cold entries. Insertions, removals and splits keep them up; other
  // changes drop them.
  std::vector<LeafWords, small_blocks::BlockAllocator<LeafWords>> leaf_words_;
  bool leaf_words_valid_ = false;
  std::vector<uint8_t> stored_;
  // The form the entries in stored_ were written in.
  bool stored_compact_ = false;
  std::vector<uint32_t> at_;
  int32_t cursor_ = kNoCursor;
  bool child_entered_ = false;
  // The direction of the cursor's last step, so that removing the entry
  // under the cursor moves it on the way it was going.
  bool stepped_backward_ = false;
};

#endif  // STORE_MAPS_OBJECT_MAP_NODE_H_
