// A test fixture for the ordered maps and records: a fresh database in a
// scratch directory, maps created by class name as named top-level
// objects, new generic members, typed key values and a commit-and-reopen.
#ifndef STORE_MAPS_MAP_TEST_FIXTURE_H_
#define STORE_MAPS_MAP_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/base/scratch_dir.h"
#include "store/maps/object_map.h"
#include "store/maps/object_map_node.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/time/date.h"

class MapFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kReadWrite = 3;

  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    ASSERT_TRUE(db_.Create(path_, kReadWrite));
  }

  // A new object of the class, stored as the top-level object `name`.
  template <class T = CObjectMap>
  T* NewStored(const char* class_name, const char* name = "Map") {
    auto* object = dynamic_cast<T*>(db_.CreateObject(class_name));
    EXPECT_NE(object, nullptr) << class_name;
    EXPECT_TRUE(db_.SetRootObject(name, object));
    return object;
  }
  template <class T = CObjectMap>
  T* Load(const char* name = "Map") {
    return dynamic_cast<T*>(db_.GetRootObject(name));
  }
  // A new generic object, not yet stored.
  CStoreObject* NewMember() { return static_cast<CStoreObject*>(db_.CreateObject("Object")); }
  // A generic object stored in the database.
  CStoreObject* NewStoredMember() {
    CStoreObject* member = NewMember();
    member->Insert();
    return member;
  }
  void Reopen() {
    ASSERT_TRUE(db_.Commit(true));
    db_.Close();
    ASSERT_TRUE(db_.Open(path_, kReadWrite));
  }

  static CValue Text(const char* text) {
    CValue value;
    value.SetText(text);
    return value;
  }
  static CValue Date(int year, int month, int day) {
    CDate date;
    date.Set(year, month, day);
    CValue value;
    value.SetDate(date);
    return value;
  }
  static CValue Stamp(int32_t seconds) {
    CValue value;
    value.SetTimeStamp(seconds);
    return value;
  }
  // Keys in the map's order, from the entries alone.
  static std::vector<std::string> Keys(CObjectMap* map) {
    std::vector<std::string> keys;
    if (!map->Seek(CValue::Null, 0)) return keys;
    while (map->Next()) {
      CObjectMapNode* leaf = nullptr;
      CObjectRef* entry = map->GetFirstEntry(&leaf);
      keys.push_back(leaf->DescribeKey(entry));
    }
    return keys;
  }
  // Member ids in iteration order (loading the members).
  static std::vector<int32_t> Walk(CObjectMap* map) {
    map->SetCanIterate(true);
    std::vector<int32_t> ids;
    CMapIterator* iterator = map->StartIteration();
    while (iterator->Next()) ids.push_back(iterator->Current()->GetId());
    return ids;
  }

  ScratchDir dir_;
  std::string path_ = dir_.Path("maps.odb");
  CObjectDatabase db_;
};

#endif  // STORE_MAPS_MAP_TEST_FIXTURE_H_
