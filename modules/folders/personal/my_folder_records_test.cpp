/*
 * Checks that the personal folder records survive a trip through a database file. Each test builds
 * objects by class name, hangs them on named root objects, closes and reopens the file through the
 * fixture, and then finds them again by those names. What is checked after the reopen therefore
 * comes from the stored file and not from objects still in memory.
 */
#include "modules/folders/personal/my_folder_records.h"

#include <gtest/gtest.h>

#include <string>

#include "store/base/scratch_dir.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

constexpr int32_t kReadWrite = 3;

CValue Stamp(int32_t seconds) {
  CValue value;
  value.SetTimeStamp(seconds);
  return value;
}

CValue Text(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

CMapIndex* Index(CScriptObject* object) {
  return static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex));
}

class MyFolderRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(database_.Create(Path(), kReadWrite)); }
  std::string Path() const { return dir_.Path("personal.odb"); }
  // The commit comes before the close, since the tests expect their new objects in the file.
  // Object pointers taken earlier are not used again after this call; the tests fetch the objects
  // anew.
  void Reopen() {
    ASSERT_TRUE(database_.Commit(false));
    database_.Close();
    ASSERT_TRUE(database_.Open(Path(), kReadWrite));
  }

  // Declared before the database, so it is destroyed after it: the directory outlives the open
  // file.
  ScratchDir dir_;
  CObjectDatabase database_;
};

// The four relation classes come back under their names in the next test:
// a relation object lives only as an object's relation.
TEST_F(MyFolderRecordsTest, EachClassComesBackUnderItsName) {
  const char* names[] = {"MyFolder", "MyFolderMap", "MyFolderElement"};
  for (const char* name : names) {
    CPersistentObject* object = database_.CreateObject(name);
    ASSERT_NE(object, nullptr) << name;
    ASSERT_TRUE(database_.SetRootObject(name, object)) << name;
  }
  Reopen();
  for (const char* name : names) {
    CScriptObject* object = database_.GetRootObject(name);
    ASSERT_NE(object, nullptr) << name;
    EXPECT_STREQ(static_cast<CPersistentObject*>(object)->GetClassName(), name);
  }
  EXPECT_NE(GetObjectCollection(database_.GetRootObject("MyFolder")), nullptr)
      << "a personal folder is a folder";
  EXPECT_EQ(database_.CreateObject("Folder"), nullptr) << "the base is not registered";
}

TEST_F(MyFolderRecordsTest, EveryIndexKeepsTwoMembersUnderOneKey) {
  CScriptObject* map = database_.CreateObject("MyFolderMap");
  ASSERT_TRUE(database_.SetRootObject("Elements", map));
  auto* folder = static_cast<CStoreObject*>(database_.CreateObject("MyFolder"));
  ASSERT_TRUE(database_.SetRootObject("Folder", folder));
  CScriptObject* first = CreateObjectIn("MyFolderElement", map);
  CScriptObject* second = CreateObjectIn("MyFolderElement", map);
  // Both elements were made in the same second: the element map keeps both.
  ASSERT_EQ(Index(map)->Add(Stamp(1000), first), 1);
  ASSERT_EQ(Index(map)->Add(Stamp(1000), second), 1);

  // One row for each index of the folder. The keys are a time stamp, an integer and texts, one of
  // them a single blank, so equal keys are tried for several value types.
  struct Case {
    const char* relation;
    const char* back_link;
    const char* class_name;
    CValue key;
  } cases[] = {
      {"Elements", "Folder", "MyFolderRelation", Stamp(1000)},
      {"SortBySize", "SortBySizeFolder", "MyFolderSizeRelation", CValue(4)},
      {"SortByFrom", "SortByFromFolder", "MyFolderFromRelation", Text("Mia")},
      {"SortBySubject", "SortBySubjectFolder", "MyFolderSubjectRelation", Text(" ")},
  };
  for (const Case& c : cases) {
    CScriptObject* index = GetRelationObject(folder, c.relation, 4, c.back_link, c.class_name);
    EXPECT_EQ(Index(index)->Add(c.key, first), 1) << c.relation;
    EXPECT_EQ(Index(index)->Add(c.key, second), 1) << c.relation;
  }
  // Ids stay valid across the reopen, so they are noted while the element pointers can still be
  // used.
  const int32_t first_id = first->GetId();
  const int32_t second_id = second->GetId();
  Reopen();

  folder = static_cast<CStoreObject*>(database_.GetRootObject("Folder"));
  for (const Case& c : cases) {
    // Read with GetRelationOfKind and not GetRelationObject, which would make a missing relation
    // and so hide that it was not stored.
    CPersistentObject* index = folder->GetRelationOfKind(c.relation, 4);
    ASSERT_NE(index, nullptr) << c.relation;
    EXPECT_STREQ(index->GetClassName(), c.class_name);
    EXPECT_EQ(index->GetProperty("Count").AsInt(), 2) << c.relation;
    EXPECT_TRUE(Index(index)->Contains(c.key, first_id)) << c.relation;
    EXPECT_TRUE(Index(index)->Contains(c.key, second_id)) << c.relation;
  }
  // Deleting one element from the map takes it out of every index; the
  // other stays.
  map = database_.GetRootObject("Elements");
  // Both elements have the key 1000, so the id is needed to say which one goes.
  ASSERT_EQ(Index(map)->Remove(Stamp(1000), first_id), 1);
  for (const Case& c : cases) {
    CPersistentObject* index = folder->GetRelationOfKind(c.relation, 4);
    // The relation indexes were not touched directly; their count falls from 2 to 1 through the
    // removal from the map alone.
    EXPECT_EQ(index->GetProperty("Count").AsInt(), 1) << c.relation;
    EXPECT_TRUE(Index(index)->Contains(c.key, second_id)) << c.relation;
  }
}

}  // namespace
