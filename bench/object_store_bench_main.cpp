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

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/bench_support.h"
#include "platform/files/memory_stream.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/store_object.h"

namespace {

using bench::Check;
using bench::Exec;
using bench::Seconds;

constexpr int32_t kReadWrite = 3;

void Fill(CStoreObject& object, int32_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "Object %d", i);
  object.SetPropertyText("Name", name);
  object.SetPropertyInt("Count", i);
  object.SetPropertyTimeStamp("Created", 1700000000 + i);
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

}  // namespace

int main(int argc, char** argv) {
  const int32_t count = argc > 1 ? std::atoi(argv[1]) : 100000;
  bench::ScratchDirectory scratch(argc > 2 ? argv[2] : "", "object_store_bench");
  if (count <= 0 || !scratch.ok()) {
    std::fprintf(stderr, "usage: object_store_bench [COUNT] [DIRECTORY]\n");
    return 2;
  }
  const std::string odb = scratch.path() + "/bench.odb";
  const std::string sqlite = scratch.path() + "/bench.sqlite";
  int status = 0;
  try {
    const double store_create = Seconds([&] { StoreCreate(odb, count); });
    const double sqlite_create = Seconds([&] { SqliteCreate(sqlite, count); });
    const double store_load = Seconds([&] { StoreLoad(odb, count); });
    const double sqlite_load = Seconds([&] { SqliteLoad(sqlite, count); });
    std::printf("%d objects with three properties each\n", count);
    bench::Report("object store", "create and commit once", store_create, sqlite_create);
    bench::Report("object store", "reopen and load every id", store_load, sqlite_load);
    std::printf("file sizes: object store %lld bytes, SQLite %lld bytes\n", bench::FileSize(odb),
                bench::FileSize(sqlite));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "object_store_bench: %s failed\n", error.what());
    status = 1;
  }
  return status;
}
