/*
 * Fills one page of an address card list by walking a key-ordered map and notes the card ids for
 * the previous and next page. Evaluate leads to FillPage, which picks a letter tab, an exact key,
 * the last page or a search. A search tests visible cards with Matches, by words or by the
 * conditions of a query; where it can, it takes candidates from the word index and pages among
 * those that really match. After an unbounded indexed search the count behind Pos stays pending
 * until Pos is read or the next page is filled.
 */
#include "modules/address/address_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <unordered_set>

#include "framework/office/office.h"
#include "modules/address/address_objects.h"
#include "modules/address/address_records.h"
#include "modules/address/address_word_index.h"
#include "store/base/byte_text.h"
#include "store/maps/object_map.h"
#include "store/maps/object_map_node.h"
#include "store/maps/u_string_node.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/object_ref.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/records/record.h"

namespace {

using address_objects::CurrentUserId;

// One switch for the whole process, shared by the searches of all requests. While it is false,
// SearchWithIndex declines and the map is walked instead.
bool word_index_enabled = true;

// The tab bounds: tab n runs from the n-th letter of this text to the next.
constexpr char16_t kTabLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ[";
constexpr int32_t kLastLetterTab = 26;
constexpr int32_t kAfterZTab = 27;

CValue WideText(std::u16string_view text) {
  CValue value;
  value.SetUString(CUString::FromUTF16(text));
  return value;
}

const CUString& EntryKey(CObjectRef* entry) { return static_cast<CUStringEntry*>(entry)->key; }

bool BeginsWithCapital(CObjectRef* entry) {
  const CUString& key = EntryKey(entry);
  return !key.IsEmpty() && key.GetAt(0) >= u'A' && key.GetAt(0) <= u'Z';
}

bool IsBound(const CValue& bound, std::u16string_view text) {
  return bound.GetType() == CValue::kUString && bound.AsUString().text() == text;
}

CValue IdValue(CObjectRef* entry) { return CValue(entry->GetObjectId()); }

// Whether the word occurs in the value's text, ASCII letters folded.
bool FoundIn(const CValue& value, const std::string& word) {
  // An empty word never counts as found. The result is a position, so 0 is a hit and only a
  // negative number is a miss.
  return !word.empty() && FindText(value.AsText(), word.c_str(), -1,
                                   static_cast<int32_t>(word.size())) >= 0;
}

// Whether the word occurs in the two texts run together, letters folded.
bool FoundInPair(const CValue& first, const CValue& second, const CUString& word) {
  // Nothing is put between the two texts: with "Smith" and "John" the words "SmithJohn" and "thJo"
  // are found, but "Smith John" is not.
  CUString text = first.AsUString();
  text.Append(second.AsUString());
  return FindNoCase(text.GetUTF16(), word.GetUTF16(), text.GetLength(), word.GetLength()) >= 0;
}

CScriptObject* FindAddressTop() {
  COffice* root = GetRoot();
  CScriptObject* address = root ? root->GetObject("Address") : nullptr;
  return address && address->GetInterface(kInterfaceNamedLists) ? address : nullptr;
}

CStoreObject* AsGeneric(CScriptObject* object) {
  return object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
}

}  // namespace

// --- the word search ------------------------------------------------------------------

bool CAddressWordSearch::Matches(CScriptObject* card) { return owner_->Matches(card); }

// The word search calls back into its owner so that Person, Company and All get their address
// meaning. The owner hands other names to CTextSearch::MatchProperty by its qualified name; an
// unqualified call would return here without end.
bool CAddressWordSearch::MatchProperty(CScriptObject* card, const char* name,
                                       const CUString& word) {
  return owner_->MatchProperty(card, name, word);
}

// --- script object ----------------------------------------------------------------------

CAddressSearch::CAddressSearch(CObjectMap* map) : CUStringRowSet(map), words_(this) {}

CAddressSearch::~CAddressSearch() = default;

void CAddressSearch::SetWordIndexEnabled(bool on) { word_index_enabled = on; }

const CValue& CAddressSearch::GetProperty(const char* name) {
  // The store's last page counts every entry of the map, cards the user
  // may not read included.
  if (NameEquals(name, "Last") || NameEquals(name, "LID")) return CValue::Null;
  // The order matters: Evaluate may leave a count pending, and CountPendingPos adds it before the
  // base class gives out the number.
  if (NameEquals(name, "Pos")) {
    Evaluate();
    CountPendingPos();
  }
  return CUStringRowSet::GetProperty(name);
}

void CAddressSearch::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "First")) {
    // A card id with two special values: 0 starts at the top and -1 asks for the last page. Any
    // other id starts at that card, or at the top if StartKey finds no key for it.
    first_ = value.AsInt();
  } else if (NameEquals(name, "Company")) {
    company_mode_ = value.AsInt() != 0;
  } else if (NameEquals(name, "Mail")) {
    mail_only_ = value.AsInt() != 0;
  } else {
    if (NameEquals(name, "SearchText")) words_.SetSearchText(CUString::FromLocal(value.AsText()));
    // A Pos the template sets replaces the count still to be made.
    if (NameEquals(name, "Pos")) pos_pending_ = false;
    CUStringRowSet::SetProperty(name, value);
  }
}

CScriptObject* CAddressSearch::GetObject(const char* name) {
  return NameEquals(name, "SearchItems") ? &words_.GetItems() : nullptr;
}

int32_t CAddressSearch::SetObject(const char* name, CScriptObject* object) {
  if (!NameEquals(name, "SearchExpr")) return 0;
  // A blank item makes the search run even when the template named none.
  words_.GetItems().Add(CValue::Null);
  CUStringRowSet::SetObject(name, object);
  SetSearchExpr(object);
  return 1;
}

void CAddressSearch::SetSearchExpr(CScriptObject* query) {
  conditions_.RemoveAll();
  CScriptObject* list = query ? query->GetObject("Conditions") : nullptr;
  CObjectCollection* members = GetObjectCollection(list);
  if (!members) return;
  // Without OR the conditions must all hold. If no condition is left after the loop, Matches
  // accepts each card it is given, and with OR set it accepts none.
  all_conditions_ = query->GetProperty("OR").AsInt() == 0;
  const int32_t count = members->GetCount();
  CObjectEnumerator* walk = members->GetEnumerator();
  for (int32_t i = 0; i < count && walk->HasNext(); ++i) {
    CScriptObject* member = walk->Next();
    if (!member) continue;
    const int32_t op = member->GetProperty("Expr").AsInt();
    if (op == 0) continue;
    CSearchCondition& condition = conditions_.Append();
    condition.op = op;
    const CValue& item = member->GetProperty("IID");
    // An integer IID is the number of a user-defined field, anything else a property name.
    // TestCondition tells them apart by item_id being nonzero.
    if (item.GetType() == CValue::kInt) {
      condition.item_id = item.AsInt();
    } else {
      condition.item_name = CUString::FromLocal(item.AsText());
    }
    condition.value.Assign(member->GetProperty("Text"));
  }
}

// --- filling the page -----------------------------------------------------------------------

void CAddressSearch::Evaluate() {
  if (BeginEvaluation()) FillPage();
}

bool CAddressSearch::IsSearching() const {
  return words_.GetSourceText().GetLength() > 0 || GetSearchExpr() != nullptr;
}

// Turns a tab number into a key range with the start inside and the end outside: 0 is open, 1 runs
// from A to B, and 26 from Z to "[". A number outside 0 to 27 returns false, and the page stays
// empty.
bool CAddressSearch::GetLetterRange(int32_t head, LetterRange* range) {
  if (head < 0 || head > kAfterZTab) return false;
  range->open = head == 0;
  if (head == 0) return true;
  if (head == kAfterZTab) {
    // The walk begins at Z, but keys with a leading capital compare as past "]" and are skipped by
    // ContinuePastEnd. What is left are the keys sorted after Z.
    range->start = WideText(u"Z");
    range->end = WideText(u"]");
    return true;
  }
  const std::u16string_view letters(kTabLetters);
  range->start = WideText(letters.substr(static_cast<size_t>(head - 1), 1));
  range->end = WideText(letters.substr(static_cast<size_t>(head), 1));
  return true;
}

bool CAddressSearch::BeforeEnd(CObjectRef* entry, const LetterRange& range) {
  return range.open || GetMap()->CompareKey(entry, range.end) < 0;
}

bool CAddressSearch::BeforeStart(CObjectRef* entry, const LetterRange& range) {
  return !range.open && GetMap()->CompareKey(entry, range.start) < 0;
}

// Only the tab after Z goes on when an entry is not before the end: "ZED" is passed over because
// keys of the tab may follow it. In the other tabs the first key past the end finishes the walk.
bool CAddressSearch::ContinuePastEnd(CObjectRef* entry, const LetterRange& range) {
  return IsBound(range.end, u"]") && BeginsWithCapital(entry);
}

// Readable depends on who is logged in. With mail_only_ set, a card without a mail address is
// treated as unreadable too, so it counts neither for the page nor for Pos.
bool CAddressSearch::IsVisible(CScriptObject* card) {
  if (card->GetProperty("Readable").IsEmpty()) return false;
  return !mail_only_ || !card->GetProperty("Mail").IsEmpty();
}

// Gives the card if it is visible, otherwise null, and reports through loaded_here whether this
// call loaded it. Cards that were in memory before are left there, as other code may be using
// them. A card loaded here and refused is released at once, so a long walk does not pile up cards.
CScriptObject* CAddressSearch::AcceptEntry(CObjectRef* entry, bool* loaded_here) {
  CObjectDatabase* database = GetMap()->GetDatabase();
  CPersistentObject* card = entry->FindLoaded(database);
  *loaded_here = card == nullptr;
  if (!card) card = entry->GetObject(database);
  if (!card) {
    *loaded_here = false;
    return nullptr;
  }
  if (IsVisible(card)) return card;
  if (*loaded_here) Release(entry, card);
  return nullptr;
}

void CAddressSearch::Release(CObjectRef* entry, CScriptObject* card) {
  if (!GetMap()->CanDeactivate() || card == GetSearchExpr()) return;
  auto* persistent = static_cast<CPersistentObject*>(card->GetInterface(kInterfaceStoredObject));
  // The entry's pointer is cleared only when Unload has agreed; otherwise the card is still there
  // and the entry keeps pointing to it.
  if (persistent && persistent->Unload()) entry->SetLoadedObject(nullptr);
}

// Finds the key of the start card, since the map is sought by key and id together. It returns
// false for First 0 or -1, for an id that the card list of the current mode does not hold, and for
// a card without a stored Key.
bool CAddressSearch::StartKey(CValue* key) {
  if (first_ == 0 || first_ == -1) return false;
  CObjectCollection* cards =
      GetObjectCollection(company_mode_ ? GetCompanyCards() : GetPersonCards());
  if (!cards || !cards->Contains(first_)) return false;
  CScriptObject* card = cards->Get(first_);
  if (!card) return false;
  const CValue& stored = card->GetProperty("Key");
  if (stored.IsEmpty()) return false;
  key->SetUString(stored.AsUString());
  return true;
}

// The backward walks call this for each card they take, so the card farthest back is the one that
// remains.
void CAddressSearch::SetPrev(CObjectRef* entry) {
  const CValue id = IdValue(entry);
  SetPrevious(id, id);
}

void CAddressSearch::SetNextCard(CObjectRef* entry) {
  const CValue id = IdValue(entry);
  SetNext(id, id);
}

// Search comes first, then the exact key for negative Rows, then the last page, then the forward
// walk. A page that already has entries is left alone, and Rows 0 fills nothing outside a search.
void CAddressSearch::FillPage() {
  // Pos goes on counting from what the last search passed.
  CountPendingPos();
  if (IsSearching()) {
    FillSearchPage();
    return;
  }
  CObjectMap* map = GetMap();
  if (!GetPage().empty() || GetRows() == 0 || !map->LoadRoot()) return;
  map->SetCanDeactivate(true);
  ClearNavigation();
  if (GetRows() < 0) {
    FillKeyPage();
    return;
  }
  LetterRange range;
  if (!GetLetterRange(GetHeadKey().AsInt(), &range)) return;
  if (first_ == -1) {
    FillLastPage(range);
    return;
  }
  CValue start_key;
  const bool has_start = StartKey(&start_key);
  if (has_start) {
    map->Seek(start_key, first_);
  } else {
    map->Seek(range.open ? CValue::Null : range.start, 0);
  }
  int32_t taken = 0;
  while (map->Next()) {
    CObjectRef* entry = map->GetFirstEntry();
    if (!entry) break;
    if (!BeforeEnd(entry, range)) {
      if (ContinuePastEnd(entry, range)) continue;
      break;
    }
    bool loaded_here = false;
    if (!AcceptEntry(entry, &loaded_here)) continue;
    // With Rows 10, the eleventh visible card is not appended but becomes the next card. Without
    // such a card there is no next page.
    if (++taken > GetRows()) {
      SetNextCard(entry);
      break;
    }
    Append(entry);
  }
  // Only a page that began at a card can have one before it. FillBackward then goes back up to
  // Rows visible cards and, with adding off, changes only the previous id.
  if (has_start && StepBackFromStart(start_key)) FillBackward(range, false);
}

// The forward walk has moved the map, so it is sought again. Reading one entry takes the start
// card itself, and the backward walk goes on with the card before it.
bool CAddressSearch::StepBackFromStart(const CValue& start_key) {
  CObjectMap* map = GetMap();
  if (!map->Seek(start_key, first_) || !map->HasCurrent()) return false;
  return map->GetLastEntry() != nullptr;
}

void CAddressSearch::FillKeyPage() {
  // Every visible card under exactly the key: the index holds every
  // user's private cards, so this page checks them as the others do.
  const CValue& head = GetHeadKey();
  if (head.IsEmpty()) return;
  CObjectMap* map = GetMap();
  map->Seek(head, 0);
  while (map->Next()) {
    CObjectRef* entry = map->GetFirstEntry();
    if (!entry || map->CompareKey(entry, head) != 0) break;
    bool loaded_here = false;
    if (AcceptEntry(entry, &loaded_here)) Append(entry);
  }
}

bool CAddressSearch::PositionAtEnd(const LetterRange& range) {
  CObjectMap* map = GetMap();
  // The tab bounds "[" and "]" are punctuation, which collation places
  // before every letter, so a seek cannot find them: the keys beginning
  // with Z end before "Z" followed by U+FFFF, which collation places after
  // every other character; the keys after Z run to the end of the index.
  CValue bound;
  if (range.open || IsBound(range.end, u"]")) {
    bound = CValue::Null;
  } else if (IsBound(range.end, u"[")) {
    bound = WideText(u"Z\uFFFF");
  } else {
    bound.Assign(range.end);
  }
  // Reverse is needed for this seek only and is switched off whatever the result, because the
  // forward walks use the same map.
  map->SetReverse(true);
  const bool positioned = map->Seek(bound, 0);
  map->SetReverse(false);
  return positioned;
}

void CAddressSearch::FillLastPage(const LetterRange& range) {
  if (!PositionAtEnd(range)) return;
  FillBackward(range, true);
  // Only cards before the page name a previous page; a page that holds the
  // whole tab has none, as the first page of a forward walk has none.
  SetPrevious(CValue::Null, CValue::Null);
  // The map still stands where the first walk stopped, so this one goes on from there without
  // adding. With 25 cards and Rows 10 the page holds cards 16 to 25, and the previous id ends at
  // card 6.
  if (static_cast<int32_t>(GetPage().size()) == GetRows()) FillBackward(range, false);
}

void CAddressSearch::FillBackward(const LetterRange& range, bool adding) {
  CObjectMap* map = GetMap();
  int32_t counted = 0;
  while (map->HasCurrent()) {
    CObjectRef* entry = map->GetLastEntry();
    if (!entry) break;
    // Keys below the start bound lie before the tab whatever the end bound
    // says; checked first, the walk ends there instead of running on.
    if (BeforeStart(entry, range)) break;
    // A walk from the end of the index can meet keys past the end bound before the tab's own, so
    // these are skipped and do not stop it.
    if (!BeforeEnd(entry, range)) continue;
    bool loaded_here = false;
    if (!AcceptEntry(entry, &loaded_here)) continue;
    SetPrev(entry);
    if (adding) Prepend(entry);
    if (++counted >= GetRows()) break;
  }
}

// --- searching ------------------------------------------------------------------------------

void CAddressSearch::FillSearchPage() {
  if (!GetPage().empty() || GetRows() < 0 || !words_.GetItems().HasItems()) return;
  words_.ParseWords();
  CObjectMap* map = GetMap();
  if (!map->LoadRoot()) return;
  map->SetCanDeactivate(true);
  ClearNavigation();
  settings_known_ = false;
  // On false nothing has been put on the page yet, so the walk below can do the whole search.
  if (SearchWithIndex()) return;
  if (first_ == -1) {
    if (!PositionAtEnd(LetterRange{})) return;
    SearchBackward(true);
    SetPrevious(CValue::Null, CValue::Null);
    if (static_cast<int32_t>(GetPage().size()) == GetRows()) SearchBackward(false);
    return;
  }
  CValue start_key;
  const bool has_start = StartKey(&start_key);
  if (has_start) {
    map->Seek(start_key, first_);
  } else {
    map->Seek(CValue::Null, 0);
  }
  const int32_t rows = GetRows();
  while (map->Next()) {
    // Pos counts the visible cards tested, whether they match or not. The walk stops once it
    // reaches SearchNum, and a SearchNum of 0 sets no limit.
    if (GetSearchNum() != 0 && GetPos() >= GetSearchNum()) break;
    CObjectRef* entry = map->GetFirstEntry();
    if (!entry) break;
    bool loaded_here = false;
    CScriptObject* card = AcceptEntry(entry, &loaded_here);
    if (!card) continue;
    SetPos(GetPos() + 1);
    if (!Matches(card)) {
      if (loaded_here) Release(entry, card);
      continue;
    }
    // The limit is tested only after a match, so Next names a card that matches. That card is
    // already counted in Pos.
    if (rows > 0 && static_cast<int32_t>(GetPage().size()) >= rows) {
      SetNextCard(entry);
      break;
    }
    Append(entry);
  }
  if (has_start && StepBackFromStart(start_key)) SearchBackward(false);
}

// Goes back like FillBackward, but without tab bounds and with Matches as a further test. It
// leaves Pos alone and does not look at SearchNum; with Rows 0 it stops at the first match.
void CAddressSearch::SearchBackward(bool adding) {
  CObjectMap* map = GetMap();
  const int32_t limit = GetRows() > 0 ? GetRows() : 1;
  int32_t matches = 0;
  while (map->HasCurrent()) {
    CObjectRef* entry = map->GetLastEntry();
    if (!entry) break;
    bool loaded_here = false;
    CScriptObject* card = AcceptEntry(entry, &loaded_here);
    if (!card) continue;
    if (!Matches(card)) {
      if (loaded_here) Release(entry, card);
      continue;
    }
    SetPrev(entry);
    if (adding) Prepend(entry);
    if (++matches >= limit) break;
  }
}

// --- searching through the word index ----------------------------------------------------------

bool CAddressSearch::SearchWithIndex() {
  index_.reset();
  if (!word_index_enabled || GetSearchExpr()) return false;
  // Only the items whose matching the index covers, by name.
  const CSearchItemList& items = words_.GetItems();
  if (!items.GetFieldNumbers().empty()) return false;
  for (const std::string& name : items.GetPropertyNames()) {
    if (!name.empty() && !NameEquals(name.c_str(), "All") && !NameEquals(name.c_str(), "Person") &&
        !NameEquals(name.c_str(), "Company")) {
      return false;
    }
  }
  std::vector<CUString> words = words_.GetWords();
  if (words.empty()) words.push_back(words_.GetSearchText());
  std::vector<std::vector<uint32_t>> grams;
  for (const CUString& word : words) {
    if (!address_words::WordFitsLocale(word)) return false;
    std::vector<uint32_t> word_grams;
    // A word without grams does not narrow the candidates, but Matches still tests it. Only if no
    // word gives any grams is the index passed over.
    if (address_words::WordGrams(word, &word_grams)) grams.push_back(std::move(word_grams));
  }
  if (grams.empty()) return false;
  CObjectMap* map = GetMap();
  CObjectDatabase* database = map->GetDatabase();
  // The index holds what is committed; a stored tree of the code-unit
  // ordered nodes is walked in an order the sort below does not know.
  if (!database || database->HasChanges()) return false;
  CObjectMapNode* root = map->LoadRootNode();
  if (!root || std::strcmp(root->GetClassName(), "AddressNode") == 0) return false;
  auto index = std::make_unique<address_words::CWordIndex>();
  std::vector<int32_t> ids;
  if (!index->Open(database)) return false;
  if (!index->Candidates(grams, company_mode_, &ids)) {
    // A damaged part showed only now: the index is made again once.
    index = std::make_unique<address_words::CWordIndex>();
    if (!address_words::Rebuild(database) || !index->OpenCurrent(database->GetPath()) ||
        !index->Candidates(grams, company_mode_, &ids)) {
      return false;
    }
  }

  // Each named card as the walk would take it: visible and matching.
  std::vector<Found> found;
  for (int32_t id : ids) {
    CPersistentObject* card = database->GetLoadedObject(id);
    const bool loaded_here = card == nullptr;
    if (!card) card = database->LoadObject(id);
    if (!card) continue;
    if (IsVisible(card) && Matches(card)) {
      found.push_back({card->GetProperty("Key").AsUString(), id});
    } else if (loaded_here && card != GetSearchExpr()) {
      database->UnloadObject(card);
    }
  }
  CValue start_key;
  const bool has_start = first_ != -1 && StartKey(&start_key);
  // The matches from the start card on: where the seek to it lands.
  const size_t split = OrderFound(found, has_start ? &start_key : nullptr);
  const int32_t rows = GetRows();
  const size_t limit = rows > 0 ? static_cast<size_t>(rows) : 1;

  if (first_ == -1) {
    // The last page, and Prev a page before it, as the backward walks.
    ++address_words::GetCounts().searches;
    if (!PositionAtEnd(LetterRange{})) return true;
    const size_t taken = std::min(limit, found.size());
    for (size_t i = found.size(); i > found.size() - taken; --i) AddFound(found[i - 1], true);
    SetPrevious(CValue::Null, CValue::Null);
    if (static_cast<int32_t>(GetPage().size()) == rows && found.size() > taken) {
      // With 25 matches and Rows 10 this is found[25 - 10 - 10], the sixth match. With 13 matches
      // only 3 lie before the page, and it is found[0].
      const CValue id(found[found.size() - taken - std::min(limit, found.size() - taken)].id);
      SetPrevious(id, id);
    }
    return true;
  }
  if (GetSearchNum() == 0) {
    size_t end = found.size();
    // With 25 matches, split 5 and Rows 10, the 20 from split on are too many: end becomes 15, and
    // found[15] is the next card.
    if (rows > 0 && found.size() - split > static_cast<size_t>(rows)) {
      end = split + static_cast<size_t>(rows);
      SetNext(CValue(found[end].id), CValue(found[end].id));
    }
    for (size_t i = split; i < end; ++i) AddFound(found[i], false);
    pos_pending_ = true;
    pos_has_start_ = has_start;
    pos_start_key_ = start_key;
    // The start is saved because First may be set again before Pos is read.
    pos_start_id_ = first_;
    pos_stop_id_ = end < found.size() ? found[end].id : 0;
  } else {
    // A bounded search counts the visible cards it passes, which the
    // index tells without loading them.
    std::unordered_set<int32_t> matching;
    for (size_t i = split; i < found.size(); ++i) matching.insert(found[i].id);
    map->Seek(has_start ? start_key : CValue::Null, has_start ? first_ : 0);
    address_words::CardState card;
    while (map->Next()) {
      if (GetPos() >= GetSearchNum()) break;
      CObjectRef* entry = map->GetFirstEntry();
      if (!entry) break;
      const int32_t id = entry->GetObjectId();
      if (!index->FindCard(id, &card) || !IsVisibleEntry(card)) continue;
      SetPos(GetPos() + 1);
      if (!matching.count(id)) continue;
      if (rows > 0 && static_cast<int32_t>(GetPage().size()) >= rows) {
        SetNextCard(entry);
        break;
      }
      Append(entry);
    }
  }
  // With split 15 and Rows 10 the previous page begins at found[5], with split 4 at found[0]. With
  // split 0 no match lies before the start card.
  if (has_start && split > 0 && StepBackFromStart(start_key)) {
    const CValue id(found[split - std::min(limit, split)].id);
    SetPrevious(id, id);
  }
  // Kept for CountPendingPos, which reads the state of the cards from it.
  index_ = std::move(index);
  ++address_words::GetCounts().searches;
  return true;
}

// Puts the matches into the map's order and returns how many come before the start card, or 0
// without a start key. Sorting by collated key cannot tell how the map orders equal keys, so each
// run of them is looked up in the map. A match that the map does not hold under its key drops out.
size_t CAddressSearch::OrderFound(std::vector<Found>& found, const CValue* start_key) {
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    const int order = a.key.Collate(b.key);
    return order < 0 || (order == 0 && a.id < b.id);
  });
  const CUString start = start_key ? start_key->AsUString() : CUString();
  CObjectMap* map = GetMap();
  std::vector<Found> ordered;
  ordered.reserve(found.size());
  size_t split = 0;
  bool start_walked = false;
  for (size_t i = 0; i < found.size();) {
    size_t j = i + 1;
    while (j < found.size() && found[j].key.Collate(found[i].key) == 0) ++j;
    std::unordered_set<int32_t> wanted;
    for (size_t k = i; k < j; ++k) wanted.insert(found[k].id);
    const bool at_start = start_key && found[i].key.Collate(start) == 0;
    // The start card itself need not match. If no match shares its key, the first run beyond that
    // key marks the split.
    if (!start_walked && start_key && !at_start && found[i].key.Collate(start) > 0) {
      split = ordered.size();
      start_walked = true;
    }
    // The run of entries under the key, in the map's order: it holds the
    // cards of this map, and its entries' keys are the ones to page by.
    // Equal texts need no collation; the run ends at the first key that
    // collates apart.
    CValue key;
    key.SetUString(found[i].key);
    map->Seek(key, 0);
    bool start_in_run = false;
    // Runs until each match under the key has been met and, under the start key, until the start
    // card has been met too, since its place among equal keys sets the split.
    while (!wanted.empty() || (at_start && !start_in_run)) {
      if (!map->Next()) break;
      CObjectRef* entry = map->GetFirstEntry();
      if (!entry) break;
      const CUString& entry_key = EntryKey(entry);
      if (entry_key.text() != found[i].key.text() && map->CompareKey(entry, key) != 0) break;
      const int32_t id = entry->GetObjectId();
      // Taken before the push below, so a start card that matches becomes the first row of its
      // page.
      if (at_start && id == first_) {
        split = ordered.size();
        start_in_run = true;
      }
      if (wanted.erase(id)) ordered.push_back({entry_key, id});
    }
    if (at_start) {
      // Without the start card under its key, the seek passes them all.
      if (!start_in_run) split = ordered.size();
      start_walked = true;
    }
    i = j;
  }
  if (!start_walked) split = ordered.size();
  found.swap(ordered);
  return start_key ? split : 0;
}

void CAddressSearch::AddFound(const Found& match, bool prepend) {
  CUStringEntry entry;
  entry.key = match.key;
  entry.SetObjectId(match.id);
  if (prepend) {
    SetPrev(&entry);
    Prepend(&entry);
  } else {
    Append(&entry);
  }
}

// Answers the same question as IsVisible from the index's flags, without loading the card. The two
// have to agree, or Pos would depend on which kind of search ran. A private card needs its owner
// logged in; user 0 is refused even if the owner field is 0 as well.
bool CAddressSearch::IsVisibleEntry(const address_words::CardState& card) const {
  if (card.flags & address_words::kPrivate) {
    const int32_t user_id = CurrentUserId();
    if (user_id == 0 || card.owner != user_id) return false;
  }
  return !mail_only_ || (card.flags & address_words::kHasMail);
}

// Makes up the count an unbounded indexed search put off. It counts visible cards from the start
// card up to and including the first card of the next page, because the plain walk counts that one
// too before it stops.
void CAddressSearch::CountPendingPos() {
  if (!pos_pending_) return;
  // Cleared before the early return below, so the same search is not counted twice.
  pos_pending_ = false;
  CObjectMap* map = GetMap();
  if (!index_ || !map->LoadRoot()) return;
  map->Seek(pos_has_start_ ? pos_start_key_ : CValue::Null, pos_has_start_ ? pos_start_id_ : 0);
  address_words::CardState card;
  int32_t passed = 0;
  while (map->Next()) {
    CObjectRef* entry = map->GetFirstEntry();
    if (!entry) break;
    const int32_t id = entry->GetObjectId();
    if (!index_->FindCard(id, &card) || !IsVisibleEntry(card)) continue;
    ++passed;
    if (id == pos_stop_id_) break;
  }
  SetPos(GetPos() + passed);
}

// --- matching ---------------------------------------------------------------------------------

bool CAddressSearch::Matches(CScriptObject* card) {
  if (!card) return false;
  // The qualified call runs the inherited matching; words_.Matches would come straight back to
  // this method.
  if (!GetSearchExpr()) return words_.CTextSearch::Matches(card);
  for (const auto& condition : conditions_.conditions()) {
    const bool holds = TestCondition(card, *condition);
    if (all_conditions_ && !holds) return false;
    if (!all_conditions_ && holds) return true;
  }
  // No condition settled it in the loop: when all must hold, none failed, and when one is enough,
  // none held.
  return all_conditions_;
}

// A numbered condition fails on a card without a record. A named one is evaluated on whatever
// GetProperty gives, an empty value included.
bool CAddressSearch::TestCondition(CScriptObject* card, const CSearchCondition& condition) {
  if (condition.item_id != 0) {
    CRecord* record = AsRecord(card);
    return record && condition.Evaluate(record->GetField(condition.item_id)) != 0;
  }
  CUString name = condition.item_name;
  return condition.Evaluate(card->GetProperty(name.ToLocal())) != 0;
}

// Keeps the narrow form of the last word, as one word is tested against many fields and cards in a
// row. The reference is to a member that the next different word overwrites, so do not hold it
// across words.
const std::string& CAddressSearch::LocalWord(const CUString& word) {
  if (local_word_.empty() || local_word_key_.text() != word.text()) {
    local_word_key_ = word;
    local_word_ = local_word_key_.ToLocal();
  }
  return local_word_;
}

// Looks both settings up once and keeps them until FillSearchPage clears settings_known_. Null
// settings and a missing address part are different cases: with null settings no field is
// disabled, but without the address part MatchFields finds nothing.
CScriptObject* CAddressSearch::FieldSettings(bool company, bool* has_address) {
  if (!settings_known_) {
    CScriptObject* address = FindAddressTop();
    has_address_ = address != nullptr;
    company_settings_ = address ? address->GetObject("Company") : nullptr;
    person_settings_ = address ? address->GetObject("Person") : nullptr;
    settings_known_ = true;
  }
  *has_address = has_address_;
  return company ? company_settings_ : person_settings_;
}

bool CAddressSearch::MatchProperty(CScriptObject* card, const char* name, const CUString& word) {
  if (NameEquals(name, "Person")) return MatchPerson(card, word);
  if (NameEquals(name, "Company")) return MatchCompany(card, word);
  if (!NameEquals(name, "All")) return words_.CTextSearch::MatchProperty(card, name, word);
  const std::string& local = LocalWord(word);
  if (!company_mode_) {
    if (MatchPerson(card, word)) return true;
    const CValue company_text(card->GetProperty("SearchCompany"));
    // A stored text decides alone: if it lacks the word, the company is not looked at. The related
    // company itself is tested only when the text is empty.
    if (!company_text.IsEmpty()) return FoundIn(company_text, local);
    CStoreObject* person = AsGeneric(card);
    CScriptObject* company = person ? person->GetRelationOfKind("Company", 1) : nullptr;
    return company && MatchCompany(company, word);
  }
  if (MatchCompany(card, word)) return true;
  const CValue person_text(card->GetProperty("SearchPerson"));
  if (person_text.IsEmpty()) {
    // No stored text yet: the company's visible persons themselves.
    CStoreObject* company = AsGeneric(card);
    CObjectCollection* persons =
        GetObjectCollection(company ? company->GetRelationOfKind("Persons", 2) : nullptr);
    if (!persons) return false;
    CObjectEnumerator* walk = persons->GetEnumerator();
    while (walk->HasNext()) {
      CScriptObject* person = walk->Next();
      // A person the user may not read must not make the company turn up, hence the visibility
      // test before the match.
      if (person && IsVisible(person) && MatchPerson(person, word)) {
        return true;
      }
    }
    return false;
  }
  if (FoundIn(person_text, local)) return true;
  const int32_t user_id = CurrentUserId();
  if (user_id == 0) return false;
  char own[32];
  // For user 12 the name is Search12, so a hit in this text counts for that user only. Six
  // letters, up to eleven characters for the number and the closing zero need 18 of the 32 bytes.
  std::snprintf(own, sizeof own, "%s%d", "Search", user_id);
  return FoundIn(card->GetProperty(own), local);
}

// Name and reading are tested as joined pairs before any settings are consulted, so a Disable
// entry has no effect on them. The remaining fields go through MatchFields.
bool CAddressSearch::MatchPerson(CScriptObject* person, const CUString& word) {
  {
    const CValue last(person->GetProperty("LastName"));
    if (FoundInPair(last, person->GetProperty("FirstName"), word)) return true;
  }
  {
    const CValue last(person->GetProperty("LastYomi"));
    if (FoundInPair(last, person->GetProperty("FirstYomi"), word)) return true;
  }
  static constexpr const char* kFields[] = {"Post",    "Tel",  "Mail",  "Memo",   "Zip",
                                            "Address", "City", "State", "Country"};
  return MatchFields(person, word, false, kFields);
}

bool CAddressSearch::MatchCompany(CScriptObject* company, const CUString& word) {
  const std::string& local = LocalWord(word);
  {
    const std::string sign = company->GetProperty("Sign").AsText();
    // A sign counts only as a whole, so "42" does not find "042".
    if (!sign.empty() && sign.size() == local.size() &&
        CompareTextNoCase(sign.c_str(), local.c_str(), -1, -1) == 0) {
      return true;
    }
  }
  if (FoundIn(company->GetProperty("Name"), local)) return true;
  if (FoundIn(company->GetProperty("Yomi"), local)) return true;
  static constexpr const char* kFields[] = {"Section", "Zip", "Address", "City", "State",
                                            "Country", "Tel", "Fax",     "URL"};
  return MatchFields(company, word, true, kFields);
}

// Tries the given fields first and then the user-defined items of the same kind, stopping at the
// first hit. Null settings are allowed: no field is switched off then, but there are no items to
// try either.
bool CAddressSearch::MatchFields(CScriptObject* card, const CUString& word, bool company,
                                 std::span<const char* const> fields) {
  bool has_address = false;
  CScriptObject* settings = FieldSettings(company, &has_address);
  if (!has_address) return false;
  for (const char* field : fields) {
    if (MatchField(card, word, field, settings)) return true;
  }
  // The user-defined items, files aside, by their numbered fields.
  CRecord* record = AsRecord(card);
  CObjectCollection* items = GetObjectCollection(settings ? settings->GetObject("Items") : nullptr);
  if (!record || !items) return false;
  const std::string& local = LocalWord(word);
  CObjectEnumerator* walk = items->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* item = walk->Next();
    if (!item || IsFileItem(item)) continue;
    if (FoundIn(record->GetField(item->GetId()), local)) return true;
  }
  return false;
}

bool CAddressSearch::MatchField(CScriptObject* card, const CUString& word, const char* field,
                                CScriptObject* settings) {
  CScriptObject* switches = settings ? settings->GetObject(field) : nullptr;
  // A Disable that holds anything switches the field off; its value is not looked at. A field
  // without settings of its own stays searchable.
  if (switches && !switches->GetProperty("Disable").IsEmpty()) return false;
  return FoundIn(card->GetProperty(field), LocalWord(word));
}
