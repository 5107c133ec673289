// A text-keyed ordered map against SQLite with an indexed table, on the same
// data in the same run.
//
// Inserts COUNT random text keys of 12 to 20 bytes into a "StringMap", each
// with one new member object whose "Name" is the key, and commits once;
// reopens the file read-only; looks up LOOKUPS random keys of the set and
// reads each member's "Name"; walks the whole map in key order reading every
// "Name". SQLite gets a table of (key, name) with an index on the key,
// filled in one transaction (synchronous=FULL, as the store flushes its
// commit), looked up with a prepared statement and walked by
// "ORDER BY key", which runs along the index. Prints both times per phase
// and the ratio (map time / SQLite time).
//
//   string_map_bench [COUNT] [LOOKUPS] [DIRECTORY]
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "store/maps/object_map.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"

namespace {

using bench::Check;
using bench::Exec;
using bench::Seconds;

constexpr int32_t kReadWrite = 3;

// Draws keys until count distinct ones exist. The set only rejects repeats; the vector keeps the
// order of drawing, so both sides insert in random order, not sorted. The generator comes by
// reference, so the caller's later draws continue the same sequence.
std::vector<std::string> RandomKeys(int32_t count, std::mt19937& random) {
  static const char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uniform_int_distribution<int> length(12, 20);
  // Both bounds are inclusive. The array holds 62 characters and the closing NUL, so sizeof gives
  // 63 and 63 - 2 = 61 is the index of the last digit; a bound of 62 could put a NUL into a key.
  std::uniform_int_distribution<int> letter(0, static_cast<int>(sizeof kLetters) - 2);
  std::set<std::string> seen;
  std::vector<std::string> keys;
  while (static_cast<int32_t>(keys.size()) < count) {
    std::string key(static_cast<size_t>(length(random)), ' ');
    for (char& c : key) c = kLetters[letter(random)];
    // A repeated key adds nothing to the vector, so the loop draws again. Distinct keys matter
    // because both walks demand strictly rising names.
    if (seen.insert(key).second) keys.push_back(key);
  }
  return keys;
}

CValue Wide(const std::string& text) {
  CValue value;
  value.SetText(text.c_str());
  return value;
}

// The one input both sides share. Each lookup is a copy of some entry of keys and may occur more
// than once, so a lookup that finds nothing is an error. The SQLite side binds these strings
// without copying, so they must stay unchanged while it runs.
struct Workload {
  std::vector<std::string> keys;
  std::vector<std::string> lookups;
};

// --- the object store --------------------------------------------------------------

void StoreInsert(const std::string& path, const Workload& work) {
  // Local to this function, so its destruction counts towards the insert time.
  CObjectDatabase database;
  Check(database.Create(path, kReadWrite), "create");
  auto* map = dynamic_cast<CObjectMap*>(database.CreateObject("StringMap"));
  // Stored under the root name that StoreOpen asks for later.
  Check(map && database.SetRootObject("Map", map), "map");
  for (const std::string& key : work.keys) {
    CPersistentObject* member = database.CreateObject("Object");
    member->SetPropertyText("Name", key.c_str());
    Check(map->Add(Wide(key), member) == 1, "add");
  }
  Check(database.Commit(true), "commit");
}

// The map is reached through the caller's database, which has to stay open until the last use of
// the map.
CObjectMap* StoreOpen(CObjectDatabase& database, const std::string& path) {
  Check(database.Open(path, CObjectDatabase::kModeReadOnly), "open");
  auto* map = dynamic_cast<CObjectMap*>(database.GetRootObject("Map"));
  Check(map != nullptr, "map");
  return map;
}

void StoreLookups(CObjectMap* map, const Workload& work) {
  for (const std::string& key : work.lookups) {
    CObjectRef* entry = map->FindKey(Wide(key));
    // A missing key becomes a null member, which the check below reports before anything
    // dereferences it.
    CPersistentObject* member = entry ? entry->GetObject(map->GetDatabase()) : nullptr;
    Check(member && std::strcmp(member->GetProperty("Name").AsText(), key.c_str()) == 0, "lookup");
  }
}

// Checks order as well as completeness: each name must be greater than the one before, and the
// number of steps must equal count. The comparison is by bytes, so digits come before capitals and
// capitals before small letters. The empty starting value lets the first name pass.
void StoreWalk(CObjectMap* map, int32_t count) {
  map->SetCanIterate(true);
  CMapIterator* iterator = map->StartIteration();
  int32_t walked = 0;
  std::string previous;
  while (iterator->Next()) {
    const char* name = iterator->Current()->GetProperty("Name").AsText();
    Check(previous.compare(name) < 0, "order");
    previous = name;
    ++walked;
  }
  Check(walked == count, "walk");
}

// --- SQLite ------------------------------------------------------------------------

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  // The statement's own text serves as the label of the check. The caller has to finalize the
  // result.
  Check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK, sql);
  return statement;
}

void SqliteInsert(const std::string& path, const Workload& work) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite open");
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db, "CREATE TABLE members(id INTEGER PRIMARY KEY, key TEXT, name TEXT)");
  // Created before the rows, so every insert also updates the index and that work falls within the
  // timed phase.
  Exec(db, "CREATE INDEX members_key ON members(key)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = Prepare(db, "INSERT INTO members(key, name) VALUES(?, ?)");
  for (const std::string& key : work.keys) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of a copy; the key lives in the workload
    // and outlasts the step.
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    Check(sqlite3_step(insert) == SQLITE_DONE, "insert");
    // A stepped statement must be reset before it accepts new bindings.
    sqlite3_reset(insert);
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements.
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// Returns with the transaction still open. A plain BEGIN takes no lock until the first SELECT; the
// read lock then lasts through lookups and walk until SqliteClose.
sqlite3* SqliteOpen(const std::string& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
        "sqlite open");
  // One read transaction, as the object store holds its file for the run.
  Exec(db, "BEGIN");
  return db;
}

void SqliteLookups(sqlite3* db, const Workload& work) {
  sqlite3_stmt* select = Prepare(db, "SELECT name FROM members WHERE key = ?");
  for (const std::string& key : work.lookups) {
    sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    Check(sqlite3_step(select) == SQLITE_ROW, "select");
    Check(std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), key.c_str()) ==
              0,
          "lookup");
    // Comes after the comparison because resetting invalidates the column text.
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
}

void SqliteWalk(sqlite3* db, int32_t count) {
  sqlite3_stmt* select = Prepare(db, "SELECT name FROM members ORDER BY key");
  int32_t walked = 0;
  std::string previous;
  // An error ends this loop just as the last row does; the count check below tells them apart.
  while (sqlite3_step(select) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    Check(previous.compare(name) < 0, "order");
    // Copies the text, since the next step invalidates the pointer.
    previous = name;
    ++walked;
  }
  sqlite3_finalize(select);
  Check(walked == count, "walk");
}

void SqliteClose(sqlite3* db) {
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi yields 0 for text that is no number, so such an argument ends in the usage message.
  const int32_t count = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int32_t lookups = argc > 2 ? std::atoi(argv[2]) : 10000;
  bench::ScratchDirectory scratch(argc > 3 ? argv[3] : "", "string_map_bench");
  if (count <= 0 || lookups <= 0 || !scratch.ok()) {
    std::fprintf(stderr, "usage: string_map_bench [COUNT] [LOOKUPS] [DIRECTORY]\n");
    return 2;
  }
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
  const std::string odb = scratch.path() + "/bench.odb";
  const std::string sqlite = scratch.path() + "/bench.sqlite";
  int status = 0;
  try {
    // The fixed seed repeats the same keys and lookups from run to run with the same standard
    // library.
    std::mt19937 random(20240501);
    Workload work;
    work.keys = RandomKeys(count, random);
    // The upper bound is inclusive; count is above zero here, so the subtraction cannot wrap.
    std::uniform_int_distribution<size_t> pick(0, work.keys.size() - 1);
    for (int32_t i = 0; i < lookups; ++i) work.lookups.push_back(work.keys[pick(random)]);

    const double store_insert = Seconds([&] { StoreInsert(odb, work); });
    const double sqlite_insert = Seconds([&] { SqliteInsert(sqlite, work); });

    // Declared outside the timed calls because the map from the reopen phase serves the next two
    // phases. Closing is left out of the times on both sides.
    CObjectDatabase database;
    CObjectMap* map = nullptr;
    const double store_open = Seconds([&] { map = StoreOpen(database, odb); });
    const double store_lookups = Seconds([&] { StoreLookups(map, work); });
    const double store_walk = Seconds([&] { StoreWalk(map, count); });
    database.Close();

    sqlite3* db = nullptr;
    const double sqlite_open = Seconds([&] { db = SqliteOpen(sqlite); });
    const double sqlite_lookups = Seconds([&] { SqliteLookups(db, work); });
    const double sqlite_walk = Seconds([&] { SqliteWalk(db, count); });
    SqliteClose(db);

    std::printf("%d keys of 12-20 bytes, one member object each; %d lookups\n", count, lookups);
    bench::Report("map", "insert and commit once", store_insert, sqlite_insert);
    bench::Report("map", "reopen", store_open, sqlite_open);
    bench::Report("map", "look up random keys", store_lookups, sqlite_lookups);
    bench::Report("map", "walk the whole map in order", store_walk, sqlite_walk);
    std::printf("file sizes: map %lld bytes, SQLite %lld bytes\n", bench::FileSize(odb),
                bench::FileSize(sqlite));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "string_map_bench: %s failed\n", error.what());
    status = 1;
  } catch (int code) {
    std::fprintf(stderr, "string_map_bench: error %d\n", code);
    status = 1;
  }
  return status;
}
