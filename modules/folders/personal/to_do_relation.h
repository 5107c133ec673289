// CToDoRelation ("ToDoRelation"): the open items of a to-do list, a
// "Relation" whose walk is a listing shaped by settings a page makes for
// one request (none of them stored):
//   "Sort"       "name" (default), "limit", "priority", "enddate",
//                "endname", "endpriority", compared without regard to case;
//                any other text keeps the order
//   "SearchText" the text search, over the properties named in the
//                "SearchItems" list (GetObject)
//   "Finish"     with "Condition": finished items only (not 0) or open ones
//   "Condition"  not 0: filter by "Finish" and skip the first "Position"
//   "Position"   items of the sorted listing
//   "Rows"       kept (20); a walk from the head sorts that many rows past
//                "Position" first, and the rest only when it goes on
// "Reverse" goes to the list. GetProperty "GetCount" builds the listing and
// answers its length; every other name answers null.
//
// The listing: the members that load and have a "Name", filtered, searched,
// sorted, cut (a listing without a search reads the keys of to_do_keys.h
// where they exist rather than loading every member); GetEnumerator builds it and walks it from its head, or from
// its tail with "Reverse". It keeps member ids, so a member that no longer
// loads when the walk reaches it is passed over.
//
// Category order, the first key of "name" and "endname": an item without a
// category after one with; two categories of the user's list by their place
// there; a category not in the list before one that is; two that are not
// bytewise. Dates that are not valid sort last; ties keep their list order.
#ifndef MODULES_FOLDERS_PERSONAL_TO_DO_RELATION_H_
#define MODULES_FOLDERS_PERSONAL_TO_DO_RELATION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/time/date.h"

#include "store/maps/text_search.h"
#include "store/records/relation.h"

class CToDoKeys;

class CToDoRelation : public CRelation {
 public:
  enum SortOrder : int32_t {
    kSortName = 0,
    kSortLimit = 1,
    kSortPriority = 2,
    kSortEndDate = 3,
    kSortEndName = 4,
    kSortEndPriority = 5,
  };
  static constexpr int32_t kDefaultRows = 20;

  using CRelation::CRelation;

  const char* GetClassName() override { return "ToDoRelation"; }
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  void SetPropertyInt(const char* name, int32_t value) override;
  CScriptObject* GetObject(const char* name) override;

  // Builds the listing and starts its walk.
  CObjectEnumerator* GetEnumerator() override;
  bool HasNext() override;
  CScriptObject* Next() override;

  // Builds the listing anew; answers its ids in order.
  const std::vector<int32_t>& BuildListing();

  // What the sort reads of one listed item, read once per listing.
  struct Listed {
    int32_t id = 0;
    std::string name;
    std::string category;
    int32_t category_index = -1;
    int32_t priority = 0;
    bool has_limit = false;
    CDate limit;
    bool has_end = false;
    CDate end;
  };

  // The keys of the to-do object's open items when this is its "Current"
  // and they were made; else null.
  CToDoKeys* StoredKeys();

  int32_t GetSortOrder() const { return sort_; }
  int32_t GetRows() const { return rows_; }

 private:
  // The integer settings; false for a name that is none of them.
  bool SetSetting(const char* name, int32_t value);
  // Reads the members the listing keeps, in list order, unsorted.
  void Collect();
  // Sorts the listing's places up to `end` (of the kept members) and
  // lists the ids of those past the skipped ones.
  void SortTo(size_t end);

  int32_t sort_ = kSortName;
  CTextSearch search_;
  int32_t finish_ = 0;
  int32_t condition_ = 0;
  int32_t skip_ = 0;
  int32_t rows_ = kDefaultRows;
  std::vector<Listed> listed_;
  std::vector<int32_t> order_;  // places in listed_, sorted up to sorted_
  size_t sorted_ = 0;
  size_t first_ = 0;  // the places skipped ("Position")
  std::vector<int32_t> listing_;
  int32_t walk_ = -1;
};

#endif  // MODULES_FOLDERS_PERSONAL_TO_DO_RELATION_H_
