/*
 * Checks the two record classes, which share one interface for numbered fields but store them
 * differently. Record keeps its fields in a list inside the object, in order of first setting;
 * LargeRecord keeps them in a tree of nodes sorted by number and stores little more than a
 * reference to it. The tests set, remove and reload fields, then look at the list or the leaves
 * directly. They also pin where the classes part: the effect of a null value and whether a
 * property set by name survives a reload.
 */
#include "store/records/record.h"

#include <gtest/gtest.h>

#include <vector>

#include "store/maps/large_record.h"
#include "store/maps/large_record_node.h"
#include "store/maps/map_test_fixture.h"
#include "store/maps/object_map_node.h"

namespace {

class RecordTest : public MapFixture {
 protected:
  static std::vector<int32_t> FieldNumbers(const CRecord& record) {
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < record.fields().GetCount(); ++i) {
      numbers.push_back(record.fields().GetAt(i)->number);
    }
    return numbers;
  }
  // The field numbers of a leaf, in order.
  static std::vector<int32_t> LeafKeys(CObjectMapNode* leaf) {
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < leaf->GetEntryCount(); ++i) {
      // The cast is unchecked, so the leaf must come from the field tree of a large record; a node
      // of a string map has other entries.
      keys.push_back(static_cast<CLargeRecordEntry*>(leaf->GetEntry(i))->key);
    }
    return keys;
  }
  static std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> numbers;
    for (int32_t n = from; n <= to; ++n) numbers.push_back(n);
    return numbers;
  }
};

TEST_F(RecordTest, BothClassesAnswerTheRecordInterface) {
  for (const char* class_name : {"Record", "LargeRecord"}) {
    SCOPED_TRACE(class_name);
    auto* record = dynamic_cast<CRecord*>(db_.CreateObject(class_name));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(AsRecord(record), record);
    EXPECT_NE(record->GetInterface(kInterfaceNamedLists), nullptr);
    EXPECT_TRUE(record->IsEmpty());
    ASSERT_EQ(record->SetField(1, CValue(1)), 1);
    EXPECT_FALSE(record->IsEmpty());
    CValue object;
    object.SetObjectRef(record);
    // A field takes plain values but no object reference, here one to the record itself; the
    // refusal leaves the count at 1.
    EXPECT_EQ(record->SetField(2, object), 0);
    EXPECT_EQ(record->GetFieldCount(), 1);
  }
  EXPECT_EQ(AsRecord(NewMember()), nullptr);
}

TEST_F(RecordTest, RecordFieldsKeepTheOrderOfFirstSetting) {
  auto* record = NewStored<CRecord>("Record", "Record");
  record->SetProperty("Name", Text("kept"));
  // The generic object's lists and an empty field list (its count).
  const int32_t empty_size = record->SerializedSize();

  // A null value removes a field and is refused for a missing one.
  EXPECT_EQ(record->SetField(7, CValue()), 0);
  EXPECT_EQ(record->GetFieldCount(), 0);
  ASSERT_EQ(record->SetField(7, CValue(70)), 1);
  ASSERT_EQ(record->SetField(7, CValue()), 1);
  EXPECT_EQ(record->GetFieldCount(), 0);
  EXPECT_EQ(record->GetField(7).GetType(), CValue::kNull);

  ASSERT_EQ(record->SetField(9, Text("nine")), 1);
  ASSERT_EQ(record->SetField(-2, CValue(2)), 1);
  ASSERT_EQ(record->SetField(5, CValue(5)), 1);
  // Setting a number that is already there replaces the value in place, so 9 stays first instead
  // of moving behind 5.
  ASSERT_EQ(record->SetField(9, Text("NINE")), 1);
  EXPECT_EQ(FieldNumbers(*record), (std::vector<int32_t>{9, -2, 5}));
  // Per field its number and the value's stored form.
  EXPECT_EQ(record->SerializedSize(), empty_size + (4 + 12 + 2 * 4) + (4 + 8) + (4 + 8));
  EXPECT_EQ(record->RemoveField(3), 0);
  EXPECT_EQ(record->RemoveField(-2), 1);

  Reopen();
  record = Load<CRecord>("Record");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(FieldNumbers(*record), (std::vector<int32_t>{9, 5}));
  EXPECT_STREQ(record->GetField(9).AsText(), "NINE");
  EXPECT_STREQ(record->GetProperty("Name").AsText(), "kept");
  record->RemoveAllFields();
  EXPECT_TRUE(record->IsEmpty());
  EXPECT_TRUE(record->IsModified());
}

TEST_F(RecordTest, LargeRecordOf101FieldsSplitsAndReloads) {
  auto* record = NewStored<CLargeRecord>("LargeRecord", "Large");
  for (int32_t n = 1; n <= 100; ++n) ASSERT_EQ(record->SetField(n, CValue(n * 10)), 1);
  CObjectMapNode* root = record->GetFieldTree().LoadRootNode();
  ASSERT_TRUE(root->IsLeaf());
  EXPECT_EQ(root->GetEntryCount(), 100);

  // One leaf holds 100 fields. The next one splits it into 1 to 50 and 51 to 100, and 101 then
  // joins the right half.
  ASSERT_EQ(record->SetField(101, CValue(1010)), 1);
  root = record->GetFieldTree().LoadRootNode();
  ASSERT_EQ(root->GetLevel(), 1);
  ASSERT_EQ(root->GetEntryCount(), 2);
  EXPECT_EQ(LeafKeys(root->GetChild(0)), Range(1, 50));
  EXPECT_EQ(LeafKeys(root->GetChild(1)), Range(51, 101));
  // Links carry the smallest number below them and no value.
  auto* link = static_cast<CLargeRecordEntry*>(root->GetEntry(1));
  EXPECT_EQ(link->key, 51);
  EXPECT_EQ(link->value.GetType(), CValue::kNull);
  EXPECT_NE(link->GetObjectId(), 0);
  record->SetProperty("Title", Text("not stored"));
  const int32_t root_id = root->GetId();

  Reopen();
  record = Load<CLargeRecord>("Large");
  ASSERT_NE(record, nullptr);
  // Beyond its header the record stores 8 bytes however many fields it has, because the fields
  // live in the nodes. The numbers 0 and 102 below probe just outside both ends of the tree and
  // give null, not a neighbour's value.
  EXPECT_EQ(record->SerializedSize(), record->GetHeaderSize() + 8);
  EXPECT_EQ(record->GetFieldCount(), 101);
  EXPECT_EQ(record->GetProperty("Count").AsInt(), 101);
  EXPECT_EQ(record->GetFieldTree().GetRootId(), root_id);
  for (int32_t n = 1; n <= 101; ++n) ASSERT_EQ(record->GetField(n).AsInt(), n * 10) << n;
  EXPECT_EQ(record->GetField(0).GetType(), CValue::kNull);
  EXPECT_EQ(record->GetField(102).GetType(), CValue::kNull);
  EXPECT_EQ(record->GetProperty("Title").GetType(), CValue::kNull);
}

TEST_F(RecordTest, LargeRecordKeepsNullFieldsAndDeletesItsTree) {
  auto* record = NewStored<CLargeRecord>("LargeRecord", "Large");
  // Unlike Record, a large record keeps a field whose value is null, and it counts. GetField gives
  // null for a missing field too, so FindField is what tells the two apart.
  ASSERT_EQ(record->SetField(7, CValue()), 1);
  EXPECT_EQ(record->GetFieldCount(), 1);
  EXPECT_FALSE(record->IsEmpty());
  ASSERT_EQ(record->SetField(7, CValue(3)), 1);
  ASSERT_EQ(record->SetField(7, CValue()), 1);
  EXPECT_EQ(record->GetFieldCount(), 1);
  EXPECT_EQ(record->GetField(7).GetType(), CValue::kNull);
  ASSERT_NE(record->FindField(7), nullptr);

  // Decreasing numbers, past a split.
  for (int32_t n = 300; n > 100; --n) ASSERT_EQ(record->SetField(n, CValue(n)), 1);
  // Field 7 plus the 200 numbers from 300 down to 101. Removing the missing 8 changes nothing;
  // removing 7 and 150 leaves 199.
  EXPECT_EQ(record->GetFieldCount(), 201);
  EXPECT_EQ(record->RemoveField(8), 0);
  EXPECT_EQ(record->RemoveField(7), 1);
  EXPECT_EQ(record->RemoveField(150), 1);
  EXPECT_EQ(record->GetFieldCount(), 199);
  EXPECT_EQ(record->GetField(150).GetType(), CValue::kNull);
  EXPECT_EQ(record->GetField(151).AsInt(), 151);

  Reopen();
  record = Load<CLargeRecord>("Large");
  CObjectMapNode* root = record->GetFieldTree().LoadRootNode();
  // The node ids are gathered before the removal, since the root id is 0 afterwards and nothing
  // leads to the nodes any more. More than two ids means a root with at least two leaves, so the
  // check covers children as well as the root.
  std::vector<int32_t> nodes = {root->GetId()};
  for (int32_t i = 0; i < root->GetEntryCount(); ++i) nodes.push_back(root->GetChild(i)->GetId());
  ASSERT_GT(nodes.size(), 2u);
  record->RemoveAllFields();
  EXPECT_EQ(record->GetFieldCount(), 0);
  EXPECT_TRUE(record->IsEmpty());
  EXPECT_EQ(record->GetFieldTree().GetRootId(), 0);
  for (int32_t id : nodes) EXPECT_EQ(db_.LoadObject(id), nullptr) << id;

  // Deleting the record deletes a tree that grew again.
  ASSERT_EQ(record->SetField(1, CValue(1)), 1);
  const int32_t new_root = record->GetFieldTree().GetRootId();
  ASSERT_NE(new_root, 0);
  EXPECT_TRUE(db_.RemoveRootObject("Large"));
  EXPECT_EQ(db_.LoadObject(new_root), nullptr);
}

}  // namespace
