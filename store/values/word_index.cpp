#include "store/values/word_index.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "platform/text/text_encoding.h"
#include "platform/text/unicode_text.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"

namespace word_index {
namespace {

// The layout (little-endian numbers):
//   header, 64 bytes: "QRVWIX01", entry count, gram count, block count, the
//     offset of the records after the base, the database's stamp (size,
//     seconds, nanoseconds), the checksums of the entry table and of the
//     block list, the header's own checksum;
//   the block list: per block of 128 grams its first gram and checksum;
//   the gram directory: gram, offset of its list, its length in bytes, its
//     count of entries, checksum of the list; ascending grams;
//   the entry table: id, owner, flags; ascending ids;
//   the lists: ascending entry ids, each the difference from the one before
//     (from 0) in 7-bit groups, low group first, high bit on before more;
//   records: magic, length, kind, contents, checksum of the record: kind 1
//     the entries a commit is about to write (id, owner, flags, gram count,
//     grams), kind 2 the database's stamp once that commit ended.
constexpr char kMagic[8] = {'Q', 'R', 'V', 'W', 'I', 'X', '0', '1'};
constexpr size_t kHeaderSize = 64;
constexpr uint32_t kBlockGrams = 128;
constexpr uint32_t kRecordMagic = 0x31474C57;  // "WLG1"
constexpr uint32_t kChangesRecord = 1;
constexpr uint32_t kStampRecord = 2;
// Records beyond this are folded into a new base by the commit that wrote
// them, so a search reads little past the base.
constexpr size_t kCompactAfter = 128 * 1024;
// A base larger than this is damage.
constexpr uint32_t kMaxCount = 1u << 28;
// The lists of the entries named for every word asked with either flag.
constexpr uint32_t kAlwaysFirstGram = 0xFFFFFFFF;
constexpr uint32_t kAlwaysSecondGram = 0xFFFFFFFE;
constexpr const char* kSuffix = ".words";

uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

template <typename T>
T Load(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename T>
void Put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
void PutAt(std::string& out, size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
}

uint32_t HashGram(char32_t a, char32_t b, char32_t c) {
  uint64_t v = static_cast<uint64_t>(a) | (static_cast<uint64_t>(b) << 21) |
               (static_cast<uint64_t>(c) << 42);
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdULL;
  v ^= v >> 33;
  v *= 0xc4ceb9fe1a85ec53ULL;
  v ^= v >> 33;
  auto gram = static_cast<uint32_t>(v);
  // The top values name the lists of entries checked for every word.
  if (gram >= 0xFFFFFFF0u) gram &= 0x7FFFFFFFu;
  return gram;
}

// A bigram's third place: no code point.
constexpr char32_t kNoPoint = 0x1FFFFF;

std::vector<char32_t> CodePoints(std::u16string_view text) {
  std::vector<char32_t> points;
  points.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      points.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                       (text[i + 1] - 0xDC00));
      ++i;
    } else {
      points.push_back(unit);
    }
  }
  return points;
}

bool DatabaseStamp(const std::string& database_path, Stamp* stamp) {
  const platform::FileStatus status = platform::GetFileStatus(database_path);
  if (!status.exists || !status.is_regular) return false;
  *stamp = {status.size, status.modified.seconds, status.modified.nanoseconds};
  return true;
}

// The stamp of a database this process holds, to be written: file times
// come from a coarse clock, so a write later in the same tick would leave
// the time as it is; the clock is let pass the time first (a tick is a
// few milliseconds), and only then may anybody else write the file.
bool StampToKeep(const std::string& database_path, Stamp* stamp) {
  if (!DatabaseStamp(database_path, stamp)) return false;
  const platform::FileTime modified{stamp->seconds, stamp->nanoseconds};
  for (int i = 0; i < 200 && platform::CurrentFileTime() <= modified; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return platform::CurrentFileTime() > modified;
}

bool ReadAt(int fd, void* data, size_t size, uint64_t offset) {
  return platform::ReadAt(fd, data, size, offset) == static_cast<ssize_t>(size);
}

constexpr size_t kEntrySize = 20;

void PutVarint(std::string& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// The ids of a list; false when its bytes do not hold `count` ascending ids.
bool DecodeList(const char* bytes, size_t size, uint32_t count, std::vector<int32_t>* ids) {
  ids->clear();
  ids->reserve(count);
  uint64_t last = 0;
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t delta = 0;
    for (int shift = 0;; shift += 7) {
      if (at >= size || shift > 28) return false;
      const auto byte = static_cast<uint8_t>(bytes[at++]);
      delta |= static_cast<uint32_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) break;
    }
    if (delta == 0 && i > 0) return false;
    last += delta;
    if (last > 0x7FFFFFFF) return false;
    ids->push_back(static_cast<int32_t>(last));
  }
  return at == size;
}

void SortedGrams(std::vector<uint32_t>& grams) {
  std::sort(grams.begin(), grams.end());
  grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
}

// --- writing a base --------------------------------------------------------------------

// The lists of a base as they are made, each kept in its stored form: a
// gram's entries must come in ascending order.
class CListBuilder {
 public:
  void Add(uint32_t gram, int32_t id) {
    List& list = lists_[gram];
    const auto entry = static_cast<uint32_t>(id);
    PutVarint(list.bytes, entry - list.last);
    list.last = entry;
    ++list.count;
  }
  void AddEntry(const Entry& entry) {
    for (uint32_t gram : entry.grams) Add(gram, entry.id);
    if (entry.flags & kAlwaysFirst) Add(kAlwaysFirstGram, entry.id);
    if (entry.flags & kAlwaysSecond) Add(kAlwaysSecondGram, entry.id);
  }

  struct List {
    std::string bytes;
    uint32_t last = 0;
    uint32_t count = 0;
  };
  std::vector<std::pair<uint32_t, const List*>> InGramOrder() const {
    std::vector<std::pair<uint32_t, const List*>> sorted;
    sorted.reserve(lists_.size());
    for (const auto& [gram, list] : lists_) sorted.emplace_back(gram, &list);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return sorted;
  }

 private:
  std::unordered_map<uint32_t, List> lists_;
};

// Writes a base of the entries (sorted by id) and their lists.
bool WriteBase(const std::string& path, const std::vector<Entry>& entries,
               const CListBuilder& builder, const Stamp& stamp) {
  std::vector<std::array<uint32_t, 5>> directory;
  size_t total = 0;
  const auto sorted = builder.InGramOrder();
  for (const auto& [gram, list] : sorted) total += list->bytes.size();
  if (entries.size() >= kMaxCount || sorted.size() >= kMaxCount || total >= 0xF0000000u) {
    return false;
  }
  std::string lists;
  lists.reserve(total);
  directory.reserve(sorted.size());
  for (const auto& [gram, list] : sorted) {
    directory.push_back({gram, static_cast<uint32_t>(lists.size()),
                         static_cast<uint32_t>(list->bytes.size()), list->count,
                         Crc32(list->bytes.data(), list->bytes.size())});
    lists += list->bytes;
  }
  const auto gram_count = static_cast<uint32_t>(directory.size());
  const uint32_t block_count = (gram_count + kBlockGrams - 1) / kBlockGrams;
  std::string out;
  out.reserve(kHeaderSize + block_count * 8 + gram_count * kEntrySize + entries.size() * 12 +
              lists.size());
  out.append(kMagic, sizeof kMagic);
  Put(out, static_cast<uint32_t>(entries.size()));
  Put(out, gram_count);
  Put(out, block_count);
  Put(out, uint32_t{0});  // the offset of the records, below
  Put(out, stamp.size);
  Put(out, stamp.seconds);
  Put(out, stamp.nanoseconds);
  Put(out, uint32_t{0});  // the entry table's checksum
  Put(out, uint32_t{0});  // the block list's checksum
  out.resize(kHeaderSize);
  const size_t blocks_at = out.size();
  for (uint32_t b = 0; b < block_count; ++b) {
    const size_t first = size_t{b} * kBlockGrams;
    const size_t count = std::min<size_t>(kBlockGrams, gram_count - first);
    Put(out, directory[first][0]);
    Put(out, Crc32(directory.data() + first, count * kEntrySize));
  }
  PutAt(out, 52, Crc32(out.data() + blocks_at, out.size() - blocks_at));
  static_assert(sizeof(directory[0]) == kEntrySize);
  out.append(reinterpret_cast<const char*>(directory.data()), directory.size() * kEntrySize);
  const size_t entries_at = out.size();
  for (const Entry& entry : entries) {
    Put(out, entry.id);
    Put(out, entry.owner);
    Put(out, entry.flags);
  }
  PutAt(out, 48, Crc32(out.data() + entries_at, out.size() - entries_at));
  out += lists;
  PutAt(out, 20, static_cast<uint32_t>(out.size()));
  PutAt(out, 60, Crc32(out.data(), 60));
  return platform::ReplacePrivateFile(path, out);
}

// --- records -----------------------------------------------------------------------

std::string Record(uint32_t kind, const std::string& contents) {
  std::string out;
  Put(out, kRecordMagic);
  Put(out, static_cast<uint32_t>(12 + contents.size() + 4));
  Put(out, kind);
  out += contents;
  Put(out, Crc32(out.data(), out.size()));
  return out;
}

std::string StampRecord(const Stamp& stamp) {
  std::string contents;
  Put(contents, stamp.size);
  Put(contents, stamp.seconds);
  Put(contents, stamp.nanoseconds);
  return Record(kStampRecord, contents);
}

std::string ChangesRecord(const std::vector<Entry>& entries) {
  std::string contents;
  Put(contents, static_cast<uint32_t>(entries.size()));
  for (const Entry& entry : entries) {
    Put(contents, entry.id);
    Put(contents, entry.owner);
    Put(contents, entry.flags);
    Put(contents, static_cast<uint32_t>(entry.grams.size()));
    contents.append(reinterpret_cast<const char*>(entry.grams.data()), entry.grams.size() * 4);
  }
  return Record(kChangesRecord, contents);
}

// Appends to the index file; with `durable`, the bytes are on the disk when
// it returns.
bool Append(const std::string& path, const std::string& bytes, bool durable) {
  platform::File file;
  platform::FileOpenMode mode;
  mode.access = platform::FileAccess::kReadWrite;
  mode.share = platform::FileShare::kDenyNone;
  if (!file.Open(path, mode)) return false;
  try {
    file.Seek(0, platform::SeekOrigin::kEnd);
    file.Write(bytes.data(), bytes.size());
    if (durable) file.Flush();
    file.Close();
    return true;
  } catch (const platform::FileError&) {
    file.Discard();
    return false;
  }
}

void Discard(const std::string& path) { platform::RemoveFile(path); }

// The entries a commit of the database is about to write or has deleted.
std::vector<Entry> PendingEntries(CObjectDatabase* database, CIndexSource& source) {
  std::vector<Entry> entries;
  auto describe = [&entries, &source](CPersistentObject* object) {
    Entry entry;
    if (source.Describe(object, &entry)) entries.push_back(std::move(entry));
  };
  for (CPersistentObject* object : database->GetDirtyObjects()) describe(object);
  // The objects an import stowed are records until the commit writes them.
  database->ForEachStowed(describe);
  for (int32_t id : database->GetDeletedIds()) {
    Entry entry;
    entry.id = id;
    entry.flags = kDeleted;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

// --- grams -------------------------------------------------------------------------

std::u16string FoldText(std::u16string_view text) {
  std::u16string lower = platform::ToLower(text);
  std::u16string folded;
  folded.reserve(lower.size());
  for (char16_t unit : lower) {
    // Lower case picks the final sigma by its neighbours and gives the
    // capital I with a dot a combining dot of its own: with both gone,
    // the fold of a text is the folds of its characters in a row, so a
    // word inside a text folds to a run inside the text's fold.
    if (unit == 0x0307) continue;
    folded.push_back(unit == 0x03C2 ? char16_t{0x03C3} : unit);
  }
  return folded;
}

void AddGrams(std::u16string_view folded, std::vector<uint32_t>* grams) {
  const std::vector<char32_t> points = CodePoints(folded);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    grams->push_back(HashGram(points[i], points[i + 1], kNoPoint));
    if (i + 2 < points.size()) grams->push_back(HashGram(points[i], points[i + 1], points[i + 2]));
  }
}

bool WordGrams(const CUString& word, std::vector<uint32_t>* grams) {
  const std::vector<char32_t> points = CodePoints(FoldText(word.text()));
  if (points.size() < 2) return false;
  if (points.size() == 2) {
    grams->push_back(HashGram(points[0], points[1], kNoPoint));
    return true;
  }
  for (size_t i = 0; i + 2 < points.size(); ++i) {
    grams->push_back(HashGram(points[i], points[i + 1], points[i + 2]));
  }
  return true;
}

bool LocaleIsUtf8() {
  const platform::TextEncoding* encoding = GetCurrentLocale()->GetEncoding();
  static const platform::TextEncoding* const utf8 = platform::TextEncoding::Lookup("UTF-8");
  return encoding == nullptr ||
         (utf8 && (encoding == utf8 || encoding->converter_name() == utf8->converter_name()));
}

bool AddLocalTextGrams(const CValue& value, std::vector<uint32_t>* grams) {
  if (value.GetType() != CValue::kText) return AddValueGrams(value, grams);
  static const platform::TextEncoding* const utf8 = platform::TextEncoding::Lookup("UTF-8");
  if (!utf8) return false;
  // As a UTF-8 locale reads the bytes (up to a NUL, as a C string).
  std::u16string units;
  utf8->DecodeInto(std::string_view(value.AsText()), units);
  AddGrams(FoldText(units), grams);
  return true;
}

bool WordFitsLocale(const CUString& word) {
  const platform::TextEncoding* encoding = GetCurrentLocale()->GetEncoding();
  static const platform::TextEncoding* const utf8 = platform::TextEncoding::Lookup("UTF-8");
  static const platform::TextEncoding* const ascii = platform::TextEncoding::Lookup("us-ascii");
  static const platform::TextEncoding* const latin1 =
      platform::TextEncoding::Lookup("iso-8859-1");
  auto same = [encoding](const platform::TextEncoding* known) {
    return known && (encoding == known || encoding->converter_name() == known->converter_name());
  };
  const bool unicode = encoding == nullptr || same(utf8);
  if (!unicode && !same(ascii) && !same(latin1)) return false;
  const std::u16string_view units = word.text();
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (unit == u'?' || unit == 0x1A || unit == 0xFFFD) return false;
    if (!unicode && (unit < 0x20 || unit > 0x7E)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

bool AddValueGrams(const CValue& value, std::vector<uint32_t>* grams) {
  switch (value.GetType()) {
    case CValue::kNull:
      return true;
    case CValue::kUString:
      AddGrams(FoldText(value.AsUString().text()), grams);
      return true;
    case CValue::kInt: {
      const std::string digits = value.AsText();
      const std::u16string units(digits.begin(), digits.end());
      AddGrams(FoldText(units), grams);
      return true;
    }
    default:
      return value.IsEmpty();
  }
}

void SortGrams(std::vector<uint32_t>& grams) { SortedGrams(grams); }

std::string IndexPath(const std::string& database_path) { return database_path + kSuffix; }

// --- reading -----------------------------------------------------------------------

CWordIndex::CWordIndex() = default;
CWordIndex::~CWordIndex() = default;

bool CWordIndex::Open(CObjectDatabase* database, CIndexSource& source) {
  if (!database || !database->IsOpen()) return false;
  if (OpenCurrent(database->GetPath())) return true;
  if (!Rebuild(database, source)) return false;
  changed_.clear();
  entries_loaded_ = false;
  entries_.clear();
  return OpenCurrent(database->GetPath());
}

bool CWordIndex::OpenCurrent(const std::string& database_path) {
  fd_ = platform::OpenForReading(IndexPath(database_path));
  if (fd_.get() < 0) return false;
  const platform::FileStatus status = platform::GetFileStatus(fd_.get());
  file_size_ = status.size;
  Stamp current;
  return ReadBase() && ReadLog() && DatabaseStamp(database_path, &current) &&
         current == stamp_;
}

bool CWordIndex::ReadBase() {
  char header[kHeaderSize];
  if (file_size_ < kHeaderSize || !ReadAt(fd_.get(), header, kHeaderSize, 0)) return false;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return false;
  if (Crc32(header, 60) != Load<uint32_t>(header + 60)) return false;
  entry_count_ = Load<uint32_t>(header + 8);
  gram_count_ = Load<uint32_t>(header + 12);
  block_count_ = Load<uint32_t>(header + 16);
  log_at_ = Load<uint32_t>(header + 20);
  stamp_ = {Load<uint64_t>(header + 24), Load<int64_t>(header + 32), Load<int64_t>(header + 40)};
  entries_crc_ = Load<uint32_t>(header + 48);
  if (entry_count_ >= kMaxCount || gram_count_ >= kMaxCount ||
      block_count_ != (gram_count_ + kBlockGrams - 1) / kBlockGrams) {
    return false;
  }
  directory_at_ = kHeaderSize + uint64_t{block_count_} * 8;
  entries_at_ = directory_at_ + uint64_t{gram_count_} * kEntrySize;
  postings_at_ = entries_at_ + uint64_t{entry_count_} * 12;
  if (log_at_ < postings_at_ || log_at_ > file_size_) return false;
  std::vector<char> blocks(size_t{block_count_} * 8);
  if (!blocks.empty() && !ReadAt(fd_.get(), blocks.data(), blocks.size(), kHeaderSize)) {
    return false;
  }
  if (Crc32(blocks.data(), blocks.size()) != Load<uint32_t>(header + 52)) return false;
  block_first_.resize(block_count_);
  block_crc_.resize(block_count_);
  for (uint32_t b = 0; b < block_count_; ++b) {
    block_first_[b] = Load<uint32_t>(blocks.data() + b * 8);
    block_crc_[b] = Load<uint32_t>(blocks.data() + b * 8 + 4);
  }
  return std::is_sorted(block_first_.begin(), block_first_.end());
}

bool CWordIndex::ReadLog() {
  changed_.clear();
  const size_t size = file_size_ - log_at_;
  std::string bytes(size, '\0');
  if (size > 0 && !ReadAt(fd_.get(), bytes.data(), size, log_at_)) return false;
  bool pending = false;
  size_t at = 0;
  while (at < size) {
    if (size - at < 16 || Load<uint32_t>(bytes.data() + at) != kRecordMagic) return false;
    const uint32_t length = Load<uint32_t>(bytes.data() + at + 4);
    const uint32_t kind = Load<uint32_t>(bytes.data() + at + 8);
    if (length < 16 || length > size - at) return false;
    const char* record = bytes.data() + at;
    if (Crc32(record, length - 4) != Load<uint32_t>(record + length - 4)) return false;
    const char* contents = record + 12;
    const size_t contents_size = length - 16;
    if (kind == kStampRecord) {
      if (contents_size != 24) return false;
      stamp_ = {Load<uint64_t>(contents), Load<int64_t>(contents + 8),
                Load<int64_t>(contents + 16)};
      pending = false;
    } else if (kind == kChangesRecord) {
      if (contents_size < 4) return false;
      const uint32_t count = Load<uint32_t>(contents);
      size_t pos = 4;
      for (uint32_t i = 0; i < count; ++i) {
        if (contents_size - pos < 16) return false;
        Entry entry;
        entry.id = Load<int32_t>(contents + pos);
        entry.owner = Load<int32_t>(contents + pos + 4);
        entry.flags = Load<uint32_t>(contents + pos + 8);
        const uint32_t grams = Load<uint32_t>(contents + pos + 12);
        pos += 16;
        if (grams > (contents_size - pos) / 4) return false;
        entry.grams.resize(grams);
        if (grams > 0) std::memcpy(entry.grams.data(), contents + pos, size_t{grams} * 4);
        pos += size_t{grams} * 4;
        changed_[entry.id] = std::move(entry);
      }
      if (pos != contents_size) return false;
      pending = true;
    } else {
      return false;
    }
    at += length;
  }
  return !pending;
}

bool CWordIndex::WantsCompaction() const { return file_size_ - log_at_ > kCompactAfter; }

bool CWordIndex::FindGram(uint32_t gram, GramEntry* entry) {
  auto after = std::upper_bound(block_first_.begin(), block_first_.end(), gram);
  if (after == block_first_.begin()) return false;
  const auto block = static_cast<uint32_t>(after - block_first_.begin() - 1);
  const uint32_t first = block * kBlockGrams;
  const uint32_t count = std::min(kBlockGrams, gram_count_ - first);
  std::array<GramEntry, kBlockGrams> entries;
  static_assert(sizeof(GramEntry) == kEntrySize);
  if (!ReadAt(fd_.get(), entries.data(), count * kEntrySize,
              directory_at_ + uint64_t{first} * kEntrySize)) {
    throw false;
  }
  if (Crc32(entries.data(), count * kEntrySize) != block_crc_[block]) throw false;
  const auto end = entries.begin() + count;
  auto found = std::lower_bound(entries.begin(), end, gram,
                                [](const GramEntry& e, uint32_t g) { return e.gram < g; });
  if (found == end || found->gram != gram) return false;
  *entry = *found;
  return true;
}

bool CWordIndex::ReadPostings(uint32_t gram, std::vector<int32_t>* ids) {
  ids->clear();
  GramEntry entry;
  if (!FindGram(gram, &entry)) return true;
  const uint64_t at = postings_at_ + entry.offset;
  if (at + entry.bytes > log_at_) return false;
  std::vector<char> bytes(entry.bytes);
  if (entry.bytes > 0 && !ReadAt(fd_.get(), bytes.data(), bytes.size(), at)) return false;
  return Crc32(bytes.data(), bytes.size()) == entry.crc &&
         DecodeList(bytes.data(), bytes.size(), entry.count, ids);
}

bool CWordIndex::Candidates(const std::vector<std::vector<uint32_t>>& words, uint32_t always_flag,
                            std::vector<int32_t>* out) {
  out->clear();
  std::vector<uint32_t> grams;
  for (const auto& word : words) grams.insert(grams.end(), word.begin(), word.end());
  SortedGrams(grams);
  if (grams.empty()) return false;
  try {
    std::vector<std::vector<int32_t>> lists(grams.size());
    for (size_t i = 0; i < grams.size(); ++i) {
      if (!ReadPostings(grams[i], &lists[i])) return false;
    }
    std::sort(lists.begin(), lists.end(),
              [](const auto& a, const auto& b) { return a.size() < b.size(); });
    std::vector<int32_t> found = lists.front();
    std::vector<int32_t> next;
    for (size_t i = 1; i < lists.size() && !found.empty(); ++i) {
      next.clear();
      std::set_intersection(found.begin(), found.end(), lists[i].begin(), lists[i].end(),
                            std::back_inserter(next));
      found.swap(next);
    }
    std::vector<int32_t> always;
    if (!ReadPostings(always_flag == kAlwaysSecond ? kAlwaysSecondGram : kAlwaysFirstGram,
                      &always)) {
      return false;
    }
    out->reserve(found.size() + always.size());
    std::set_union(found.begin(), found.end(), always.begin(), always.end(),
                   std::back_inserter(*out));
  } catch (bool) {
    return false;
  }
  // The records after the base hold the latest state of their entries.
  if (!changed_.empty()) {
    out->erase(std::remove_if(out->begin(), out->end(),
                              [this](int32_t id) { return changed_.count(id) != 0; }),
               out->end());
    for (const auto& change : changed_) {
      const Entry& entry = change.second;
      if (entry.flags & kDeleted) continue;
      const bool holds = std::all_of(grams.begin(), grams.end(), [&entry](uint32_t gram) {
        return std::binary_search(entry.grams.begin(), entry.grams.end(), gram);
      });
      if (holds || (entry.flags & always_flag)) {
        out->push_back(entry.id);
      }
    }
    std::sort(out->begin(), out->end());
  }
  return true;
}

bool CWordIndex::LoadEntries() {
  if (entries_loaded_) return entries_sound_;
  entries_loaded_ = true;
  std::vector<char> bytes(size_t{entry_count_} * 12);
  if (!bytes.empty() && !ReadAt(fd_.get(), bytes.data(), bytes.size(), entries_at_)) return false;
  if (Crc32(bytes.data(), bytes.size()) != entries_crc_) return false;
  entries_.resize(entry_count_);
  for (uint32_t i = 0; i < entry_count_; ++i) {
    entries_[i].id = Load<int32_t>(bytes.data() + i * 12);
    entries_[i].owner = Load<int32_t>(bytes.data() + i * 12 + 4);
    entries_[i].flags = Load<uint32_t>(bytes.data() + i * 12 + 8);
  }
  entries_sound_ = std::is_sorted(entries_.begin(), entries_.end(),
                                [](const Entry& a, const Entry& b) { return a.id < b.id; });
  return entries_sound_;
}

bool CWordIndex::FindEntry(int32_t id, Entry* state) {
  auto changed = changed_.find(id);
  if (changed != changed_.end()) {
    if (changed->second.flags & kDeleted) return false;
    *state = changed->second;
    return true;
  }
  if (!LoadEntries()) return false;
  auto found = std::lower_bound(entries_.begin(), entries_.end(), id,
                                [](const Entry& c, int32_t i) { return c.id < i; });
  if (found == entries_.end() || found->id != id) return false;
  *state = *found;
  return true;
}

// --- making the file ----------------------------------------------------------------

bool Rebuild(CObjectDatabase* database, CIndexSource& source) {
  // Uncommitted changes would go into a base stamped with the file as it
  // is without them.
  if (!database || !database->IsOpen() || database->HasChanges() || !source.Follows(database)) {
    return false;
  }
  std::vector<int32_t> ids;
  source.CollectIds(database, &ids);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<Entry> entries;
  CListBuilder builder;
  Entry entry;
  for (int32_t id : ids) {
    CPersistentObject* object = database->GetLoadedObject(id);
    const bool loaded_here = object == nullptr;
    if (!object) object = database->LoadObject(id);
    if (!object) continue;
    if (source.Describe(object, &entry)) {
      builder.AddEntry(entry);
      entry.grams.clear();
      entries.push_back(entry);
    }
    if (loaded_here) database->UnloadObject(object);
  }
  Stamp stamp;
  ++source.counts().rebuilds;
  return StampToKeep(database->GetPath(), &stamp) &&
         WriteBase(IndexPath(database->GetPath()), entries, builder, stamp);
}

bool Compact(const std::string& database_path) {
  CWordIndex index;
  if (!index.OpenCurrent(database_path) || !index.LoadEntries()) return false;
  std::vector<Entry> entries;
  for (const Entry& entry : index.entries_) {
    if (!index.changed_.count(entry.id)) entries.push_back(entry);
  }
  // The changed entries' lists, ascending ids (the records are kept by id).
  std::map<uint32_t, std::vector<int32_t>> added;
  for (const auto& [id, changed] : index.changed_) {
    if (changed.flags & kDeleted) continue;
    for (uint32_t gram : changed.grams) added[gram].push_back(id);
    if (changed.flags & kAlwaysFirst) added[kAlwaysFirstGram].push_back(id);
    if (changed.flags & kAlwaysSecond) added[kAlwaysSecondGram].push_back(id);
    Entry entry = changed;
    entry.grams.clear();
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.id < b.id; });
  // Every list of the base without the entries the records replace, merged
  // with theirs.
  std::vector<char> directory(size_t{index.gram_count_} * kEntrySize);
  std::vector<char> lists(index.log_at_ - index.postings_at_);
  if (!directory.empty() &&
      !ReadAt(index.fd_.get(), directory.data(), directory.size(), index.directory_at_)) {
    return false;
  }
  if (!lists.empty() && !ReadAt(index.fd_.get(), lists.data(), lists.size(), index.postings_at_)) {
    return false;
  }
  CListBuilder builder;
  std::vector<int32_t> ids;
  std::vector<int32_t> merged;
  for (uint32_t g = 0; g < index.gram_count_; ++g) {
    const char* entry = directory.data() + size_t{g} * kEntrySize;
    const uint32_t gram = Load<uint32_t>(entry);
    const uint32_t offset = Load<uint32_t>(entry + 4);
    const uint32_t length = Load<uint32_t>(entry + 8);
    if (offset > lists.size() || length > lists.size() - offset) return false;
    const char* list = lists.data() + offset;
    if (Crc32(list, length) != Load<uint32_t>(entry + 16) ||
        !DecodeList(list, length, Load<uint32_t>(entry + 12), &ids)) {
      return false;
    }
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [&index](int32_t id) { return index.changed_.count(id) != 0; }),
              ids.end());
    merged.clear();
    auto more = added.find(gram);
    if (more != added.end()) {
      std::set_union(ids.begin(), ids.end(), more->second.begin(), more->second.end(),
                     std::back_inserter(merged));
      added.erase(more);
    } else {
      merged.swap(ids);
    }
    for (int32_t id : merged) builder.Add(gram, id);
  }
  for (const auto& [gram, more] : added) {
    for (int32_t id : more) builder.Add(gram, id);
  }
  return WriteBase(IndexPath(database_path), entries, builder, index.stamp_);
}

// --- keeping the file ----------------------------------------------------------------

void CIndexKeeper::CommitStarting(CObjectDatabase* database) {
  pending_ = nullptr;
  const std::string path = IndexPath(database->GetPath());
  try {
    if (!source_.Follows(database)) return;
    CWordIndex index;
    // An index that is not current now is no base to add this commit to:
    // the next search makes it again.
    if (!index.OpenCurrent(database->GetPath())) {
      Discard(path);
      return;
    }
    // On the disk before the database is written: after a power cut the
    // database may hold this commit while its modification time does not
    // show it, and then this record, never confirmed, still does.
    if (!Append(path, ChangesRecord(PendingEntries(database, source_)), true)) {
      Discard(path);
      return;
    }
    pending_ = database;
  } catch (...) {
    Discard(path);
  }
}

void CIndexKeeper::CommitEnded(CObjectDatabase* database, bool written) {
  if (database != pending_) return;
  pending_ = nullptr;
  // A commit that failed leaves its changes record unconfirmed, which no
  // search uses.
  if (!written) return;
  const std::string path = IndexPath(database->GetPath());
  Stamp stamp;
  if (!StampToKeep(database->GetPath(), &stamp) || !Append(path, StampRecord(stamp), false)) {
    Discard(path);
    return;
  }
  CWordIndex index;
  if (index.OpenCurrent(database->GetPath()) && index.WantsCompaction()) {
    if (!Compact(database->GetPath())) Discard(path);
  }
}

}  // namespace word_index
