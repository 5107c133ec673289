// CAddressSearch: the row set ("RowSet") of the address book's card
// indexes (CAddressStringRelation: the company and person indexes and each
// user's own). It pages through an index by letter tab and by card, lists
// only the cards the current user may read, and searches the cards by word
// or by the conditions of a saved query.
//
// Template properties, besides the store's row set ("Rows", "Head",
// "SearchText", "SearchNum", "Pos", "SearchAND", "SearchItems"):
// - "Head": the letter tab, 0 every card, 1 to 26 the cards whose key
//   begins with that capital letter (A to Z), 27 the keys from Z on that do
//   not begin with a capital letter; any other number an empty page. With
//   "Rows" -1, "Head" is a key and the page lists the cards under exactly
//   that key.
// - "First": the id of the card that starts the page; -1 the last page; 0
//   the start of the tab (of the whole index in a search).
// - "Company": the index holds company cards (else person cards).
// - "Mail": list only cards with a mail address.
// - object "SearchExpr": a query ("OR", "Conditions" of "IID", "Expr",
//   "Text"); its conditions decide instead of the words.
// - read "Prev" and "Next" (and "PID", "NID"): the ids of the cards that
//   start the previous and the next page, null when there is none; "Pos":
//   the cards a search has examined in this request. "Last" and "LID" are
//   null: a page of the last cards is asked for with "First" -1.
//
// What it guarantees:
// - A card the current user may not read is never listed, nor counted,
//   nor reported as "Prev" or "Next": not in a tab, not in a search, not
//   under an exact key.
// - The page is filled once per setting of "Rows", "Head" or "HID".
// - A search examines at most "SearchNum" cards per request (0: no bound)
//   and unloads the cards it loaded and did not keep when they are
//   unchanged; nothing else it loaded is unloaded (the template may hold
//   it).
//
// The query is referred to, not owned; its conditions are copied into an
// owned list when it is set. The row set belongs to its map.
#ifndef MODULES_ADDRESS_ADDRESS_SEARCH_H_
#define MODULES_ADDRESS_ADDRESS_SEARCH_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modules/address/search_condition.h"
#include "store/maps/key_row_sets.h"
#include "store/maps/text_search.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

class CAddressSearch;
class CObjectRef;
namespace address_words {
class CWordIndex;
struct CardState;
}  // namespace address_words

// The word search of an address index: the store's word parsing and
// numbered-field matching, with the cards and the named items matched by
// the address search.
class CAddressWordSearch : public CTextSearch {
 public:
  explicit CAddressWordSearch(CAddressSearch* owner) : owner_(owner) {}

  bool Matches(CScriptObject* card) override;
  bool MatchProperty(CScriptObject* card, const char* name, const CUString& word) override;

 private:
  CAddressSearch* const owner_;
};

class CAddressSearch : public CUStringRowSet {
 public:
  explicit CAddressSearch(CObjectMap* map);
  ~CAddressSearch() override;

  // Script-object operations (see the top of the file).
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  CScriptObject* GetObject(const char* name) override;
  int32_t SetObject(const char* name, CScriptObject* object) override;

  // Fills the page once per setting (FillPage).
  void Evaluate() override;

  // The walks: a page of a letter tab or of an exact key, or, with a search
  // text or a query, a page of the matching cards.
  virtual void FillPage();
  virtual void FillSearchPage();
  // The "Key" of the card named by "First" among the index's cards, into
  // `key`; false for "First" 0 or -1 or a card that does not exist.
  virtual bool StartKey(CValue* key);
  // Readable by the current user and, with "Mail", holding a mail address.
  virtual bool IsVisible(CScriptObject* card);
  // The entry's card when it is visible, else nullptr (a card loaded here
  // and refused is unloaded again when unchanged). `loaded_here` tells
  // whether the card was read from the database by this call.
  virtual CScriptObject* AcceptEntry(CObjectRef* entry, bool* loaded_here);

  // Takes the query's conditions ("Expr" 0 drops one); without a
  // "Conditions" collection there are none, and no card matches.
  void SetSearchExpr(CScriptObject* query);
  // Whether the card matches the words, or the query's conditions.
  bool Matches(CScriptObject* card);
  bool TestCondition(CScriptObject* card, const CSearchCondition& condition);
  // One word in one named item: "Person", "Company", "All", or a property.
  bool MatchProperty(CScriptObject* card, const char* name, const CUString& word);
  bool MatchPerson(CScriptObject* person, const CUString& word);
  bool MatchCompany(CScriptObject* company, const CUString& word);
  // The word in one of the fixed fields, then in the card's numbered fields
  // of the kind's items that are not files; no match without an "Address"
  // top object.
  bool MatchFields(CScriptObject* card, const CUString& word, bool company,
                   std::span<const char* const> fields);
  // The word in the card's property `field`, unless the settings switch the
  // field off; without settings every field is searched.
  bool MatchField(CScriptObject* card, const CUString& word, const char* field,
                  CScriptObject* settings);

  // Whether word searches may narrow their cards through the word index
  // (on by default; tests and the benchmark compare it with the walk over
  // every card).
  static void SetWordIndexEnabled(bool on);

  int32_t GetFirst() const { return first_; }
  bool IsCompanyMode() const { return company_mode_; }
  bool IsMailOnly() const { return mail_only_; }
  bool IsAllConditions() const { return all_conditions_; }
  const CSearchConditionList& GetConditions() const { return conditions_; }
  CAddressWordSearch& GetWordSearch() { return words_; }

 private:
  // A letter tab: the keys from `start` to before `end`, or every key.
  struct LetterRange {
    CValue start;
    CValue end;
    bool open = true;
  };
  // False for a tab outside 0 to 27.
  static bool GetLetterRange(int32_t head, LetterRange* range);
  bool BeforeEnd(CObjectRef* entry, const LetterRange& range);
  bool BeforeStart(CObjectRef* entry, const LetterRange& range);
  // Whether a forward walk goes on past an entry at or after the end bound.
  bool ContinuePastEnd(CObjectRef* entry, const LetterRange& range);
  // The exact-key page ("Rows" negative).
  void FillKeyPage();
  // The last page of the tab ("First" -1).
  void FillLastPage(const LetterRange& range);
  // Puts the cursor on the last entry of the range for a backward walk.
  bool PositionAtEnd(const LetterRange& range);
  // Walks back from the cursor over visible cards of the range: each sets
  // "Prev" and, when adding, goes to the head of the page; ends after
  // "Rows" cards or at the start of the range.
  void FillBackward(const LetterRange& range, bool adding);
  // The same over the matching cards of a search (one card with "Rows" 0).
  void SearchBackward(bool adding);
  // After a forward walk from the start card: back over the card itself,
  // then the walk that finds "Prev".
  bool StepBackFromStart(const CValue& start_key);
  void SetPrev(CObjectRef* entry);
  void SetNextCard(CObjectRef* entry);
  // Unloads a card this walk loaded and does not keep.
  void Release(CObjectRef* entry, CScriptObject* card);
  // The field settings of the card kind ("Company" or "Person" of the
  // "Address" top object), looked up once per fill: nullptr with
  // `has_address` false when there is no "Address" object at all.
  CScriptObject* FieldSettings(bool company, bool* has_address);
  // A word search through the word index: the cards it names that are
  // visible and match, in the index's order, paged as the walk over every
  // card pages them. False, with nothing filled, when the index cannot
  // serve the search (a query, other items, a word it cannot narrow or
  // compare as the match does, uncommitted changes, no current index).
  bool SearchWithIndex();
  // A match: its key in the map and its card.
  struct Found {
    CUString key;
    int32_t id = 0;
  };
  // Puts the matches into the map's order, each with its entry's key,
  // leaving out cards this map does not hold; answers how many of them the
  // seek to the start card passes (0 without a start key).
  size_t OrderFound(std::vector<Found>& found, const CValue* start_key);
  // Appends the match to the page, or puts it first and makes it Prev.
  void AddFound(const Found& match, bool prepend);
  // Whether the index entry of a card is visible as IsVisible decides.
  bool IsVisibleEntry(const address_words::CardState& card) const;
  // With no SearchNum, Pos after an index search counts the cards the walk
  // over every card would have passed; counted when Pos is read.
  void CountPendingPos();

  // The word in the locale's encoding, converted once per word.
  const std::string& LocalWord(const CUString& word);
  bool IsSearching() const;

  CAddressWordSearch words_;
  CSearchConditionList conditions_;
  int32_t first_ = 0;
  bool company_mode_ = false;
  bool mail_only_ = false;
  bool all_conditions_ = false;

  // Per fill.
  bool settings_known_ = false;
  bool has_address_ = false;
  CScriptObject* company_settings_ = nullptr;
  CScriptObject* person_settings_ = nullptr;
  CUString local_word_key_;
  std::string local_word_;

  // The index of the last index search and, while Pos is still to be
  // counted, where that search started and the card it stopped at (0: the
  // end of the index).
  std::unique_ptr<address_words::CWordIndex> index_;
  bool pos_pending_ = false;
  bool pos_has_start_ = false;
  CValue pos_start_key_;
  int32_t pos_start_id_ = 0;
  int32_t pos_stop_id_ = 0;
};

#endif  // MODULES_ADDRESS_ADDRESS_SEARCH_H_
