// The bytes a database file holds after a fixed run of operations must
// never change: files written by earlier builds have to open, and a file
// written now has to be the very file an earlier build wrote for the same
// operations. The run below touches every stored form the store itself
// writes (records with values of each kind, children, relations, lists,
// text-, Unicode-, number-, date- and timestamp-keyed maps with splits over
// several levels, removals that free and reuse blocks, mirrored and plain
// commits, a reload and a reopen); its files are compared with digests
// taken from the code that first wrote them, and the small variant with a
// stored copy of the whole file, which must also still read back. Since
// records are written compact, the small file of the builds before them is
// kept too, as a file that must still read and take changes; and so is the
// small file of the builds that gave every record at least 64 bytes and
// wrote its names out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/base/little_endian.h"
#include "store/base/md5_hex.h"
#include "store/base/scratch_dir.h"
#include "store/file/object_heap.h"
#include "store/maps/object_map.h"
#include "store/objects/date_time.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/list.h"
#include "store/time/date.h"
#include "store/time/time_of_day.h"

#ifndef QRV_STORE_TESTDATA
#error "QRV_STORE_TESTDATA must name the directory of the stored files"
#endif

namespace {

constexpr int32_t kReadWrite = 3;

// A fixed sequence of numbers, the same on every machine and library.
class Sequence {
 public:
  uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 8 to 23 letters and digits; distinct for distinct draws in practice,
  // and the run checks that the maps took every one.
  std::string Key() {
    static const char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t bits = Next();
    std::string key(8 + bits % 16, ' ');
    for (char& c : key) c = kLetters[Next() % 62];
    return key;
  }

 private:
  uint64_t state_ = 20240601;
};

CValue Wide(const std::string& text) {
  CValue value;
  value.SetText(text.c_str());
  return value;
}

CValue WideUnits(const char16_t* units) {
  CValue value;
  value.SetUTF16(units);
  return value;
}

CDate DateOf(int year, int month, int day) {
  CDate date;
  date.Set(year, month, day);
  return date;
}

CStoreObject* NewRecord(CObjectDatabase& db) {
  return static_cast<CStoreObject*>(db.CreateObject("Object"));
}

CObjectMap* NewMap(CObjectDatabase& db, const char* class_name, const char* name) {
  auto* map = dynamic_cast<CObjectMap*>(db.CreateObject(class_name));
  EXPECT_NE(map, nullptr) << class_name;
  EXPECT_TRUE(db.SetRootObject(name, map));
  return map;
}

CObjectMap* MapOf(CObjectDatabase& db, const char* name) {
  auto* map = dynamic_cast<CObjectMap*>(db.GetRootObject(name));
  EXPECT_NE(map, nullptr) << name;
  return map;
}

// Every value kind the store writes, on one record.
void SetEveryKind(CStoreObject& record, int32_t n) {
  record.SetPropertyInt("Int", n);
  record.SetPropertyInt("Negative", -n - 1);
  record.SetPropertyDouble("Double", n + 0.25);
  CValue narrow;
  narrow.SetNarrowText("narrow bytes", 12);
  record.SetProperty("Narrow", narrow);
  record.SetPropertyTimeStamp("Stamp", 1700000000 + n);
  record.SetPropertyDate("Date", DateOf(2004, 3, 2));
  record.SetPropertyTime("Time", CTimeOfDay{10, 30, 15, 0});
  CDateTime moment;
  moment.date = DateOf(2026, 12, 17);
  moment.time = CTimeOfDay{23, 59, 58, 50};
  record.SetPropertyDateTime("Moment", moment);
  record.SetProperty("Wide", WideUnits(u"\u65e5\u672c\u8a9e text"));
  record.SetPropertyText("Empty text", "");
}

struct RunShape {
  int32_t growth_unit;
  int32_t text_keys;  // members of the text-keyed map
};

// Adds `count` members to the text map and records their keys.
void AddTextMembers(CObjectDatabase& db, CObjectMap& map, Sequence& sequence, int32_t count,
                    std::vector<std::string>& keys) {
  for (int32_t i = 0; i < count; ++i) {
    const std::string key = sequence.Key();
    CStoreObject* member = NewRecord(db);
    member->SetPropertyText("Name", key.c_str());
    member->SetPropertyInt("Count", static_cast<int32_t>(keys.size()));
    ASSERT_EQ(map.Add(Wide(key), member), 1) << key;
    keys.push_back(key);
  }
}

// The fixed run. Leaves the database closed.
void WriteRun(const std::string& path, const RunShape& shape) {
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
  SetCurrentLocaleObject(nullptr);
  Sequence sequence;
  std::vector<std::string> keys;

  CObjectDatabase db(shape.growth_unit);
  ASSERT_TRUE(db.Create(path, kReadWrite));
  // The mirror a request's database layer keeps beside the file.
  std::filesystem::copy_file(path, CObjectDatabase::GetMirrorPath(path));

  // First commit: records, children, relations, a list and every map family.
  CStoreObject* root = db.GetRoot();
  SetEveryKind(*root, 1);
  CStoreObject* left = NewRecord(db);
  CStoreObject* right = NewRecord(db);
  SetEveryKind(*left, 2);
  left->SetObject("Detail", NewRecord(db));
  ASSERT_EQ(root->SetObject("Left", left), 1);
  ASSERT_EQ(root->SetObject("Right", right), 1);
  ASSERT_TRUE(left->AddRelation("Peer", right, "Peer", 0));
  auto* list = dynamic_cast<CList*>(db.CreateObject("List"));
  ASSERT_TRUE(db.SetRootObject("List", list));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(list->InsertAt(-1, NewRecord(db)), 1);

  CObjectMap* text = NewMap(db, "StringMap", "Text");
  AddTextMembers(db, *text, sequence, shape.text_keys, keys);
  CObjectMap* unique = NewMap(db, "UniqueStringMap", "Unique");
  CObjectMap* wide = NewMap(db, "UStringMap", "WideText");
  CObjectMap* numbers = NewMap(db, "DWordMap", "Numbers");
  CObjectMap* dates = NewMap(db, "DateMap", "Dates");
  CObjectMap* stamps = NewMap(db, "TimeStampMap", "Stamps");
  for (int32_t i = 0; i < 120; ++i) {
    ASSERT_EQ(unique->Add(Wide(keys[static_cast<size_t>(i) % keys.size()] + "u"), NewRecord(db)),
              1);
    ASSERT_EQ(wide->Add(WideUnits(i % 2 ? u"\u3042\u3044" : u"\u30a2"), NewRecord(db)), 1);
    ASSERT_EQ(numbers->Add(CValue(static_cast<int32_t>(sequence.Next() % 100000) - 50000),
                           NewRecord(db)),
              1);
    CValue date;
    date.SetDate(DateOf(2000 + i % 30, 1 + i % 12, 1 + i % 28));
    ASSERT_EQ(dates->Add(date, NewRecord(db)), 1);
    CValue stamp;
    stamp.SetTimeStamp(1000000000 + static_cast<int32_t>(sequence.Next() % 100000000));
    ASSERT_EQ(stamps->Add(stamp, NewRecord(db)), 1);
  }
  ASSERT_TRUE(db.Commit(true));

  // Second commit: removals that free blocks, changed members, new keys
  // that reuse the freed space.
  for (size_t i = 0; i < keys.size(); i += 7) {
    CObjectRef* entry = text->FindKey(Wide(keys[i]));
    ASSERT_NE(entry, nullptr) << keys[i];
    ASSERT_EQ(text->Remove(Wide(keys[i]), entry->GetObjectId()), 1) << keys[i];
  }
  for (size_t i = 3; i < keys.size(); i += 11) {
    CObjectRef* entry = text->FindKey(Wide(keys[i]));
    if (!entry) continue;
    auto* member = static_cast<CStoreObject*>(entry->GetObject(&db));
    ASSERT_NE(member, nullptr);
    member->SetPropertyText("Name", (keys[i] + " changed, and longer than it was before").c_str());
  }
  ASSERT_TRUE(right->Delete());
  ASSERT_TRUE(db.Commit(true));
  AddTextMembers(db, *text, sequence, shape.text_keys / 4, keys);
  ASSERT_TRUE(db.Commit(true));

  // A reload, then a commit without the mirror.
  ASSERT_TRUE(db.CommitAndReload(true));
  root = db.GetRoot();
  root->SetPropertyText("After reload", "plain commit");
  ASSERT_TRUE(db.RemoveRootObject("List"));
  ASSERT_TRUE(db.Commit(false));
  db.Close();
  // The plain commit left the mirror behind; a fresh copy, as the database
  // layer would make on the next open.
  std::filesystem::copy_file(path, CObjectDatabase::GetMirrorPath(path),
                             std::filesystem::copy_options::overwrite_existing);

  // Reopened: a mirrored commit of a few changes, as a request makes.
  ASSERT_TRUE(db.Open(path, kReadWrite));
  text = MapOf(db, "Text");
  for (size_t i = 1; i < keys.size(); i += 997) {
    CObjectRef* entry = text->FindKey(Wide(keys[i]));
    if (!entry) continue;
    auto* member = static_cast<CStoreObject*>(entry->GetObject(&db));
    member->SetPropertyInt("Count", member->GetProperty("Count").AsInt() + 1000);
  }
  ASSERT_EQ(MapOf(db, "Numbers")->GetCount(), 120);
  ASSERT_TRUE(db.Commit(true));
  db.Close();
}

// The file's bytes as the builds before the recorded length wrote them: the
// header's last word, 0 then, now records the file's length, which it must;
// the flag word's last byte, 0 then, names the stored form's generation, and
// the table record's first word, 0 then, counts the commits.
std::string WithoutRecordedLength(std::string bytes) {
  if (bytes.size() < 48) return bytes;
  auto word = [&bytes](size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
  };
  EXPECT_EQ(word(12), bytes.size()) << "the header records the file's length";
  EXPECT_EQ(static_cast<uint8_t>(bytes[3]), CObjectDatabase::kStoredGeneration);
  const uint32_t table = word(4);
  EXPECT_EQ(table, 28u);
  EXPECT_GT(word(table), 0u) << "the commits are counted";
  bytes.replace(12, 4, 4, '\0');
  bytes[3] = '\0';
  bytes.replace(table, 4, 4, '\0');
  return bytes;
}

std::string Digest(const std::string& path) {
  const std::string bytes = WithoutRecordedLength(ScratchDir::ReadAll(path));
  std::string hex;
  GetMD5Hex(hex, bytes.data(), static_cast<int32_t>(bytes.size()));
  return hex;
}

TEST(WrittenBytesTest, DefaultFileOfAFixedRunKeepsItsBytes) {
  ScratchDir dir;
  const std::string path = dir.Path("run.odb");
  WriteRun(path, {CObjectDatabase::kGrowthUnit, 6000});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(std::filesystem::file_size(path), 1048576u);
  // The trailer names the generation too, so its bytes follow a raise of it.
  EXPECT_EQ(Digest(path), "4cd5032e446ec59d08b2a45157dba0cd");
  EXPECT_EQ(ScratchDir::ReadAll(path), ScratchDir::ReadAll(CObjectDatabase::GetMirrorPath(path)))
      << "the mirror is a byte copy after a mirrored commit";
}

// What the fixed run leaves in a file, read back.
void ExpectTheRun(CObjectDatabase& db) {
  CStoreObject* root = db.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetProperty("Int").AsInt(), 1);
  EXPECT_EQ(root->GetProperty("Double").AsDouble(), 1.25);
  EXPECT_STREQ(root->GetProperty("Narrow").AsText(), "narrow bytes");
  EXPECT_EQ(root->GetProperty("Stamp").AsTimeStamp(), 1700000001);
  EXPECT_EQ(root->GetProperty("Moment").AsDateTime().time.hundredths, 50);
  EXPECT_EQ(root->GetProperty("Wide").AsUString().text(), u"\u65e5\u672c\u8a9e text");
  EXPECT_STREQ(root->GetProperty("After reload").AsText(), "plain commit");
  auto* left = static_cast<CStoreObject*>(root->GetObject("Left"));
  ASSERT_NE(left, nullptr);
  EXPECT_NE(left->GetObject("Detail"), nullptr);
  EXPECT_EQ(left->GetRelation("Peer"), nullptr) << "its partner was deleted";
  for (const char* name : {"Unique", "WideText", "Numbers", "Dates", "Stamps"}) {
    EXPECT_EQ(MapOf(db, name)->GetCount(), 120) << name;
  }
  // 150 keys, every seventh removed, a quarter as many added again.
  CObjectMap* text = MapOf(db, "Text");
  EXPECT_EQ(text->GetCount(), 150 - 22 + 37);
  text->SetCanIterate(true);
  CMapIterator* walk = text->StartIteration();
  int32_t walked = 0;
  std::string previous;
  while (walk->Next()) {
    const std::string name = walk->Current()->GetProperty("Name").AsText();
    EXPECT_LT(previous, name);
    previous = name;
    ++walked;
  }
  EXPECT_EQ(walked, text->GetCount());
}

TEST(WrittenBytesTest, SmallFileEqualsItsStoredCopyWhichStillReads) {
  ScratchDir dir;
  const std::string path = dir.Path("small.odb");
  WriteRun(path, {0, 150});
  ASSERT_FALSE(HasFatalFailure());
  const char* stored_path = QRV_STORE_TESTDATA "/fixed_run_small_coded.odb";
  // QRV_UPDATE_GOLDEN=1 makes the stored copy anew, for a change of the
  // stored form that is meant.
  const char* update = std::getenv("QRV_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    const std::string bytes = WithoutRecordedLength(ScratchDir::ReadAll(path));
    ScratchDir::WriteAll(stored_path, bytes.substr(0, bytes.size() - CObjectHeap::kTrailerBlock));
  }
  // The stored copy is a file of a build before the recorded length, which
  // must open as it is.
  const std::string stored = ScratchDir::ReadAll(stored_path);
  ASSERT_FALSE(stored.empty());
  std::string written = WithoutRecordedLength(ScratchDir::ReadAll(path));
  // The stored copy is also of a build before the count trailer: without a
  // growth unit, the blocks lie where they lay, and the trailer after them
  // holds the count the table's record holds.
  ASSERT_GT(written.size(), stored.size());
  const size_t trailer = written.size() - CObjectHeap::kTrailerBlock;
  uint32_t count = 0;
  int32_t generation = 0;
  ASSERT_TRUE(CObjectHeap::DecodeTrailer(reinterpret_cast<const uint8_t*>(written.data()) + trailer,
                                         static_cast<int64_t>(trailer), &count, &generation));
  const std::string raw = ScratchDir::ReadAll(path);
  EXPECT_EQ(count, static_cast<uint32_t>(LoadInt32(reinterpret_cast<const uint8_t*>(raw.data()) + 28)));
  EXPECT_EQ(generation, CObjectDatabase::kStoredGeneration);
  written.resize(trailer);
  EXPECT_EQ(written.size(), stored.size());
  EXPECT_TRUE(written == stored) << "the file differs from the stored copy";

  const std::string copy = dir.Path("stored.odb");
  ScratchDir::WriteAll(copy, stored);
  CObjectDatabase db;
  ASSERT_TRUE(db.Open(copy, CObjectDatabase::kModeReadOnly));
  ExpectTheRun(db);
}

// The same run as earlier builds wrote it: before compact records (every
// record in the fixed forms), and with compact records in blocks of at
// least 64 bytes with their names written out. Each reads back whole,
// takes changes (its changed records then written as now beside the
// others), and reads back whole again.
TEST(WrittenBytesTest, FilesOfEarlierFormsReadAndTakeChanges) {
  for (const char* earlier : {"fixed_run_small.odb", "fixed_run_small_compact.odb"}) {
    SCOPED_TRACE(earlier);
    ScratchDir dir;
    const std::string copy = dir.Path("earlier.odb");
    ScratchDir::WriteAll(copy,
                         ScratchDir::ReadAll(std::string(QRV_STORE_TESTDATA "/") + earlier));
    {
      CObjectDatabase db;
      ASSERT_TRUE(db.Open(copy, CObjectDatabase::kModeReadOnly));
      ExpectTheRun(db);
    }
    {
      CObjectDatabase db;
      ASSERT_TRUE(db.Open(copy, kReadWrite));
      CStoreObject* root = db.GetRoot();
      root->SetPropertyInt("Int", 1);
      CObjectMap* text = MapOf(db, "Text");
      text->SetCanIterate(true);
      CMapIterator* walk = text->StartIteration();
      for (int32_t i = 0; walk->Next(); ++i) {
        if (i % 3 == 0) walk->Current()->SetPropertyInt("Count", i);
      }
      ASSERT_TRUE(db.Commit(false));
    }
    CObjectDatabase db;
    ASSERT_TRUE(db.Open(copy, CObjectDatabase::kModeReadOnly));
    ExpectTheRun(db);
    CObjectMap* text = MapOf(db, "Text");
    text->SetCanIterate(true);
    CMapIterator* walk = text->StartIteration();
    for (int32_t i = 0; walk->Next(); ++i) {
      if (i % 3 != 0) continue;
      EXPECT_EQ(walk->Current()->GetProperty("Count").AsInt(), i);
    }
  }
}

}  // namespace
