/*
 * Computes one page of an ordered map's entries from a page size and a head position, together
 * with the keys and ids at which the neighbouring pages start. Property writes record settings,
 * some of which drop the page; a read that needs results goes through Evaluate, which takes either
 * the plain or the searching path and leaves copied keys and member ids in page_. Each path walks
 * the map forward to fill the page and then seeks the head again to walk backward for Prev. The
 * enumerator later turns the kept ids into members through the database, using one position stored
 * in the row set.
 */
#include "store/maps/row_set.h"

#include <string>
#include <utility>

#include "store/base/store_errors.h"
#include "store/base/url_decode.h"
#include "store/maps/object_map.h"
#include "store/maps/text_search.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/records/record.h"

namespace {

// Turns the map's direction round (and, for the count of the last page,
// lets the empty key start) for the length of one walk.
class DirectionFlip {
 public:
  // Both settings are read in the initialisers, before the body changes them, so the destructor
  // can put the old state back even when a walk returns early or throws. Passing false leaves the
  // empty-key setting as the map had it.
  DirectionFlip(CObjectMap* map, bool empty_key_starts)
      : map_(map), reverse_(map->IsReverse()), empty_key_starts_(map->EmptyKeyStarts()) {
    map_->SetReverse(!reverse_);
    if (empty_key_starts) map_->SetEmptyKeyStarts(true);
  }
  ~DirectionFlip() {
    map_->SetReverse(reverse_);
    map_->SetEmptyKeyStarts(empty_key_starts_);
  }
  // A copy would restore the map a second time, possibly in the middle of a later flip.
  DirectionFlip(const DirectionFlip&) = delete;
  DirectionFlip& operator=(const DirectionFlip&) = delete;

 private:
  CObjectMap* map_;
  bool reverse_;
  bool empty_key_starts_;
};

// Tests the type and not the content, so a navigation value holding the number 0 still counts as
// set.
bool IsSet(const CValue& value) { return value.GetType() != CValue::kNull; }

// A member's value and a pattern: a wide-text pattern is looked for in the
// value, any other must equal it.
bool MatchesPattern(const CValue& value, const CValue& pattern) {
  // The pattern's type decides, not the value's: the wide text "ato" matches "Sato", while a
  // number has to compare equal as a whole.
  if (pattern.GetType() == CValue::kUString) {
    return ContainsNoCase(value.AsUString(), pattern.AsUString());
  }
  return value.Compare(pattern) == 0;
}

}  // namespace

CRowSet::CRowSet(CObjectMap* map) : map_(map), search_(this) {}

CRowSet::~CRowSet() = default;

// --- script object ---------------------------------------------------------------

void* CRowSet::GetInterface(int32_t kind) {
  return kind == kInterfaceObjectCollection ? static_cast<CObjectCollection*>(this) : nullptr;
}

const CValue& CRowSet::GetProperty(const char* name) {
  struct Evaluated {
    const char* name;
    CValue CRowSet::*value;
  };
  static constexpr Evaluated kEvaluated[] = {{"Prev", &CRowSet::prev_},
                                             {"Next", &CRowSet::next_},
                                             {"PID", &CRowSet::pid_},
                                             {"NID", &CRowSet::nid_}};
  // The table gives the member to answer with, but it is read after Evaluate has filled it. The
  // caller gets a reference into the row set, so it must copy the value before a setting drops the
  // page and clears it.
  for (const Evaluated& property : kEvaluated) {
    if (!NameEquals(name, property.name)) continue;
    Evaluate();
    return this->*property.value;
  }
  if (NameEquals(name, "Last") || NameEquals(name, "LID")) {
    Evaluate();
    // Last costs another walk from the far end, so it waits until it is asked for. A set lid_
    // marks it as done; when ComputeLast finds nothing, the next read tries again.
    if (!IsSet(lid_)) ComputeLast();
    return NameEquals(name, "Last") ? last_ : lid_;
  }
  if (NameEquals(name, "Pos")) {
    Evaluate();
    // The answer lives in the shared result value, which a later property read may overwrite.
    CValue::Result.SetInt(pos_);
    return CValue::Result;
  }
  return CValue::Null;
}

void CRowSet::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Rows")) {
    rows_ = value.AsInt();
    DropPage();
  } else if (NameEquals(name, "Head")) {
    if (value.GetType() == CValue::kUString) {
      // Keys come back from links of an earlier page, URL-encoded.
      std::string text = value.AsText();
      // The decoder gets a bare char pointer and cannot shorten the string object, so the result
      // is read through c_str() up to its terminator: "a%20b" becomes "a b" while text keeps its
      // old size.
      UrlDecodeInPlace(text.data());
      head_.SetText(text.c_str());
    } else {
      head_.Assign(value);
    }
    // HID keeps its earlier value when Head changes, so a caller moving to another page sets both.
    DropPage();
  } else if (NameEquals(name, "HID")) {
    hid_.Assign(value);
    DropPage();
  } else if (NameEquals(name, "SearchText")) {
    search_.SetSearchText(CUString::FromLocal(value.AsText()));
  } else if (NameEquals(name, "SearchNum")) {
    search_num_ = value.AsInt();
  } else if (NameEquals(name, "Pos")) {
    pos_ = value.AsInt();
  } else if (NameEquals(name, "SearchAND")) {
    search_and_ = value.AsInt() != 0;
  }
}

CScriptObject* CRowSet::GetObject(const char* name) {
  return NameEquals(name, "SearchItems") ? &search_.GetItems() : nullptr;
}

int32_t CRowSet::SetObject(const char* name, CScriptObject* object) {
  if (!NameEquals(name, "SearchExpr")) return 0;
  // A non-null object is enough to send Evaluate down the search path, even without a search text.
  search_expr_ = object;
  return 1;
}

int32_t CRowSet::RemoveObject(const char* name) {
  if (!NameEquals(name, "SearchExpr")) return 0;
  search_expr_ = nullptr;
  return 1;
}

// --- evaluation --------------------------------------------------------------------

void CRowSet::Open(const CValue& key) {
  head_.Assign(key);
  // Minus one selects the exact-key branch of EvaluatePage, which seeks with id 0 and so ignores a
  // HID left from earlier paging.
  rows_ = -1;
  DropPage();
}

void CRowSet::DropPage() {
  page_.clear();
  evaluated_ = false;
  // An enumeration begun on the old page must not go on at its index in a new one.
  position_ = 0;
  ClearNavigation();
}

void CRowSet::ClearNavigation() {
  for (CValue* value : {&prev_, &next_, &last_, &pid_, &nid_, &lid_}) value->Clear();
}

bool CRowSet::Searching() const {
  return search_.GetSourceText().GetLength() > 0 || search_expr_ != nullptr;
}

void CRowSet::Evaluate() {
  if (evaluated_) return;
  // Set before the walk, so a read made during evaluation does not start a second one. An empty
  // result also counts as evaluated until the page is dropped.
  evaluated_ = true;
  if (Searching()) {
    EvaluateSearch();
  } else {
    EvaluatePage();
  }
}

void CRowSet::IdToValue(CObjectRef* entry, CValue& value) { value.SetInt(entry->GetObjectId()); }

void CRowSet::SetFrom(CObjectRef* entry, CValue& key, CValue& id) {
  KeyToValue(entry, key);
  IdToValue(entry, id);
}

void CRowSet::Append(CObjectRef* entry) {
  PageEntry& added = page_.emplace_back();
  KeyToValue(entry, added.key);
  // Taken straight from the entry and not through the virtual IdToValue: an override changes PID,
  // NID and LID, but the page still holds the ids that members are loaded by.
  added.member_id = entry->GetObjectId();
}

bool CRowSet::BeginEvaluation() {
  if (evaluated_) return false;
  evaluated_ = true;
  return true;
}

void CRowSet::Prepend(CObjectRef* entry) {
  PageEntry added;
  KeyToValue(entry, added.key);
  added.member_id = entry->GetObjectId();
  // Entries met on a backward walk end up in map order this way, at the price of shifting those
  // already there.
  page_.insert(page_.begin(), std::move(added));
}

void CRowSet::SetPrevious(const CValue& key, const CValue& id) {
  prev_.Assign(key);
  pid_.Assign(id);
}

void CRowSet::SetNext(const CValue& key, const CValue& id) {
  next_.Assign(key);
  nid_.Assign(id);
}

void CRowSet::EvaluatePage() {
  // No page size or no root gives an empty page, not an error. page_ needs no clearing here,
  // because DropPage emptied it before evaluation could run again.
  if (rows_ == 0 || !map_->LoadRoot()) return;
  ClearNavigation();
  if (rows_ < 0) {
    // Every entry with exactly the head key.
    if (head_.IsEmpty()) return;
    map_->Seek(head_, 0);
    while (map_->Next()) {
      CObjectRef* entry = map_->GetFirstEntry();
      // Equal keys lie together in an ordered map, so the first different key ends the run: with
      // a, b, b, c and head b, two entries are taken and c stops the walk. A head that is absent
      // stops at once.
      if (!entry || map_->CompareKey(entry, head_) != 0) break;
      Append(entry);
    }
    return;
  }
  const int32_t hid = hid_.AsInt();
  map_->Seek(head_, hid);
  for (int32_t taken = 0; map_->Next(); ++taken) {
    CObjectRef* entry = map_->GetFirstEntry();
    if (!entry) break;
    // One entry past the page is read to learn where the next begins. With 25 entries and Rows 10,
    // entries 1 to 10 are appended and the eleventh, met at taken 10, becomes Next; with exactly
    // 10 entries Next stays unset.
    if (taken == rows_) {
      SetFrom(entry, next_, nid_);
      break;
    }
    Append(entry);
  }
  // Back from the head: Prev is the entry Rows places before it, or the
  // map's first entry when fewer lie before it.
  const bool positioned = map_->Seek(head_, hid);
  int32_t back = 0;
  while (map_->HasCurrent()) {
    CObjectRef* entry = map_->GetLastEntry();
    if (!entry) break;
    // The first entry met is the head itself and is skipped; each later one overwrites Prev. From
    // k11 with Rows 10, k10 down to k01 are stored in turn and back reaches 11, which ends the
    // walk with Prev at k01.
    if (back++ > 0) SetFrom(entry, prev_, pid_);
    if (back > rows_) break;
  }
  if (back > 0 || positioned || !page_.empty()) return;
  // The head lies beyond the last entry: Prev names the start of the last
  // full page, counted back from the end.
  DirectionFlip flip(map_, false);
  map_->Seek(head_, hid);
  // With the direction turned round, the walk enters the map from its end. For keys 1 to 25, head
  // 26 and Rows 10 it meets 25 down to 16 and leaves Prev at 16; a shorter map leaves it at the
  // first entry.
  for (int32_t taken = 0; taken < rows_ && map_->Next(); ++taken) {
    CObjectRef* entry = map_->GetFirstEntry();
    if (!entry) break;
    SetFrom(entry, prev_, pid_);
  }
}

CScriptObject* CRowSet::LoadForSearch(CObjectRef* entry, bool* loaded_here) {
  *loaded_here = false;
  // A member already in memory may be in use elsewhere, so it is reported as not loaded here and
  // the search will not unload it.
  if (CScriptObject* member = map_->GetEntryObject(entry)) return member;
  CPersistentObject* member = entry->GetObject(map_->GetDatabase());
  *loaded_here = member != nullptr;
  return member;
}

void CRowSet::Deactivate(CObjectRef* entry, CScriptObject* member) {
  // The pattern object may itself be a member; it must stay.
  if (!map_->CanDeactivate() || member == search_expr_) return;
  auto* persistent = static_cast<CPersistentObject*>(member->GetInterface(kInterfaceStoredObject));
  // The entry forgets its pointer only once the unload has succeeded; otherwise it would lose
  // track of a member still in memory.
  if (persistent && persistent->Unload()) entry->SetLoadedObject(nullptr);
}

void CRowSet::EvaluateSearch() {
  // A search has no exact-key mode, so negative Rows finds nothing. Rows 0 sets no page limit
  // here, unlike plain paging.
  if (rows_ < 0 || !search_.GetItems().HasItems()) return;
  search_.ParseWords();
  if (!map_->LoadRoot()) return;
  ClearNavigation();
  const int32_t hid = hid_.AsInt();
  map_->Seek(head_, hid);
  int32_t matches = 0;
  while (map_->Next()) {
    // SearchNum limits the members examined, not the matches, and the count goes on from whatever
    // Pos holds. With Pos 0 and SearchNum 100 the walk ends after 100 loaded members, however few
    // matched.
    if (search_num_ != 0 && pos_ >= search_num_) break;
    CObjectRef* entry = map_->GetFirstEntry();
    if (!entry) break;
    bool loaded_here = false;
    CScriptObject* member = LoadForSearch(entry, &loaded_here);
    if (!member) continue;
    ++pos_;
    if (search_.Matches(member)) {
      // The page is full and this is one match more, so it starts the next page. With Rows 10 that
      // is the eleventh match, however many others lie between.
      if (rows_ > 0 && matches >= rows_) {
        SetFrom(entry, next_, nid_);
        break;
      }
      ++matches;
      Append(entry);
    } else if (loaded_here) {
      Deactivate(entry, member);
    }
  }
  // Back from the head, counting matches only, for Prev.
  map_->Seek(head_, hid);
  matches = 0;
  while (map_->HasCurrent()) {
    CObjectRef* entry = map_->GetLastEntry();
    if (!entry) break;
    bool loaded_here = false;
    CScriptObject* member = LoadForSearch(entry, &loaded_here);
    if (!member) continue;
    if (search_.Matches(member)) {
      // When the head matches, it is the first match counted, so Prev is taken from the second on
      // and overwritten until Rows + 1 matches are seen. Pos and SearchNum play no part in this
      // walk.
      if (++matches >= 2) SetFrom(entry, prev_, pid_);
      if (matches > rows_) break;
    } else if (loaded_here) {
      Deactivate(entry, member);
    }
  }
}

void CRowSet::ComputeLast() {
  // Only when a next page exists; counted over every entry of the map.
  if (page_.empty() || rows_ <= 0 || !IsSet(nid_)) return;
  DirectionFlip flip(map_, true);
  if (!map_->Seek(CValue::Null, 0)) return;
  for (int32_t counted = 1; map_->Next(); ++counted) {
    CObjectRef* entry = map_->GetFirstEntry();
    if (!entry) break;
    // Counting starts at 1 from the far end: with 25 entries and Rows 10 the tenth entry met is
    // number 16, where the last ten begin.
    if (counted == rows_) {
      SetFrom(entry, last_, lid_);
      break;
    }
  }
}

// --- matching against the SearchExpr object -----------------------------------------

bool CRowSet::MatchExprProperty(CScriptObject* member, const char* name) {
  if (!member || !search_expr_ || !name || !*name) return false;
  // A copy: both sides may answer with the one shared result value.
  const CValue value(member->GetProperty(name));
  // A member without a value never matches, not even against an empty pattern.
  if (value.IsEmpty()) return false;
  return MatchesPattern(value, search_expr_->GetProperty(name));
}

bool CRowSet::MatchExprField(CScriptObject* member, int32_t number) {
  CRecord* record = AsRecord(member);
  CRecord* pattern = AsRecord(search_expr_);
  if (number == 0 || !record || !pattern) return false;
  const CValue& value = record->GetField(number);
  if (value.IsEmpty()) return false;
  return MatchesPattern(value, pattern->GetField(number));
}

// --- the page as a collection -------------------------------------------------------

const CRowSet::PageEntry* CRowSet::FindInPage(int32_t id) const {
  for (const PageEntry& entry : page_) {
    if (entry.member_id == id) return &entry;
  }
  return nullptr;
}

CScriptObject* CRowSet::EntryObject(const PageEntry& entry) {
  return map_->GetDatabase()->GetLoadedObject(entry.member_id);
}

CScriptObject* CRowSet::LoadMember(const PageEntry& entry) {
  return map_->GetDatabase()->LoadObject(entry.member_id);
}

bool CRowSet::Contains(int32_t id) {
  // Answers from the kept ids without loading, so a member removed since evaluation is still
  // contained although Get gives nullptr for it.
  Evaluate();
  return FindInPage(id) != nullptr;
}

bool CRowSet::ContainsObject(CScriptObject* object) {
  auto* persistent =
      object ? static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject))
             : nullptr;
  // Ids have meaning within one database only, and 0 marks an object that is not stored, so either
  // case is refused before the ids are compared.
  if (!persistent || persistent->GetId() == 0 || persistent->GetDatabase() != map_->GetDatabase()) {
    return false;
  }
  return Contains(persistent->GetId());
}

CScriptObject* CRowSet::Get(int32_t id) {
  Evaluate();
  const PageEntry* entry = FindInPage(id);
  return entry ? LoadMember(*entry) : nullptr;
}

// Does not evaluate, so it answers nullptr until something else has filled the page, and also when
// the first entry's member is gone.
CScriptObject* CRowSet::GetHead() { return page_.empty() ? nullptr : LoadMember(page_.front()); }

CScriptObject* CRowSet::GetTail() { return page_.empty() ? nullptr : LoadMember(page_.back()); }

CObjectEnumerator* CRowSet::GetEnumerator() {
  Evaluate();
  // The row set is its own enumerator with a single position, so asking again restarts any
  // enumeration in progress.
  position_ = 0;
  return this;
}

bool CRowSet::HasNext() {
  while (position_ < page_.size() && !LoadMember(page_[position_])) ++position_;
  return position_ < page_.size();
}

CScriptObject* CRowSet::Next() {
  // HasNext is what steps over members that are gone; calling Next without it can give nullptr for
  // such an entry.
  if (position_ >= page_.size()) throw kErrorMissingNode;
  const PageEntry& entry = page_[position_++];
  CScriptObject* member = EntryObject(entry);
  return member ? member : LoadMember(entry);
}
