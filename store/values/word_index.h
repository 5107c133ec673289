// A word index beside a database: a file ("<database>.words") that tells,
// for the grams of a search word, which entries (objects of the database)
// may hold it, so that a word search loads only those instead of every
// object it would walk. The file is derived: it is made again from the
// objects whenever it is missing, damaged or not of the database's present
// state, and it is never needed to read or change an object. The address
// book's cards and the boards' posts each keep one (CIndexSource says what
// an entry is and where the database's entries are).
//
// What an entry contributes: the texts its search reads, each folded on its
// own (lower case, final sigma as sigma, the combining dot above dropped,
// so that the fold of a text is the fold of its characters one by one) and
// cut into every run of two and of three characters, each kept as a 32-bit
// hash. A word found in a text by a comparison in lower case therefore has
// all its grams among the entry's: the index can only name too many
// entries, and a search checks each one it names with its match itself. An
// entry that a source cannot cut into grams carries one of the two "always"
// flags and is named for every word asked with that flag.
//
// The file also keeps, per entry, an owner and flags of the source's own.
//
// Currency: the file ends with the database's stamp (size and modification
// time) as the last commit that wrote it left the database. Every commit of
// the database first appends the changed entries as a pending record (on
// the disk before the database is written), and once the commit ended the
// new stamp (CIndexKeeper, a commit observer of its own per source); an
// index whose last record is pending (a kill or a failure in between), whose
// stamp is not the database's (a tool, an older program or a restore wrote
// it), or whose bytes fail their checksums is not used, and is made again.
// A stamp is only written once the file system's clock has moved past the
// database's modification time (waiting the rest of a clock tick while the
// database is still held), so that no later write of the database can leave
// its stamp as it was.
#ifndef STORE_VALUES_WORD_INDEX_H_
#define STORE_VALUES_WORD_INDEX_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/unique_fd.h"
#include "store/objects/object_database.h"
#include "store/objects/u_string.h"

class CPersistentObject;
class CScriptObject;
class CValue;

namespace word_index {

// Flags the index itself reads: entries named for every word asked with
// the flag, and, in a pending record only, an entry that is gone. Sources
// use the other bits.
constexpr uint32_t kAlwaysFirst = 4;
constexpr uint32_t kAlwaysSecond = 8;
constexpr uint32_t kDeleted = 16;

// What the index knows of one entry.
struct Entry {
  int32_t id = 0;
  int32_t owner = 0;
  uint32_t flags = 0;
  std::vector<uint32_t> grams;  // sorted, without repeats
};

// The fold the grams are taken from (see the top of the file).
std::u16string FoldText(std::u16string_view text);
// The grams of a folded text, appended.
void AddGrams(std::u16string_view folded, std::vector<uint32_t>* grams);
// The grams of a value as a search in lower case reads it (a Unicode text,
// or an integer's digits; nothing for an empty value), appended; false for
// any other value, which the search would read through the locale.
bool AddValueGrams(const CValue& value, std::vector<uint32_t>* grams);
// The same, and a text kept in the locale's bytes (a value of a form, as
// stored) read as a UTF-8 locale reads it; a search served by it must run
// in such a locale (LocaleIsUtf8).
bool AddLocalTextGrams(const CValue& value, std::vector<uint32_t>* grams);
// Whether the request's locale reads and writes UTF-8.
bool LocaleIsUtf8();
// Sorts the grams and drops repeats.
void SortGrams(std::vector<uint32_t>& grams);
// The grams of one search word: false when it narrows nothing (fewer than
// two characters after folding).
bool WordGrams(const CUString& word, std::vector<uint32_t>* grams);
// Whether a word compares in the locale's bytes as its characters do, so
// that an index serves a search that also compares bytes (the locale is
// UTF-8, or the word is printable ASCII in an ASCII or Latin-1 locale;
// never a "?", a substitute or a lone surrogate, which a text's unencodable
// characters may turn into).
bool WordFitsLocale(const CUString& word);

// What a database file looked like after the commit that the index
// follows.
struct Stamp {
  uint64_t size = 0;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const Stamp&) const = default;
};

// How often this process made an index anew and served a search from one
// (for tests and the benchmarks).
struct Counts {
  int64_t rebuilds = 0;
  int64_t searches = 0;
};

// The index file of a database.
std::string IndexPath(const std::string& database_path);

// What one kind of index holds, told by the module that searches it.
class CIndexSource {
 public:
  virtual ~CIndexSource() = default;
  // Whether the database is the one this index follows.
  virtual bool Follows(CObjectDatabase* database) = 0;
  // The entry of an object of the database; false for an object that is
  // no entry.
  virtual bool Describe(CPersistentObject* object, Entry* entry) = 0;
  // The ids of every entry of the database, loading as little as it can.
  virtual void CollectIds(CObjectDatabase* database, std::vector<int32_t>* ids) = 0;

  Counts& counts() { return counts_; }

 private:
  Counts counts_;
};

// One opened, current index.
class CWordIndex {
 public:
  CWordIndex();
  ~CWordIndex();
  CWordIndex(const CWordIndex&) = delete;
  CWordIndex& operator=(const CWordIndex&) = delete;

  // Opens the index of the database when it is current; otherwise makes
  // it again from the source's entries (only while the database has no
  // uncommitted change) and opens that. False when no current index can be
  // had: the caller searches without it.
  bool Open(CObjectDatabase* database, CIndexSource& source);
  // Opens the file as it is: true when it is whole and current.
  bool OpenCurrent(const std::string& database_path);

  // The entries that may hold every group of grams (each group the grams
  // of one word), with the entries carrying the flag `always` (kAlwaysFirst
  // or kAlwaysSecond); ascending ids into `out`. False when a part of the
  // file read for it is damaged or no word has grams.
  bool Candidates(const std::vector<std::vector<uint32_t>>& words, uint32_t always,
                  std::vector<int32_t>* out);
  // The entry (read at the first call); false for an id the index does not
  // hold or when the table is damaged.
  bool FindEntry(int32_t id, Entry* entry);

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
  bool LoadEntries();
  friend bool Compact(const std::string& database_path);

  platform::UniqueFd fd_;
  size_t file_size_ = 0;
  // The base.
  uint32_t entry_count_ = 0;
  uint32_t gram_count_ = 0;
  uint32_t block_count_ = 0;
  uint64_t directory_at_ = 0;
  uint64_t entries_at_ = 0;
  uint64_t postings_at_ = 0;
  uint64_t log_at_ = 0;
  Stamp stamp_;
  uint32_t entries_crc_ = 0;
  std::vector<uint32_t> block_first_;
  std::vector<uint32_t> block_crc_;
  bool entries_loaded_ = false;
  bool entries_sound_ = false;
  std::vector<Entry> entries_;  // grams left empty
  // The records after the base, latest state per entry.
  std::map<int32_t, Entry> changed_;
};

// Makes the index of the database anew from the source's entries and
// writes it in place of any file there. False when the database has
// uncommitted changes, is not the source's, or the file cannot be written.
bool Rebuild(CObjectDatabase* database, CIndexSource& source);
// Writes the base and the records after it as one new base (the keeper
// does so once the records grow).
bool Compact(const std::string& database_path);

// Keeps the source's index file current across its database's commits.
class CIndexKeeper : public CCommitObserver {
 public:
  explicit CIndexKeeper(CIndexSource& source) : source_(source) {}
  void CommitStarting(CObjectDatabase* database) override;
  void CommitEnded(CObjectDatabase* database, bool written) override;

 private:
  CIndexSource& source_;
  CObjectDatabase* pending_ = nullptr;
};

}  // namespace word_index

#endif  // STORE_VALUES_WORD_INDEX_H_
