// One request's database work, as a whole process, on the object store and
// on SQLite: what a user waits for, since every request is a fresh process.
//
//   request_bench prepare DIRECTORY [COUNT]
//     writes DIRECTORY/request.odb with its mirror (COUNT members, default
//     100,000, in a "UniqueStringMap" under their keys) and
//     DIRECTORY/request.sqlite (the same rows in an indexed table).
//   request_bench store|sqlite DIRECTORY
//     one request: opens the database read-write (the store as a request's
//     database layer does, mirror check included; SQLite with a new
//     connection and synchronous=FULL), finds 20 keys, reads each member,
//     changes 3 of them and commits (the store with its mirror; SQLite in
//     one transaction).
//   request_bench compare DIRECTORY [ROUNDS]
//     times ROUNDS requests on each side as whole processes of this program,
//     the two sides taking turns (and turns at going first) so that both see
//     the same load; prints each side's median time and peak resident size
//     and the median of the rounds' ratios (object store / SQLite).
//
// bench/request_bench.sh prepares a directory and runs the comparison.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/bench_support.h"
#include "framework/files/database_files.h"
#include "framework/files/file_paths.h"
#include "store/maps/object_map.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"

namespace {

using bench::Check;
using bench::Exec;

constexpr int32_t kReadWrite = 3;
constexpr int32_t kLookups = 20;
constexpr int32_t kChanges = 3;

uint64_t Mix(uint64_t z) {
  z += 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The key of member i: 12 to 20 letters and digits, computed from i alone so
// that a request needs nothing but its numbers.
std::string KeyOf(int32_t i) {
  static const char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  uint64_t bits = Mix(static_cast<uint64_t>(i) * 2 + 1);
  std::string key(12 + bits % 9, ' ');
  uint64_t more = Mix(bits);
  for (size_t k = 0; k < key.size(); ++k) {
    if (k % 10 == 0 && k > 0) more = Mix(more);
    key[k] = kLetters[more % 62];
    more /= 62;
  }
  return key;
}

std::string OdbPath(const std::string& dir) { return dir + "/request.odb"; }
std::string SqlitePath(const std::string& dir) { return dir + "/request.sqlite"; }

CValue Wide(const std::string& text) {
  CValue value;
  value.SetText(text.c_str());
  return value;
}

void InitLocale() {
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
}

// The members a request looks at: spread over the whole key space.
int32_t MemberOfLookup(int32_t lookup, int32_t count) {
  return static_cast<int32_t>(Mix(0x5EED0000u + static_cast<uint64_t>(lookup)) %
                              static_cast<uint64_t>(count));
}

// --- preparing ---------------------------------------------------------------------

void PrepareStore(const std::string& dir, int32_t count) {
  const std::string path = OdbPath(dir);
  CObjectDatabase database;
  Check(database.Create(path, kReadWrite), "create");
  auto* map = dynamic_cast<CObjectMap*>(database.CreateObject("UniqueStringMap"));
  Check(map && database.SetRootObject("Members", map), "map");
  for (int32_t i = 0; i < count; ++i) {
    const std::string key = KeyOf(i);
    CPersistentObject* member = database.CreateObject("Object");
    member->SetPropertyText("Name", key.c_str());
    member->SetPropertyInt("Count", 0);
    member->SetPropertyTimeStamp("Created", 1700000000 + i);
    Check(map->Add(Wide(key), member) == 1, "add");
  }
  Check(database.Commit(true), "commit");
  database.Close();
  std::filesystem::copy_file(path, CObjectDatabase::GetMirrorPath(path),
                             std::filesystem::copy_options::overwrite_existing);
}

void PrepareSqlite(const std::string& dir, int32_t count) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(SqlitePath(dir).c_str(), &db) == SQLITE_OK, "sqlite open");
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db,
       "CREATE TABLE members(id INTEGER PRIMARY KEY, key TEXT, name TEXT, count INTEGER, "
       "created INTEGER)");
  Exec(db, "CREATE UNIQUE INDEX members_key ON members(key)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO members(key, name, count, created) VALUES(?, ?, 0, ?)",
                           -1, &insert, nullptr) == SQLITE_OK,
        "prepare insert");
  for (int32_t i = 0; i < count; ++i) {
    const std::string key = KeyOf(i);
    sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, 1700000000 + i);
    Check(sqlite3_step(insert) == SQLITE_DONE, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

void Prepare(const std::string& dir, int32_t count) {
  std::unordered_set<std::string> keys;
  for (int32_t i = 0; i < count; ++i) Check(keys.insert(KeyOf(i)).second, "distinct keys");
  std::filesystem::remove(OdbPath(dir));
  std::filesystem::remove(CObjectDatabase::GetMirrorPath(OdbPath(dir)));
  std::filesystem::remove(SqlitePath(dir));
  PrepareStore(dir, count);
  PrepareSqlite(dir, count);
}

// --- one request -------------------------------------------------------------------

void StoreRequest(const std::string& dir) {
  InitLocale();
  CFilePaths paths;
  CDatabaseFiles files(paths);
  CObjectDatabase database;
  Check(files.OpenDatabaseFile(database, OdbPath(dir).c_str(), kOpenWritable, 0, nullptr, true) ==
            1,
        "open");
  auto* map = dynamic_cast<CObjectMap*>(database.GetRootObject("Members"));
  Check(map != nullptr, "map");
  const int32_t count = map->GetCount();
  for (int32_t lookup = 0; lookup < kLookups; ++lookup) {
    const std::string key = KeyOf(MemberOfLookup(lookup, count));
    CObjectRef* entry = map->FindKey(Wide(key));
    CPersistentObject* member = entry ? entry->GetObject(&database) : nullptr;
    Check(member && std::strcmp(member->GetProperty("Name").AsText(), key.c_str()) == 0, "find");
    if (lookup < kChanges) member->SetPropertyInt("Count", member->GetProperty("Count").AsInt() + 1);
  }
  Check(database.Commit(true), "commit");
  database.Close();
}

void SqliteRequest(const std::string& dir) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(SqlitePath(dir).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
        "sqlite open");
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db, "BEGIN IMMEDIATE");
  sqlite3_stmt* count_rows = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* update = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT max(id) FROM members", -1, &count_rows, nullptr) ==
                SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT id, name, count FROM members WHERE key = ?", -1,
                               &select, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "UPDATE members SET count = ? WHERE id = ?", -1, &update,
                               nullptr) == SQLITE_OK,
        "prepare");
  Check(sqlite3_step(count_rows) == SQLITE_ROW, "count");
  const int32_t count = sqlite3_column_int(count_rows, 0);
  for (int32_t lookup = 0; lookup < kLookups; ++lookup) {
    const std::string key = KeyOf(MemberOfLookup(lookup, count));
    sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    Check(sqlite3_step(select) == SQLITE_ROW, "select");
    Check(std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)), key.c_str()) ==
              0,
          "find");
    if (lookup < kChanges) {
      sqlite3_bind_int(update, 1, sqlite3_column_int(select, 2) + 1);
      sqlite3_bind_int64(update, 2, sqlite3_column_int64(select, 0));
      Check(sqlite3_step(update) == SQLITE_DONE, "update");
      sqlite3_reset(update);
    }
    sqlite3_reset(select);
  }
  sqlite3_finalize(count_rows);
  sqlite3_finalize(select);
  sqlite3_finalize(update);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// --- comparing ---------------------------------------------------------------------

struct Run {
  double seconds = 0;
  long peak_kib = 0;
};

// One request as a process of its own: the wall time from fork to reaping,
// and the child's peak resident size.
Run TimeRequest(const char* side, const std::string& dir) {
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  Check(child >= 0, "fork");
  if (child == 0) {
    execl("/proc/self/exe", "request_bench", side, dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  Check(wait4(child, &status, 0, &usage) == child, "wait");
  clock_gettime(CLOCK_MONOTONIC, &end);
  Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "request");
  return {static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9,
          usage.ru_maxrss};
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Compare(const std::string& dir, int32_t rounds) {
  for (int warmup = 0; warmup < 5; ++warmup) {
    TimeRequest("store", dir);
    TimeRequest("sqlite", dir);
  }
  std::vector<double> store_seconds, sqlite_seconds, ratios;
  std::vector<long> store_peaks, sqlite_peaks;
  for (int32_t round = 0; round < rounds; ++round) {
    Run store, sqlite;
    if (round % 2 == 0) {
      store = TimeRequest("store", dir);
      sqlite = TimeRequest("sqlite", dir);
    } else {
      sqlite = TimeRequest("sqlite", dir);
      store = TimeRequest("store", dir);
    }
    store_seconds.push_back(store.seconds);
    sqlite_seconds.push_back(sqlite.seconds);
    ratios.push_back(store.seconds / sqlite.seconds);
    store_peaks.push_back(store.peak_kib);
    sqlite_peaks.push_back(sqlite.peak_kib);
  }
  const long store_peak = Median(store_peaks);
  const long sqlite_peak = Median(sqlite_peaks);
  std::printf("%-32s %s %8.4f s   SQLite %8.4f s   ratio %.2f\n",
              "request (whole process, median)", "object store", Median(store_seconds),
              Median(sqlite_seconds), Median(ratios));
  std::printf("%-32s %s %8ld KiB SQLite %8ld KiB ratio %.2f\n", "request peak resident size",
              "object store", store_peak, sqlite_peak,
              static_cast<double>(store_peak) / static_cast<double>(sqlite_peak));
}

int Usage() {
  std::fprintf(stderr,
               "usage: request_bench prepare DIRECTORY [COUNT]\n"
               "       request_bench store|sqlite DIRECTORY\n"
               "       request_bench compare DIRECTORY [ROUNDS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string dir = argv[2];
  try {
    if (command == "prepare") {
      const int32_t count = argc > 3 ? std::atoi(argv[3]) : 100000;
      if (count <= 0) return Usage();
      InitLocale();
      Prepare(dir, count);
      return 0;
    }
    if (command == "compare") {
      const int32_t rounds = argc > 3 ? std::atoi(argv[3]) : 60;
      if (rounds <= 0) return Usage();
      Compare(dir, rounds);
      return 0;
    }
    if (command == "store") {
      StoreRequest(dir);
    } else if (command == "sqlite") {
      SqliteRequest(dir);
    } else {
      return Usage();
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "request_bench: %s failed\n", error.what());
    return 1;
  } catch (int code) {
    std::fprintf(stderr, "request_bench: error %d\n", code);
    return 1;
  }
  return 0;
}
