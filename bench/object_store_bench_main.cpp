// Object store against SQLite on the same data, in the same run.
//
// Creates N generic objects with three properties each and commits once;
// reopens the file and loads every object by id. SQLite gets the same
// records (each object's stored form as a blob) in a table of id and blob,
// in one transaction, with its default journal and synchronous=FULL, and
// reads every blob back by id into an object, in one read transaction. Prints both times and the
// ratio (object store time / SQLite time).
//
//   object_store_bench [COUNT] [DIRECTORY]
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/memory_stream.h"
#include "store/object_database.h"
#include "store/object_stream.h"
#include "store/store_object.h"

namespace {

constexpr int32_t kReadWrite = 3;

void Fill(CStoreObject& object, int32_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "Object %d", i);
  object.SetPropertyText("Name", name);
  object.SetPropertyInt("Count", i);
  object.SetPropertyTimeStamp("Created", 1700000000 + i);
}

void Check(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(what);
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void StoreCreate(const std::string& path, int32_t count) {
  CObjectDatabase database;
  Check(database.Create(path, kReadWrite), "create");
  for (int32_t i = 1; i <= count; ++i) {
    auto* object = static_cast<CStoreObject*>(database.CreateObject("Object"));
    Fill(*object, i);
    object->Insert();
  }
  Check(database.Commit(true), "commit");
}

void StoreLoad(const std::string& path, int32_t count) {
  CObjectDatabase database;
  Check(database.Open(path, CObjectDatabase::kModeReadOnly), "open");
  for (int32_t i = 1; i <= count; ++i) {
    CPersistentObject* object = database.LoadObject(i + 1);  // id 1 is the root
    Check(object && object->GetProperty("Count").AsInt() == i, "load");
  }
}

void Exec(sqlite3* db, const char* sql) {
  Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
}

void SqliteCreate(const std::string& path, int32_t count) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite open");
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db, "CREATE TABLE objects(id INTEGER PRIMARY KEY, body BLOB)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO objects VALUES(?, ?)", -1, &insert, nullptr) ==
            SQLITE_OK,
        "prepare insert");
  for (int32_t i = 1; i <= count; ++i) {
    CStoreObject object(nullptr);
    Fill(object, i);
    platform::MemoryStream bytes;
    CObjectStream stream(bytes);
    object.Write(stream);
    sqlite3_bind_int(insert, 1, i + 1);
    sqlite3_bind_blob(insert, 2, bytes.bytes().data(), static_cast<int>(bytes.bytes().size()),
                      SQLITE_TRANSIENT);
    Check(sqlite3_step(insert) == SQLITE_DONE, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

void SqliteLoad(const std::string& path, int32_t count) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
        "sqlite open");
  // One read transaction, as the object store holds its file for the run.
  Exec(db, "BEGIN");
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT body FROM objects WHERE id = ?", -1, &select, nullptr) ==
            SQLITE_OK,
        "prepare select");
  for (int32_t i = 1; i <= count; ++i) {
    sqlite3_bind_int(select, 1, i + 1);
    Check(sqlite3_step(select) == SQLITE_ROW, "select");
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(select, 0));
    platform::MemoryStream bytes(std::string(blob, static_cast<size_t>(sqlite3_column_bytes(select, 0))));
    CObjectStream stream(bytes);
    CStoreObject object(nullptr);
    object.Read(stream);
    Check(object.GetProperty("Count").AsInt() == i, "decode");
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

long long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

void Report(const char* what, double ours, double theirs) {
  std::printf("%-28s object store %8.3f s   SQLite %8.3f s   ratio %.2f\n", what, ours, theirs,
              ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t count = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  std::string scratch = dir + "/object_store_bench.XXXXXX";
  if (count <= 0 || !mkdtemp(scratch.data())) {
    std::fprintf(stderr, "usage: object_store_bench [COUNT] [DIRECTORY]\n");
    return 2;
  }
  const std::string odb = scratch + "/bench.odb";
  const std::string sqlite = scratch + "/bench.sqlite";
  int status = 0;
  try {
    const double store_create = Seconds([&] { StoreCreate(odb, count); });
    const double sqlite_create = Seconds([&] { SqliteCreate(sqlite, count); });
    const double store_load = Seconds([&] { StoreLoad(odb, count); });
    const double sqlite_load = Seconds([&] { SqliteLoad(sqlite, count); });
    std::printf("%d objects with three properties each\n", count);
    Report("create and commit once", store_create, sqlite_create);
    Report("reopen and load every id", store_load, sqlite_load);
    std::printf("file sizes: object store %lld bytes, SQLite %lld bytes\n", FileSize(odb),
                FileSize(sqlite));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "object_store_bench: %s failed\n", error.what());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return status;
}
