// CMessageSearch: the search over a list of messages that the board pages
// fill and ask, one object per process (a process serves one request, so
// it keeps its text and items for the rest of that request).
//
// Members: property "SearchText" (set: the value's text, split into words),
// object "SearchItems" (the property names and field numbers searched),
// method "HitTest"(object): true when the object holds the text, else the
// null value (also for a first argument that is no object and while the
// text is empty), and method "Rows"(index): what a search of one of a
// board's orders walks, set after the text and the items. Where the boards'
// word index serves the search (board_word_index.h) that is a list of the
// index's members, in its order and direction, that the word index names,
// each loaded only as the walk reaches it; otherwise the index itself, so
// the walk loads every member. Either way every member the walk gives is
// still to be checked with "HitTest".
#ifndef MODULES_FOLDERS_MESSAGES_MESSAGE_SEARCH_H_
#define MODULES_FOLDERS_MESSAGES_MESSAGE_SEARCH_H_

#include <cstdint>
#include <vector>

#include "store/maps/text_search.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"

class CObjectDatabase;
class CObjectMap;
class CPersistentObject;

// The members of a board's order that the word index names, in the order's
// walk (an object collection for templates).
class CBoardSearchRows : public CScriptObject, public CObjectCollection, public CObjectEnumerator {
 public:
  // Takes the map's entries in its direction from the start, keeping those
  // whose member's id is among `candidates` (ascending). False when the map
  // is walking already, which a seek would disturb.
  bool Collect(CObjectMap* map, const std::vector<int32_t>& candidates);

  void* GetInterface(int32_t kind) override;
  const CValue& GetProperty(const char* name) override;
  int32_t GetCount() override { return static_cast<int32_t>(ids_.size()); }
  bool IsEmpty() override { return ids_.empty(); }
  bool Contains(int32_t id) override;
  CObjectEnumerator* GetEnumerator() override;
  bool HasNext() override { return next_ < ids_.size(); }
  // The member, loaded now; nullptr for one that no longer loads, which
  // the walk steps over as the map's own walk does.
  CScriptObject* Next() override;

  const std::vector<int32_t>& ids() const { return ids_; }

  // Up to this many named posts (256) are placed in the order by their
  // keys (each loaded, its key looked up); more are found by a walk over
  // the order's entries, which loads only the order's nodes. Tests set 0 to
  // have every search walk.
  static void SetPlacedAtMost(size_t count) { placed_at_most_ = count; }
  // Whether the last Collect placed the posts by their keys.
  bool WasPlaced() const { return placed_; }

 private:
  CPersistentObject* Load(int32_t id);
  // The named posts of the order, placed by their keys; false when the
  // keys cannot tell every place.
  bool Place(CObjectMap* map, const std::vector<int32_t>& candidates);

  CObjectDatabase* database_ = nullptr;
  std::vector<int32_t> ids_;
  size_t next_ = 0;
  bool placed_ = false;
  static inline size_t placed_at_most_ = 256;
};

class CMessageSearch : public CScriptObject, public CTextSearch {
 public:
  void SetProperty(const char* name, const CValue& value) override;
  CScriptObject* GetObject(const char* name) override;
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  // What "Rows" answers for the index (a map of a board's order).
  CScriptObject* RowsOf(CScriptObject* index);

 private:
  CBoardSearchRows rows_;
};

CMessageSearch* GetMessageSearch();

#endif  // MODULES_FOLDERS_MESSAGES_MESSAGE_SEARCH_H_
