/*
 * Builds pages of reports for two row sets, one walking a keyed map and one walking a list of ids,
 * with or without a search. Setters store the position and the search; Evaluate then walks forward
 * from the head to fill the page and find Next, and backward to find Prev. A walk decides on an
 * entry through Counts or Matches, and Matches turns to the word search or the SearchExpr object.
 * The date row set finds its last page in a separate walk from the far end. Its walks share the
 * map's cursor and direction, so each seeks afresh and a turned direction must be put back.
 */
#include "modules/projects/report_search.h"

#include <new>
#include <string>

#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_records.h"
#include "store/base/byte_text.h"
#include "store/base/store_errors.h"
#include "store/maps/object_map.h"
#include "store/objects/object_database.h"
#include "store/objects/object_ref.h"
#include "store/objects/persistent_object.h"
#include "store/objects/u_string.h"
#include "store/records/record.h"

namespace {

constexpr int32_t kContains = 1;
constexpr int32_t kDoesNotContain = 2;

// Whether the word occurs in the text, ASCII letters without regard to
// case; an empty text on either side never does.
bool FoundIn(const CValue& value, const CUString& word) {
  CUString local(word);
  // A match at the very start of the text gives 0, so the test is for 0 or above, not for a
  // nonzero result.
  return FindText(value.AsText(), local.ToLocal(), -1, -1) >= 0;
}

// Whether the word occurs in the property of a member of the report's list.
bool FoundInList(CScriptObject* report, const char* list, const char* property,
                 const CUString& word) {
  for (CScriptObject* member : CollectMembers(GetObjectCollection(report->GetObject(list)))) {
    if (FoundIn(member->GetProperty(property), word)) return true;
  }
  return false;
}

// A "contains" or "does not contain" condition over the property of every
// member of a list: "contains" holds when one member holds the text, "does
// not contain" when none does; other operators never hold.
bool MatchListCondition(const std::vector<CScriptObject*>& members, const char* property,
                        const CSearchCondition& condition) {
  // One member can settle the answer early. With members "Ann" and "Bob", "contains Bob" fails on
  // Ann, goes on and returns true at Bob; "does not contain Bob" passes on Ann and returns false
  // at Bob.
  for (CScriptObject* member : members) {
    const bool passed = condition.Evaluate(member->GetProperty(property)) != 0;
    if (condition.op == kContains && passed) return true;
    if (condition.op == kDoesNotContain && !passed) return false;
    if (condition.op != kContains && condition.op != kDoesNotContain) return false;
  }
  // Reached when no member settled it, also for an empty list: "does not contain" then holds and
  // "contains" does not.
  return condition.op == kDoesNotContain;
}

bool HasText(const CSearchCondition& condition) { return !condition.value.IsEmpty(); }

// Turns the map's direction round for the length of one walk, letting the
// empty key start it.
class DirectionFlip {
 public:
  explicit DirectionFlip(CObjectMap* map)
      : map_(map), reverse_(map->IsReverse()), empty_key_starts_(map->EmptyKeyStarts()) {
    // The initializers have saved both settings before this changes them; the destructor puts them
    // back on every way out of the scope, early returns included.
    map_->SetReverse(!reverse_);
    map_->SetEmptyKeyStarts(true);
  }
  ~DirectionFlip() {
    map_->SetReverse(reverse_);
    map_->SetEmptyKeyStarts(empty_key_starts_);
  }
  // A copy would restore the map a second time, perhaps in the middle of another walk.
  DirectionFlip(const DirectionFlip&) = delete;
  DirectionFlip& operator=(const DirectionFlip&) = delete;

 private:
  CObjectMap* map_;
  bool reverse_;
  bool empty_key_starts_;
};

}  // namespace

// --- the word search -------------------------------------------------------------

bool CReportTextSearch::MatchProperty(CScriptObject* report, const char* name,
                                      const CUString& word) {
  if (!report || !name) return false;
  // These three names are answered from the report's lists alone; a property of the same name on
  // the report itself is not looked at.
  if (NameEquals(name, "Company")) return FoundInList(report, "Companies", "Name", word);
  if (NameEquals(name, "Member")) return FoundInList(report, "Members", "Name", word);
  if (NameEquals(name, "Comment")) return FoundInList(report, "Comments", "Contents", word);
  return CTextSearch::MatchProperty(report, name, word);
}

// --- the date row set ----------------------------------------------------------------

CReportDateRowSet::CReportDateRowSet(CObjectMap* map) : CDateRowSet(map) {}

CReportDateRowSet::~CReportDateRowSet() = default;

const CValue& CReportDateRowSet::GetProperty(const char* name) {
  if (NameEquals(name, "Last") || NameEquals(name, "LID")) {
    // Evaluate comes first because a new evaluation clears both values and last_found_; FindLast
    // then fills them from the page just built.
    Evaluate();
    FindLast();
    return NameEquals(name, "Last") ? last_ : lid_;
  }
  return CDateRowSet::GetProperty(name);
}

void CReportDateRowSet::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "SearchText")) words_.SetSearchText(CUString::FromLocal(value.AsText()));
  // The store keeps "HID" to itself; the walks here need it too.
  if (NameEquals(name, "HID")) hid_ = value.AsInt();
  // The base gets every property, including the two noted above, so its own state stays in step
  // with the copies kept here.
  CDateRowSet::SetProperty(name, value);
}

CScriptObject* CReportDateRowSet::GetObject(const char* name) {
  return NameEquals(name, "SearchItems") ? &words_.GetItems() : nullptr;
}

int32_t CReportDateRowSet::SetObject(const char* name, CScriptObject* object) {
  if (!NameEquals(name, "SearchExpr")) return 0;
  // A blank item lets the search run on the conditions alone.
  CValue blank;
  blank.SetText(" ");
  words_.GetItems().Add(blank);
  CDateRowSet::SetObject(name, object);
  // The old conditions go before the null test, so that setting a null object leaves none of them
  // behind.
  conditions_.RemoveAll();
  if (!object) return 1;
  // An "OR" of 0 means that all conditions must hold; another number means that one is enough.
  all_conditions_ = object->GetProperty("OR").AsInt() == 0;
  try {
    for (CScriptObject* member :
         CollectMembers(GetObjectCollection(object->GetObject("Conditions")))) {
      const CValue& op = member->GetProperty("Expr");
      // The type is tested as well as the number: an "Expr" holding the text "1" is skipped, not
      // converted.
      if (op.GetType() != CValue::kInt || op.AsInt() == 0) continue;
      CSearchCondition& condition = conditions_.Append();
      // The operator is taken before "IID" is read, since a property may come back in a shared
      // result value that the next GetProperty call overwrites. The same holds for item, which is
      // used up before "Text" is read.
      condition.op = op.AsInt();
      const CValue& item = member->GetProperty("IID");
      // An integer names a numbered field, anything else a property; MatchCondition tells the two
      // apart by item_id being nonzero.
      if (item.GetType() == CValue::kInt) {
        condition.item_id = item.AsInt();
      } else {
        condition.item_name = CUString::FromLocal(item.AsText());
      }
      condition.value.Assign(member->GetProperty("Text"));
    }
  } catch (const std::bad_alloc&) {
    // A half-copied list would search by fewer conditions than the object has, so it is dropped
    // before the error goes on.
    conditions_.RemoveAll();
    throw kErrorOutOfMemory;
  }
  return 1;
}

int32_t CReportDateRowSet::RemoveObject(const char* name) {
  if (!NameEquals(name, "SearchExpr")) return 0;
  // The conditions are copies, so they have to be dropped along with the object the base refers
  // to.
  conditions_.RemoveAll();
  return CDateRowSet::RemoveObject(name);
}

bool CReportDateRowSet::IsSearching() const {
  return words_.GetSourceText().GetLength() > 0 || GetSearchExpr() != nullptr;
}

// Picks one way to fill the page. A search goes first, whatever "Rows" says; without one, a
// negative "Rows" lists the entries of the head key and other values give an ordinary page. When
// BeginEvaluation declines, the page and the "Last" values stay as they are.
void CReportDateRowSet::Evaluate() {
  if (!BeginEvaluation()) return;
  last_.Clear();
  lid_.Clear();
  last_found_ = false;
  if (IsSearching()) {
    FillSearchPage();
  } else if (GetRows() < 0) {
    FillKeyPage();
  } else {
    FillPage();
  }
}

// Looks for the report in memory before loading it, because that is the one moment when the two
// cases can be told apart. Release depends on the answer: it leaves alone what was in memory
// before the walk.
CScriptObject* CReportDateRowSet::LoadEntry(CObjectRef* entry, bool* loaded_here) {
  CObjectDatabase* database = GetMap()->GetDatabase();
  CPersistentObject* report = entry->FindLoaded(database);
  *loaded_here = report == nullptr;
  if (!report) report = entry->GetObject(database);
  if (!report) *loaded_here = false;
  return report;
}

void CReportDateRowSet::Release(CObjectRef* entry, CScriptObject* report, bool loaded_here) {
  // A report already in memory may be held by the template, and the
  // SearchExpr object must stay.
  if (!loaded_here || !GetMap()->CanDeactivate() || report == GetSearchExpr()) return;
  // GetInterface gives an untyped pointer, so the cast must name the very type that belongs to
  // this interface kind.
  auto* persistent = static_cast<CPersistentObject*>(report->GetInterface(kInterfaceStoredObject));
  // The entry forgets its pointer once Unload has succeeded; otherwise it would go on pointing at
  // an unloaded object. If Unload refuses, the pointer stays.
  if (persistent && persistent->Unload()) entry->SetLoadedObject(nullptr);
}

// A rejected report is released at once, so a long walk does not pile up reports it passes over;
// one that counts stays loaded. Matches tests readability itself, so both branches keep unreadable
// reports out.
bool CReportDateRowSet::Counts(CObjectRef* entry, bool searching) {
  bool loaded_here = false;
  CScriptObject* report = LoadEntry(entry, &loaded_here);
  if (!report) return false;
  const bool counts = searching ? Matches(report) : IsReportReadable(report);
  if (!counts) Release(entry, report, loaded_here);
  return counts;
}

namespace {

void EntryValues(CRowSet* row_set, CObjectRef* entry, CValue* key, CValue* id) {
  row_set->KeyToValue(entry, *key);
  row_set->IdToValue(entry, *id);
}

}  // namespace

// Lists the readable reports whose key equals the head key, with no limit on rows and no Prev or
// Next. An empty head gives an empty page.
void CReportDateRowSet::FillKeyPage() {
  CObjectMap* map = GetMap();
  if (GetHeadKey().IsEmpty() || !map->LoadRoot()) return;
  map->Seek(GetHeadKey(), 0);
  while (map->Next()) {
    CObjectRef* entry = map->GetFirstEntry();
    // Entries of equal key lie together in the map, so the first different key ends the walk.
    if (!entry || map->CompareKey(entry, GetHeadKey()) != 0) break;
    if (Counts(entry, false)) Append(entry);
  }
}

void CReportDateRowSet::FillPage() {
  CObjectMap* map = GetMap();
  const int32_t rows = GetRows();
  if (rows == 0 || !map->LoadRoot()) return;
  const int32_t hid = hid_;
  CValue key;
  CValue id;
  map->Seek(GetHeadKey(), hid);
  for (int32_t taken = 0; map->Next();) {
    CObjectRef* entry = map->GetFirstEntry();
    if (!entry) break;
    if (!Counts(entry, false)) continue;
    // Next is set when one more readable report turns up after a full page. With "Rows" 2 and
    // reports A, B, C, D from the head, B unreadable, the page is A and C and Next is D. If D did
    // not exist, Next would stay unset.
    if (taken == rows) {
      EntryValues(this, entry, &key, &id);
      SetNext(key, id);
      break;
    }
    Append(entry);
    ++taken;
  }
  // Back from the head: the cursor stands on the head's own entry first;
  // each readable report before it becomes Prev, up to Rows of them.
  const bool positioned = map->Seek(GetHeadKey(), hid);
  bool at_head = true;
  int32_t back = 0;
  while (map->HasCurrent()) {
    // Nothing else in the loop moves the cursor, so it relies on GetLastEntry to step back; the
    // two continue statements need no step of their own.
    CObjectRef* entry = map->GetLastEntry();
    if (!entry) break;
    if (at_head) {
      at_head = false;
      continue;
    }
    if (!Counts(entry, false)) continue;
    EntryValues(this, entry, &key, &id);
    // Later calls replace earlier ones. With "Rows" 2, head D and readable A, B, C before it, Prev
    // is first C, then B, where the walk stops: the page B, C leads up to D.
    SetPrevious(key, id);
    if (++back >= rows) break;
  }
  if (positioned || !GetPage().empty()) return;
  // The head lies beyond the last entry: Prev starts the last full page.
  DirectionFlip flip(map);
  // The turned walk starts at the map's far end. With readable A to E and "Rows" 2 it meets E,
  // then D, and leaves Prev at D.
  if (!map->Seek(CValue::Null, 0)) return;
  for (int32_t taken = 0; taken < rows && map->Next();) {
    CObjectRef* entry = map->GetFirstEntry();
    if (!entry) break;
    if (!Counts(entry, false)) continue;
    EntryValues(this, entry, &key, &id);
    SetPrevious(key, id);
    ++taken;
  }
}

void CReportDateRowSet::FillSearchPage() {
  CObjectMap* map = GetMap();
  const int32_t rows = GetRows();
  // With a search, a negative "Rows" gives an empty page and not the exact-key page.
  if (rows < 0 || !words_.GetItems().HasItems()) return;
  words_.ParseWords();
  if (!map->LoadRoot()) return;
  const int32_t hid = hid_;
  const int32_t search_num = GetSearchNum();
  int32_t pos = GetPos();
  CValue key;
  CValue id;
  map->Seek(GetHeadKey(), hid);
  for (int32_t matches = 0; map->Next();) {
    // The limit is on reports examined, not on matches, and the count goes on from the stored
    // position. With a "SearchNum" of 100 and a position of 95, at most five more reports are
    // examined; a "SearchNum" of 0 sets no limit.
    if (search_num != 0 && pos >= search_num) break;
    CObjectRef* entry = map->GetFirstEntry();
    if (!entry) break;
    bool loaded_here = false;
    CScriptObject* report = LoadEntry(entry, &loaded_here);
    if (!report) continue;
    // Counted once the report is loaded and before it is matched, so a miss uses up the limit too,
    // while an entry without a report does not.
    ++pos;
    if (!Matches(report)) {
      Release(entry, report, loaded_here);
      continue;
    }
    // With "Rows" 0 this never holds: all matches go on one page and there is no Next.
    if (rows > 0 && matches >= rows) {
      EntryValues(this, entry, &key, &id);
      SetNext(key, id);
      break;
    }
    ++matches;
    Append(entry);
  }
  SetPos(pos);
  // Back from the head over matching reports only, for Prev.
  map->Seek(GetHeadKey(), hid);
  for (int32_t matches = 0; map->HasCurrent();) {
    CObjectRef* entry = map->GetLastEntry();
    if (!entry) break;
    if (!Counts(entry, true)) continue;
    // The head is the first match of this walk, so Prev starts with the second. With "Rows" 2,
    // head D and matches A, B, C before it, D is 1, C is 2 and B is 3, which leaves Prev at B and
    // ends the walk.
    if (++matches >= 2) {
      EntryValues(this, entry, &key, &id);
      SetPrevious(key, id);
    }
    if (matches > rows) break;
  }
}

void CReportDateRowSet::FindLast() {
  if (last_found_) return;
  // Set before the tests below, so that a search for the last page that finds nothing is not
  // repeated until the next evaluation.
  last_found_ = true;
  CObjectMap* map = GetMap();
  const int32_t rows = GetRows();
  if (rows <= 0 || GetPage().empty() || CDateRowSet::GetProperty("NID").IsEmpty()) return;
  const bool searching = IsSearching();
  DirectionFlip flip(map);
  if (!map->Seek(CValue::Null, 0)) return;
  int32_t pos = GetPos();
  for (int32_t counted = 0; map->Next();) {
    CObjectRef* entry = map->GetFirstEntry();
    if (!entry) break;
    if (searching) ++pos;
    if (!Counts(entry, searching)) continue;
    // Counting from the far end, the entry that completes "Rows" is where the last page starts:
    // with A to E and "Rows" 2 that is D.
    if (++counted == rows) {
      EntryValues(this, entry, &last_, &lid_);
      break;
    }
  }
  if (searching) SetPos(pos);
}

bool CReportDateRowSet::Matches(CScriptObject* report) {
  if (!IsReportReadable(report)) return false;
  // A SearchExpr object takes the place of the words; the two are not combined.
  if (!GetSearchExpr()) return words_.CTextSearch::Matches(report);
  for (const auto& condition : conditions_.conditions()) {
    // One test serves both modes by stopping at the first result that settles the matter. When all
    // must hold, that is the first false, and false is returned; with "OR" it is the first true,
    // and true is returned.
    if (MatchCondition(report, *condition) != all_conditions_) return !all_conditions_;
  }
  return all_conditions_;
}

bool CReportDateRowSet::MatchCondition(CScriptObject* report,
                                       const CSearchCondition& condition) {
  if (condition.item_id != 0) {
    CRecord* record = AsRecord(report);
    // A report without numbered fields fails the condition whatever its operator, "does not
    // contain" included.
    if (!record || record->GetFieldCount() == 0) return false;
    return condition.Evaluate(record->GetField(condition.item_id)) != 0;
  }
  CUString name_text(condition.item_name);
  const char* name = name_text.ToLocal();
  if (NameEquals(name, "Company") || NameEquals(name, "Member")) {
    // An empty text fails for companies and members, even with "does not contain". A missing list
    // fails too, while an empty one goes on to MatchListCondition.
    if (!HasText(condition)) return false;
    const bool company = NameEquals(name, "Company");
    CObjectCollection* list =
        GetObjectCollection(report->GetObject(company ? "Companies" : "Members"));
    if (!list) return false;
    return MatchListCondition(CollectMembers(list), "Name", condition);
  }
  if (NameEquals(name, "Comment")) {
    const std::vector<CScriptObject*> comments =
        CollectMembers(GetObjectCollection(report->GetObject("Comments")));
    if (comments.empty()) {
      // With an empty text the condition asks whether there are comments at all: "contains"
      // nothing holds for a report without comments, "does not contain" nothing for a report that
      // has some. With a text, a report without comments satisfies "does not contain".
      return HasText(condition) ? condition.op == kDoesNotContain : condition.op == kContains;
    }
    if (!HasText(condition)) return condition.op == kDoesNotContain;
    return MatchListCondition(comments, "Contents", condition);
  }
  // A copy: the property may be the shared result value.
  const CValue value(report->GetProperty(name));
  return condition.Evaluate(value) != 0;
}

CReportDateRelation::CReportDateRelation(CObjectDatabase* database)
    : CDateRelation(database), row_set_(this) {}

CReportDateRelation::~CReportDateRelation() = default;

// --- the relation row set ------------------------------------------------------------

CReportRelationRowSet::CReportRelationRowSet(CReportRelationList* list) : list_(list) {}

CReportRelationRowSet::~CReportRelationRowSet() = default;

void* CReportRelationRowSet::GetInterface(int32_t kind) {
  // The class has several bases, so the pointer must be cast to the collection base before it
  // becomes untyped; a plain this could give another address.
  return kind == kInterfaceObjectCollection ? static_cast<CObjectCollection*>(this) : nullptr;
}

const CValue& CReportRelationRowSet::GetProperty(const char* name) {
  if (NameEquals(name, "Prev")) {
    Evaluate();
    return prev_;
  }
  if (NameEquals(name, "Next")) {
    Evaluate();
    return next_;
  }
  return CValue::Null;
}

// Setting "Rows" or "Head" discards the page; the search settings do not. A search must therefore
// be set before the page is first evaluated, or be followed by a new "Rows" or "Head".
void CReportRelationRowSet::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Rows")) {
    rows_ = value.AsInt();
    DropPage();
  } else if (NameEquals(name, "Head")) {
    head_.Assign(value);
    DropPage();
  } else if (NameEquals(name, "SearchText")) {
    words_.SetSearchText(CUString::FromLocal(value.AsText()));
  } else if (NameEquals(name, "SearchNum")) {
    // Kept for the pages; the walk is not limited by it.
    search_num_ = value.AsInt();
  } else if (NameEquals(name, "SearchAND")) {
    search_and_ = value.AsInt() != 0;
  }
}

CScriptObject* CReportRelationRowSet::GetObject(const char* name) {
  return NameEquals(name, "SearchItems") ? &words_.GetItems() : nullptr;
}

int32_t CReportRelationRowSet::SetObject(const char* name, CScriptObject* object) {
  if (!NameEquals(name, "SearchExpr")) return 0;
  // Nothing is copied and no blank item is added, unlike in the date row set: the object is read
  // during matching, and the searched items decide which of its values are compared.
  search_expr_ = object;
  return 1;
}

int32_t CReportRelationRowSet::RemoveObject(const char* name) {
  if (!NameEquals(name, "SearchExpr")) return 0;
  search_expr_ = nullptr;
  return 1;
}

void CReportRelationRowSet::DropPage() {
  page_.clear();
  prev_.Clear();
  next_.Clear();
  evaluated_ = false;
  position_ = 0;
}

bool CReportRelationRowSet::IsSearching() const {
  return words_.GetSourceText().GetLength() > 0 || search_expr_ != nullptr;
}

CScriptObject* CReportRelationRowSet::LoadMember(int32_t id) {
  return id != 0 ? list_->GetDatabase()->LoadObject(id) : nullptr;
}

bool CReportRelationRowSet::Counts(int32_t index, bool searching) {
  // Without a search no report is loaded, so paging works on ids alone.
  if (!searching) return true;
  CScriptObject* report = LoadMember(list_->GetIdAt(index));
  return report && Matches(report);
}

void CReportRelationRowSet::Evaluate() {
  if (evaluated_) return;
  // Set before the early returns, so an empty result also stands until DropPage.
  evaluated_ = true;
  const bool searching = IsSearching();
  if (rows_ <= 0) return;
  if (searching) {
    if (!words_.GetItems().HasItems()) return;
    words_.ParseWords();
  }
  const int32_t count = list_->GetCount();
  int32_t start = 0;
  if (head_.AsInt() == -1) {
    // The last page: Rows counted members back from the end, in list order.
    std::vector<int32_t> tail;
    int32_t index = count - 1;
    for (; index >= 0 && static_cast<int32_t>(tail.size()) < rows_; --index) {
      // The walk runs backward, so inserting at the front keeps list order. With ids 10 to 50 in
      // tens and "Rows" 2, tail becomes 40, 50; the next loop goes on at 30 and leaves Prev at 20.
      if (Counts(index, searching)) tail.insert(tail.begin(), list_->GetIdAt(index));
    }
    for (int32_t back = 0; index >= 0 && back < rows_; --index) {
      if (!Counts(index, searching)) continue;
      prev_.SetInt(list_->GetIdAt(index));
      ++back;
    }
    // A list shorter than "Rows" without a search is filled from its start by the loops below; a
    // search keeps its short tail as the page.
    if (!searching && static_cast<int32_t>(tail.size()) < rows_) {
      start = 0;
    } else {
      page_ = std::move(tail);
      return;
    }
  } else if (!head_.IsEmpty()) {
    const int32_t head = head_.AsInt();
    // An id that is not in the list leaves start at 0, which gives the first page.
    for (int32_t index = 0; index < count; ++index) {
      if (list_->GetIdAt(index) == head) {
        start = index;
        break;
      }
    }
  }
  for (int32_t index = start - 1, back = 0; index >= 0 && back < rows_; --index) {
    if (!Counts(index, searching)) continue;
    // The farthest member reached stays as Prev. With ids 10 to 50 in tens, "Rows" 2 and "Head"
    // 40, it is 30, then 20; with "Head" 20 the list ends first and it is 10.
    prev_.SetInt(list_->GetIdAt(index));
    ++back;
  }
  for (int32_t index = start; index < count; ++index) {
    if (!Counts(index, searching)) continue;
    // Tested before adding, so the first counted member after a full page becomes Next and does
    // not go on the page.
    if (static_cast<int32_t>(page_.size()) == rows_) {
      next_.SetInt(list_->GetIdAt(index));
      break;
    }
    page_.push_back(list_->GetIdAt(index));
  }
}

bool CReportRelationRowSet::Matches(CScriptObject* report) {
  if (!IsReportReadable(report)) return false;
  if (!search_expr_) return words_.CTextSearch::Matches(report);
  const std::vector<std::string>& names = words_.GetItems().GetPropertyNames();
  const std::vector<int32_t>& numbers = words_.GetItems().GetFieldNumbers();
  if (search_and_) {
    // A numbered field can be compared only when both sides are records, so this fails before any
    // property is read.
    if (!numbers.empty() && (!AsRecord(report) || !AsRecord(search_expr_))) return false;
    for (const std::string& name : names) {
      if (!MatchExprProperty(report, name.c_str())) return false;
    }
    for (int32_t number : numbers) {
      if (!MatchExprField(report, number)) return false;
    }
    return true;
  }
  for (const std::string& name : names) {
    if (MatchExprProperty(report, name.c_str())) return true;
  }
  for (int32_t number : numbers) {
    if (MatchExprField(report, number)) return true;
  }
  return false;
}

bool CReportRelationRowSet::MatchExprProperty(CScriptObject* report, const char* name) {
  if (!report || !search_expr_ || !name || !*name) return false;
  // Both values are copied because each may be the shared result value; with references, the
  // second read could overwrite the first and the text would be compared with itself.
  const CValue value(report->GetProperty(name));
  const CValue pattern(search_expr_->GetProperty(name));
  // An empty value on either side is no match, so under "SearchAND" a searched property left empty
  // in the object rejects the report.
  if (value.IsEmpty() || pattern.IsEmpty()) return false;
  return FindText(value.AsText(), pattern.AsText(), -1, -1) >= 0;
}

bool CReportRelationRowSet::MatchExprField(CScriptObject* report, int32_t number) {
  CRecord* record = AsRecord(report);
  CRecord* pattern = AsRecord(search_expr_);
  // Field number 0 stands for no field and never matches.
  if (number == 0 || !record || !pattern) return false;
  const CValue value(record->GetField(number));
  const CValue wanted(pattern->GetField(number));
  if (value.IsEmpty() || wanted.IsEmpty()) return false;
  return FindText(value.AsText(), wanted.AsText(), -1, -1) >= 0;
}

int32_t CReportRelationRowSet::GetCount() { return static_cast<int32_t>(page_.size()); }

bool CReportRelationRowSet::IsEmpty() { return page_.empty(); }

bool CReportRelationRowSet::Contains(int32_t id) {
  Evaluate();
  for (int32_t member : page_) {
    if (member == id) return true;
  }
  return false;
}

CScriptObject* CReportRelationRowSet::Get(int32_t id) {
  // An id that is in the list but not on this page gives null.
  return Contains(id) ? LoadMember(id) : nullptr;
}

CScriptObject* CReportRelationRowSet::GetHead() {
  Evaluate();
  return page_.empty() ? nullptr : LoadMember(page_.front());
}

CScriptObject* CReportRelationRowSet::GetTail() {
  Evaluate();
  return page_.empty() ? nullptr : LoadMember(page_.back());
}

// The row set is its own enumerator with a single position, so a second call restarts a walk
// already under way.
CObjectEnumerator* CReportRelationRowSet::GetEnumerator() {
  Evaluate();
  position_ = 0;
  return this;
}

// Moves past ids whose report cannot be loaded. Next does not, so calling this before each Next
// keeps null reports out of the walk.
bool CReportRelationRowSet::HasNext() {
  while (position_ < page_.size() && !LoadMember(page_[position_])) ++position_;
  return position_ < page_.size();
}

CScriptObject* CReportRelationRowSet::Next() {
  if (position_ >= page_.size()) throw kErrorMissingNode;
  return LoadMember(page_[position_++]);
}

CReportRelationList::CReportRelationList(CObjectDatabase* database)
    : CRelation(database), row_set_(this) {}

CReportRelationList::~CReportRelationList() = default;

CScriptObject* CReportRelationList::GetObject(const char* name) {
  if (NameEquals(name, "RowSet")) return &row_set_;
  return CRelation::GetObject(name);
}
