// CRowSet: the paging and search object that every ordered map carries
// (the map's child "RowSet"). A template sets the page size ("Rows"), where
// the page starts ("Head", a key, and "HID", a member id), optionally a
// search ("SearchText", "SearchItems", "SearchExpr", "SearchAND",
// "SearchNum", "Pos"), then walks the row set as an object collection
// (interface kind 5) and reads where the previous, next and last pages
// start ("Prev"/"PID", "Next"/"NID", "Last"/"LID") to build its links.
//
// Each key family has its own row set, which only says how an entry's key
// becomes a value (KeyToValue); module row sets may replace Evaluate and
// the matching. Nothing of a row set is stored.
//
// What it guarantees:
// - The page is computed once per setting of "Rows", "Head" or "HID" (or
//   OpenRowSet), however many properties are read; the search settings do
//   not drop it. A plain page walks Rows + 1 entries forward and at most
//   Rows + 1 backward, loading nodes but no members.
// - The page keeps copies of each entry's key and member id, never
//   pointers into the nodes, and loads members by id when they are asked
//   for: a change of the map after evaluation cannot leave it dangling. It
//   shows the map as it was when it was evaluated; members gone since are
//   passed over.
// - Dropping the page also clears the navigation values, so "Last" is
//   never an answer about an earlier page size.
// - A walk shares the map's cursors: a row set and an iteration of the
//   same map cannot be interleaved.
//
// The SearchExpr object is not owned; it must outlive the evaluations that
// use it. A node that cannot be loaded during a walk throws error 1.
#ifndef STORE_MAPS_ROW_SET_H_
#define STORE_MAPS_ROW_SET_H_

#include <cstdint>
#include <vector>

#include "store/maps/map_search.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

class CObjectMap;
class CObjectRef;

class CRowSet : public CScriptObject, public CObjectCollection, public CObjectEnumerator {
 public:
  // One entry of the page, copied from the map at evaluation.
  struct PageEntry {
    CValue key;
    int32_t member_id = 0;
  };

  explicit CRowSet(CObjectMap* map);
  ~CRowSet() override;

  using CObjectCollection::RemoveObject;
  using CScriptObject::RemoveObject;

  // Script-object operations.
  // Kind 5 is the page as an object collection; nothing else.
  void* GetInterface(int32_t kind) override;
  int32_t GetId() override { return 0; }
  // "Prev", "Next", "PID", "NID", "Pos" (evaluating first), "Last", "LID";
  // other names CValue::Null.
  const CValue& GetProperty(const char* name) override;
  // "Rows", "Head" (a wide text is URL-decoded), "HID" drop the page;
  // "SearchText", "SearchNum", "Pos", "SearchAND" do not.
  void SetProperty(const char* name, const CValue& value) override;
  // "SearchItems": the searched items.
  CScriptObject* GetObject(const char* name) override;
  // "SearchExpr" only: 1.
  int32_t SetObject(const char* name, CScriptObject* object) override;
  int32_t RemoveObject(const char* name) override;

  // Row-set operations.
  // Fills the page and the navigation values, once per setting.
  virtual void Evaluate();
  // The entry's key as a value of the family's kind.
  virtual void KeyToValue(CObjectRef* entry, CValue& value) = 0;
  // The entry's member id as an integer value.
  virtual void IdToValue(CObjectRef* entry, CValue& value);
  // The page entry's member if it is in memory, without loading it.
  virtual CScriptObject* EntryObject(const PageEntry& entry);
  // SearchExpr comparison of one numbered field and of one property.
  virtual bool MatchExprField(CScriptObject* member, int32_t number);
  virtual bool MatchExprProperty(CScriptObject* member, const char* name);

  // What OpenRowSet does: Head := key, Rows := -1 (every member with
  // exactly that key), page dropped.
  void Open(const CValue& key);
  // Empties the page (and the navigation values) so that the next read
  // evaluates again.
  void DropPage();

  // The page as a read-only object collection. Count and emptiness report
  // the page held at the moment; Contains, Get and GetEnumerator evaluate.
  int32_t GetCount() override { return static_cast<int32_t>(page_.size()); }
  bool IsEmpty() override { return page_.empty(); }
  bool Contains(int32_t id) override;
  bool ContainsObject(CScriptObject* object) override;
  CScriptObject* Get(int32_t id) override;
  CScriptObject* GetHead() override;
  CScriptObject* GetTail() override;
  CObjectEnumerator* GetEnumerator() override;
  // Passes over entries whose member cannot be loaded.
  bool HasNext() override;
  // The member at the position; error 1 past the end.
  CScriptObject* Next() override;

  CObjectMap* GetMap() const { return map_; }
  const std::vector<PageEntry>& GetPage() const { return page_; }
  int32_t GetRows() const { return rows_; }
  const CValue& GetHeadKey() const { return head_; }
  CMapSearch& GetSearch() { return search_; }
  CScriptObject* GetSearchExpr() const { return search_expr_; }
  bool IsSearchAnd() const { return search_and_; }
  int32_t GetPos() const { return pos_; }

 protected:
  // Paging and searching, the two ways Evaluate fills the page.
  void EvaluatePage();
  void EvaluateSearch();
  // Last and LID: the start of the last full page of the whole map.
  void ComputeLast();
  void ClearNavigation();
  // Copies the entry's key and id into a key and id value.
  void SetFrom(CObjectRef* entry, CValue& key, CValue& id);
  void Append(CObjectRef* entry);
  // Loads a page entry's member; nullptr when it cannot be loaded.
  CScriptObject* LoadMember(const PageEntry& entry);

  // For a row set that replaces Evaluate and fills the page its own way:
  // whether the page is still to be filled since it was last dropped
  // (marking it filled), an entry put before the others, the navigation
  // values it sets, and the search counters.
  bool BeginEvaluation();
  void Prepend(CObjectRef* entry);
  void SetPrevious(const CValue& key, const CValue& id);
  void SetNext(const CValue& key, const CValue& id);
  int32_t GetSearchNum() const { return search_num_; }
  void SetPos(int32_t pos) { pos_ = pos; }

 private:
  // The entry's member for a search: loaded (answering whether it was
  // loaded here) or nullptr.
  CScriptObject* LoadForSearch(CObjectRef* entry, bool* loaded_here);
  // Unloads a member a search loaded and did not keep, when the map allows.
  void Deactivate(CObjectRef* entry, CScriptObject* member);
  bool Searching() const;
  const PageEntry* FindInPage(int32_t id) const;

  CObjectMap* const map_;
  CMapSearch search_;
  int32_t rows_ = 0;
  CValue head_;
  CValue prev_;
  CValue next_;
  CValue last_;
  CValue hid_;
  CValue pid_;
  CValue nid_;
  CValue lid_;
  std::vector<PageEntry> page_;
  bool evaluated_ = false;
  size_t position_ = 0;
  int32_t search_num_ = 0;
  int32_t pos_ = 0;
  CScriptObject* search_expr_ = nullptr;
  bool search_and_ = false;
};

#endif  // STORE_MAPS_ROW_SET_H_
