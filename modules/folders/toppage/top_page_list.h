// The top page's lists of new entries: CTopPageList is what the three
// lists (cabinet_whats_new.h, forum_whats_new.h, news_whats_new.h) share.
// A list is a script object whose only interface is the object collection
// (kind 5); a template walks it, and the first walk collects the entries,
// which later walks of the same request hand out again without collecting.
// Count and IsEmpty do not reflect the entries (0 and true); only the walk
// does.
//
// CWhatsNewSourceList merges the indexes of several sources, each walked
// newest first one entry at a time: it takes the entry with the greatest
// ordering key (the source added first on ties), lets the list examine it
// and moves that source on, for at most 1000 entries.
//
// The entries are kept as object references, so an entry that leaves
// memory later in the request is loaded again when handed out and one that
// was deleted is passed over; nothing dangles.
#ifndef MODULES_FOLDERS_TOPPAGE_TOP_PAGE_LIST_H_
#define MODULES_FOLDERS_TOPPAGE_TOP_PAGE_LIST_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "store/objects/object_collection.h"
#include "store/objects/object_ref.h"
#include "store/objects/script_object.h"

class CMapIterator;
class CObjectDatabase;
class CPersistentObject;

// The row limit of a list: the integer setting of that name of the
// personal "TopPage" object, 5 when the object or the setting is missing or
// empty, clamped to 0..20.
int32_t GetTopPageRows(CScriptObject* personal, const char* setting);

class CWhatsNewSourceList {
 public:
  static constexpr int32_t kMaxSteps = 1000;

  // The ordering key of an entry of a source.
  using KeyOf = std::function<int64_t(CScriptObject* entry)>;
  struct Source {
    CScriptObject* index = nullptr;
    CMapIterator* walk = nullptr;
    CScriptObject* current = nullptr;
    int64_t key = 0;
    // What the list knows the source by (a folder or group id).
    int32_t tag = 0;
  };
  // Examines an entry of the source; false ends the merge.
  using Examine = std::function<bool(const Source& source)>;

  explicit CWhatsNewSourceList(KeyOf key_of) : key_of_(std::move(key_of)) {}

  // Adds the index as a source when it offers the map index and yields a
  // first entry; an index already added is not added twice (one map has
  // one walk). Answers whether it was added.
  bool Add(CScriptObject* index, int32_t tag);
  // The merge: at most kMaxSteps entries, or until `examine` says stop.
  // Answers the number of entries examined.
  int32_t Merge(const Examine& examine);

 private:
  void Advance(Source& source);

  KeyOf key_of_;
  std::vector<Source> sources_;
};

class CTopPageList : public CScriptObject, public CObjectCollection, public CObjectEnumerator {
 public:
  CTopPageList();
  ~CTopPageList() override;

  using CObjectCollection::RemoveObject;
  using CScriptObject::RemoveObject;

  // Kind 5 is the list; nothing else.
  void* GetInterface(int32_t kind) override;
  int32_t GetId() override { return 0; }

  int32_t GetCount() override { return 0; }
  bool IsEmpty() override { return true; }
  // Collects once, then walks the entries from the first.
  CObjectEnumerator* GetEnumerator() override;
  bool HasNext() override;
  CScriptObject* Next() override;

  // Collects unless the entries were collected already.
  void Collect();
  bool IsCollected() const { return collected_; }
  // The entries, loaded (those that no longer load left out).
  std::vector<CScriptObject*> Entries();
  // Drops the entries and the collected mark. A process serves one
  // request; a process that serves another (tests) starts it afresh.
  void Reset();

 protected:
  // Collects the entries; nobody logged in has been ruled out.
  virtual void CollectEntries() = 0;
  // Called on an entry as it is handed out (and when appended).
  virtual void Prepare(CScriptObject* /*entry*/, int32_t /*tag*/) {}
  void Append(CScriptObject* entry, int32_t tag);
  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }

 private:
  struct Entry {
    CObjectRef ref;
    CObjectDatabase* database = nullptr;
    int32_t tag = 0;
  };
  CScriptObject* Load(size_t index);

  bool collected_ = false;
  std::vector<std::unique_ptr<Entry>> entries_;
  size_t position_ = 0;
};

#endif  // MODULES_FOLDERS_TOPPAGE_TOP_PAGE_LIST_H_
