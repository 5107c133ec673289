// CElementSearch: finds the elements of the user's personal folders whose
// subject, body, sender or recipients hold a search text, and hands them to
// a page one page at a time, with where the previous and the next page
// start. One object per process (GetElementSearch; a process serves one
// request), which the "MyFolder" command "GetSearch" gives to templates.
//
// A template sets "Reverse", "Head", "HFID", "FID", "ElementMode",
// "SearchNum", "MS", "MA", "MM", "WN", "SubFolder", "Rows" and
// "SearchText", adds item codes to "SearchItems" ("SB" subject, "DT" body,
// "FR" sender, "TO" recipients, "CC" copies), and then reads "Size",
// "Head", "HFID", "Prev", "PFID", "Next", "NFID" or walks the elements
// found (interface kind 5). The search runs once, on the first of these;
// setting "Head", "HFID", "SearchNum" or "Rows" makes it run again.
//
// What it guarantees:
// - At most "SearchNum" index entries (1000 unless set; 0 no limit) are
//   examined per run, the scan for the page start included.
// - Elements that do not match, and those passed before the page, leave
//   memory at once (when unchanged), so a long folder is scanned without
//   keeping its elements loaded.
// - The elements found are kept as object references, so one that leaves
//   memory afterwards is loaded again rather than left dangling.
// - "Prefix", which a mail record needs to find its stored source, is set
//   only on received mail; on any other element it would be stored.
//
// Errors: 501 when "FID" (or a folder reached) is no personal folder.
#ifndef MODULES_FOLDERS_PERSONAL_ELEMENT_SEARCH_H_
#define MODULES_FOLDERS_PERSONAL_ELEMENT_SEARCH_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "store/maps/text_search.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_ref.h"
#include "store/objects/script_object.h"

class CMapIterator;
class CObjectDatabase;
class CPersistentObject;

class CElementSearch : public CScriptObject,
                       public CObjectCollection,
                       public CObjectEnumerator,
                       public CTextSearch {
 public:
  static constexpr int32_t kDefaultSearchNum = 1000;

  CElementSearch();
  ~CElementSearch() override;

  using CObjectCollection::RemoveObject;
  using CScriptObject::RemoveObject;

  // Script object: kind 5 is the collection of the elements found.
  void* GetInterface(int32_t kind) override;
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  // "SearchItems": the item codes searched.
  CScriptObject* GetObject(const char* name) override;

  // Collection: the walk over the page found. Count 0, IsEmpty true.
  int32_t GetCount() override { return 0; }
  bool IsEmpty() override { return true; }
  int32_t Add(CScriptObject* object) override;
  void RemoveAll() override { ResetResults(); }
  CObjectEnumerator* GetEnumerator() override;
  bool HasNext() override;
  CScriptObject* Next() override;

  // Text search: an item code tested against its element.
  bool MatchProperty(CScriptObject* member, const char* name, const CUString& word) override;
  // Elements are not records: numbered items never pass.
  bool MatchField(CScriptObject* member, int32_t number, const CUString& word) override;

  // The search; nothing when it has run, or without text or items.
  void Run();
  // Whether the element of this type holds the word in the item.
  bool MatchText(CScriptObject* element, const char* item, const CUString& word);

  // The elements found (running the search first), loaded.
  std::vector<CScriptObject*> Results();
  int32_t GetSearchNum() const { return search_num_; }
  int32_t GetExamined() const { return examined_; }

 private:
  struct Found {
    CObjectRef ref;
    CObjectDatabase* database = nullptr;
  };

  void ResetResults();
  bool PageFull() const;
  bool LimitReached() const;
  // The folder's index searched ("WhatsNew" or "Elements").
  CScriptObject* FolderIndex(int32_t folder_id);
  // Sets the map's order and opens its walk; null for no map.
  CMapIterator* OpenIndex(CScriptObject* index);
  void SearchFolder(int32_t folder_id);
  // Searches one index: the page start, then the matches. False: stop;
  // true also when the page does not start in it.
  bool SearchIndex(int32_t folder_id, CScriptObject* index);
  bool FindPageStart(int32_t folder_id, CScriptObject* index, int32_t* start);
  bool CollectMatches(int32_t folder_id, CMapIterator* walk, int32_t start);
  void Append(CPersistentObject* element);

  bool reverse_ = false;
  int32_t head_ = -1;
  int32_t head_folder_id_ = 0;
  int32_t folder_id_ = 0;
  bool element_mode_ = false;
  int32_t search_num_ = kDefaultSearchNum;
  bool messages_ = false;
  bool mail_ = false;
  bool memos_ = false;
  bool whats_new_ = true;
  bool sub_folders_ = true;
  int32_t rows_ = 0;

  std::vector<std::unique_ptr<Found>> results_;
  size_t handed_out_ = 0;
  int32_t prev_ = -1;
  int32_t next_ = -1;
  int32_t prev_folder_id_ = 0;
  int32_t next_folder_id_ = 0;
  // (folder id, position) of the matches before the page; at most
  // history_capacity_ of them, the oldest dropped first.
  std::deque<std::pair<int32_t, int32_t>> history_;
  size_t history_capacity_ = 0;
  int32_t examined_ = 0;
  bool run_ = false;
  bool page_start_found_ = false;
  bool head_folder_reached_ = false;
};

// The process's search object.
CElementSearch* GetElementSearch();

#endif  // MODULES_FOLDERS_PERSONAL_ELEMENT_SEARCH_H_
