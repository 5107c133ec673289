// The word index of the address book: a file beside the address database
// ("address.odb.words") that tells, for the grams of a search word, which
// cards may hold it, so that a word search loads only those cards instead
// of every card of an index. The file is derived: it is made again from
// the cards whenever it is missing, damaged or not of the database's
// present state, and it is never needed to read or change a card.
//
// What a card contributes: the texts of the properties the word match of
// "All", "Person" and "Company" reads and every text of a numbered field,
// each on its own, the computed name and reading, and the two pairs the
// person match runs together (last and first name, last and first
// reading), folded as the word match folds (lower case, final sigma as
// sigma, the combining dot above dropped, so that the fold of a text is the
// fold of its characters one by one), and cut into every run of two and of
// three characters, each kept as a 32-bit hash. A word found in a text by
// either of the search's comparisons (Unicode lower case, or ASCII letters
// folded in the locale's bytes while the index serves that locale)
// therefore has all its grams among the card's: the index can only name
// too many cards, and the search checks each one it names with the word
// match itself. Cards whose match may look into other cards (a person
// without its company's stored text, a company without its persons' stored
// text) or that hold a searched value other than text are named for every
// word of their mode.
//
// The file also keeps, per card, what visibility needs (private, the
// owner, a mail address), so that a bounded search can count the cards it
// passes in the index order without loading them.
//
// Currency: the file ends with the database's stamp (size and modification
// time) as the last commit that wrote it left the database. Every commit of
// the address database first appends the changed cards as a pending record
// (on the disk before the database is written), and once the commit ended
// the new stamp; an index whose last record is pending (a kill or a failure
// in between), whose stamp is not the database's (a tool, an older program
// or a restore wrote it), or whose bytes fail their checksums is not used,
// and is made again. A stamp is only written once the file system's clock
// has moved past the database's modification time (waiting the rest of a
// clock tick while the database is still held), so that no later write of
// the database can leave its stamp as it was.
#ifndef MODULES_ADDRESS_ADDRESS_WORD_INDEX_H_
#define MODULES_ADDRESS_ADDRESS_WORD_INDEX_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"
#include "store/u_string.h"

class CObjectDatabase;
class CScriptObject;

namespace address_words {

// Card flags, as the file keeps them.
constexpr uint32_t kPrivate = 1;
constexpr uint32_t kHasMail = 2;
// A person whose "SearchCompany" is empty: "All" reads its company card.
constexpr uint32_t kNeedsCompany = 4;
// A company whose "SearchPerson" is empty: "All" reads its persons.
constexpr uint32_t kNeedsPersons = 8;
// In a pending record only: the card is gone.
constexpr uint32_t kDeleted = 16;

// What the index knows of one card.
struct CardState {
  int32_t id = 0;
  int32_t owner = 0;  // "UID"
  uint32_t flags = 0;
  std::vector<uint32_t> grams;  // sorted, without repeats
};

// The fold the grams are taken from (see the top of the file).
std::u16string FoldText(std::u16string_view text);
// The grams of a folded text, appended.
void AddGrams(std::u16string_view folded, std::vector<uint32_t>* grams);
// The grams of one search word: false when it narrows nothing (fewer than
// two characters after folding).
bool WordGrams(const CUString& word, std::vector<uint32_t>* grams);
// Whether a word compares in the locale's bytes as its characters do, so
// that the index serves it (the locale is UTF-8, or the word is printable
// ASCII in an ASCII or Latin-1 locale; never a "?", a substitute or a lone
// surrogate, which a text's unencodable characters may turn into).
bool WordFitsLocale(const CUString& word);
// The card's entry; false for an object that is no address card.
bool DescribeCard(CScriptObject* object, int32_t id, CardState* state);

// What a database file looked like after the commit that the index
// follows.
struct Stamp {
  uint64_t size = 0;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const Stamp&) const = default;
};

// How often this process made an index anew and served a search from one
// (for tests and the benchmark).
struct Counts {
  int64_t rebuilds = 0;
  int64_t searches = 0;
};
Counts& GetCounts();

// The index file of a database.
std::string IndexPath(const std::string& database_path);

// One opened, current index.
class CWordIndex {
 public:
  CWordIndex();
  ~CWordIndex();
  CWordIndex(const CWordIndex&) = delete;
  CWordIndex& operator=(const CWordIndex&) = delete;

  // Opens the index of the database when it is current; otherwise makes
  // it again from the cards (only while the database has no uncommitted
  // change) and opens that. False when no current index can be had: the
  // caller searches without it.
  bool Open(CObjectDatabase* database);
  // Opens the file as it is: true when it is whole and current.
  bool OpenCurrent(const std::string& database_path);

  // The cards that may hold every group of grams (each group the grams of
  // one word), with the cards that must always be checked in that mode;
  // ascending ids into `out`. False when a part of the file read for it is
  // damaged or no word has grams.
  bool Candidates(const std::vector<std::vector<uint32_t>>& words, bool company_mode,
                  std::vector<int32_t>* out);
  // The card's entry (read at the first call); false for an id the index
  // does not hold or when the table is damaged.
  bool FindCard(int32_t id, CardState* state);

  // Whether the pending records have outgrown the base.
  bool WantsCompaction() const;
  size_t GetFileSize() const { return file_size_; }

 private:
  struct GramEntry {
    uint32_t gram = 0;
    uint32_t offset = 0;  // from the first list, in bytes
    uint32_t bytes = 0;
    uint32_t count = 0;
    uint32_t crc = 0;
  };
  bool ReadBase();
  bool ReadLog();
  // Damage throws false.
  bool FindGram(uint32_t gram, GramEntry* entry);
  bool ReadPostings(uint32_t gram, std::vector<int32_t>* ids);
  bool LoadCards();
  friend bool Compact(const std::string& database_path);

  platform::UniqueFd fd_;
  size_t file_size_ = 0;
  // The base.
  uint32_t card_count_ = 0;
  uint32_t gram_count_ = 0;
  uint32_t block_count_ = 0;
  uint64_t directory_at_ = 0;
  uint64_t cards_at_ = 0;
  uint64_t postings_at_ = 0;
  uint64_t log_at_ = 0;
  Stamp stamp_;
  uint32_t cards_crc_ = 0;
  std::vector<uint32_t> block_first_;
  std::vector<uint32_t> block_crc_;
  bool cards_loaded_ = false;
  bool cards_sound_ = false;
  std::vector<CardState> cards_;  // grams left empty
  // The records after the base, latest state per card.
  std::map<int32_t, CardState> changed_;
};

// Makes the index of the database anew from its cards and writes it in
// place of any file there. False when the database has uncommitted changes
// or the file cannot be written.
bool Rebuild(CObjectDatabase* database);
// Writes the base and the records after it as one new base (the address
// module's commit observer does so once the records grow).
bool Compact(const std::string& database_path);

}  // namespace address_words

#endif  // MODULES_ADDRESS_ADDRESS_WORD_INDEX_H_
