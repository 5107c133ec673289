// The word index of the address book (store/values/word_index.h): a file beside
// the address database ("address.odb.words") that tells, for the grams of a
// search word, which cards may hold it, so that a word search loads only
// those cards instead of every card of an index.
//
// What a card contributes: the texts of the properties the word match of
// "All", "Person" and "Company" reads and every text of a numbered field,
// each on its own, the computed name and reading, and the two pairs the
// person match runs together (last and first name, last and first
// reading). A word found in a text by either of the search's comparisons
// (Unicode lower case, or ASCII letters folded in the locale's bytes while
// the index serves that locale) therefore has all its grams among the
// card's. Cards whose match may look into other cards (a person without its
// company's stored text, a company without its persons' stored text) or
// that hold a searched value other than text are named for every word of
// their mode.
//
// The file also keeps, per card, what visibility needs (private, the
// owner, a mail address), so that a bounded search can count the cards it
// passes in the index order without loading them.
#ifndef MODULES_ADDRESS_ADDRESS_WORD_INDEX_H_
#define MODULES_ADDRESS_ADDRESS_WORD_INDEX_H_

#include <cstdint>
#include <vector>

#include "store/values/word_index.h"

class CCommitObserver;
class CObjectDatabase;
class CScriptObject;

namespace address_words {

using word_index::AddGrams;
using word_index::Counts;
using word_index::FoldText;
using word_index::IndexPath;
using word_index::Stamp;
using word_index::WordFitsLocale;
using word_index::WordGrams;

// What the index knows of one card ("owner" its "UID").
struct CardState : word_index::Entry {};

// Card flags, as the file keeps them.
constexpr uint32_t kPrivate = 1;
constexpr uint32_t kHasMail = 2;
// A person whose "SearchCompany" is empty: "All" reads its company card.
constexpr uint32_t kNeedsCompany = word_index::kAlwaysFirst;
// A company whose "SearchPerson" is empty: "All" reads its persons.
constexpr uint32_t kNeedsPersons = word_index::kAlwaysSecond;
// In a pending record only: the card is gone.
constexpr uint32_t kDeleted = word_index::kDeleted;

// The card's entry; false for an object that is no address card.
bool DescribeCard(CScriptObject* object, int32_t id, CardState* state);

Counts& GetCounts();
// The observer that keeps the index across the address database's
// commits (tests stand in for it).
CCommitObserver* IndexObserver();

// One opened, current index of the address database.
class CWordIndex : public word_index::CWordIndex {
 public:
  // Opens it, made again from the cards when it is not current.
  bool Open(CObjectDatabase* database);
  // The cards that may hold every group of grams, with those that must
  // always be checked in that mode.
  bool Candidates(const std::vector<std::vector<uint32_t>>& words, bool company_mode,
                  std::vector<int32_t>* out) {
    return word_index::CWordIndex::Candidates(words, company_mode ? kNeedsPersons : kNeedsCompany,
                                              out);
  }
  bool FindCard(int32_t id, CardState* state) { return FindEntry(id, state); }
};

// Makes the index of the address database anew from its cards.
bool Rebuild(CObjectDatabase* database);

}  // namespace address_words

#endif  // MODULES_ADDRESS_ADDRESS_WORD_INDEX_H_
