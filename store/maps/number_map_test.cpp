/*
 * Checks the integer-keyed maps, the sets keyed by member ids and the relations of an owner,
 * against a real database in a scratch directory. The plain map and the tree set take new objects,
 * store them and delete them on removal. The relation classes take objects that are already
 * stored, link them back to the owner, and on removal undo only that link. Reopen closes the
 * database, so tests fetch their objects again by root name or id after it and use no earlier
 * pointer.
 */
#include "store/maps/dword_map.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "store/maps/dword_node.h"
#include "store/maps/map_test_fixture.h"
#include "store/maps/object_map_node.h"
#include "store/maps/tree_set.h"
#include "store/objects/object_collection.h"

namespace {

class NumberMapTest : public MapFixture {
 protected:
  // The keys in the map's order, from the entries alone.
  static std::vector<int32_t> Keys(CObjectMap* map) {
    // Hides the fixture's Keys, which gives text, so that the numbers themselves are compared. The
    // static cast below holds only for maps whose leaves carry CDWordEntry entries.
    std::vector<int32_t> keys;
    // Next needs a seek before it. The null key with 0 starts at the first entry in the map's
    // direction, and a failed seek gives an empty list.
    if (!map->Seek(CValue::Null, 0)) return keys;
    while (map->Next()) keys.push_back(static_cast<CDWordEntry*>(map->GetFirstEntry())->key);
    return keys;
  }
};

TEST_F(NumberMapTest, KeysOrderAsSignedNumbersLargestFirstAfterConstruction) {
  auto* map = NewStored("DWordMap");
  EXPECT_TRUE(map->IsReverse());
  // These keys tell signed from unsigned order: compared as unsigned, the largest-first order
  // would be -1, INT_MIN, INT_MAX, 0.
  for (int32_t key : {-1, 0, INT_MAX, INT_MIN}) {
    ASSERT_EQ(map->Add(CValue(key), NewMember()), 1) << key;
  }
  EXPECT_EQ(Keys(map), (std::vector<int32_t>{INT_MAX, 0, -1, INT_MIN}));
  // Only the direction of the walk changes. The entries stay as they were added.
  map->SetProperty("Reverse", CValue(0));
  EXPECT_EQ(Keys(map), (std::vector<int32_t>{INT_MIN, -1, 0, INT_MAX}));

  // The flag is not stored.
  Reopen();
  map = Load();
  EXPECT_TRUE(map->IsReverse());
  EXPECT_EQ(Keys(map), (std::vector<int32_t>{INT_MAX, 0, -1, INT_MIN}));
}

TEST_F(NumberMapTest, DWordMapKeepsOneMemberPerIntegerKey) {
  auto* map = NewStored<CDWordMap>("DWordMap");
  CStoreObject* five = NewMember();
  ASSERT_EQ(map->Add(CValue(5), five), 1);

  struct Refusal {
    const char* what;
    CValue key;
    CStoreObject* member;
  };
  // Each row has one thing wrong: the first three pair a bad key with a new member, and the last
  // pairs the unused key 6 with a member that is already stored.
  const std::vector<Refusal> refusals = {
      {"repeated key", CValue(5), NewMember()},
      {"text key", Text("5"), NewMember()},
      {"timestamp key", Stamp(5), NewMember()},
      {"stored member", CValue(6), NewStoredMember()},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    // An unchanged id shows that a refused new member was not stored on the way to the refusal.
    const int32_t id_before = r.member->GetId();
    EXPECT_EQ(map->Add(r.key, r.member), 0);
    EXPECT_EQ(r.member->GetId(), id_before);
    EXPECT_EQ(map->GetCount(), 1);
  }
  // A map that is not stored yet takes nothing.
  auto* loose = static_cast<CObjectMap*>(db_.CreateObject("DWordMap"));
  EXPECT_EQ(loose->Add(CValue(1), NewMember()), 0);

  // The member lookup takes the place of the row set.
  EXPECT_EQ(map->GetByKey(CValue(5)), five);
  EXPECT_EQ(map->OpenRowSet(CValue(5)), five);
  EXPECT_EQ(map->GetByKey(CValue(4)), nullptr);
  // A text key is not converted to the number it spells, even though 5 is present.
  EXPECT_EQ(map->GetByKey(Text("5")), nullptr);
  EXPECT_EQ(map->RemoveKey(CValue(4)), 0);
  // Taken before the removal, because RemoveKey deletes the member and its pointer must not be
  // used afterwards.
  const int32_t id = five->GetId();
  EXPECT_EQ(map->RemoveKey(CValue(5)), 1);
  EXPECT_EQ(map->GetCount(), 0);
  EXPECT_EQ(db_.LoadObject(id), nullptr);
  EXPECT_EQ(map->RemoveKey(CValue(5)), 0);
}

TEST_F(NumberMapTest, HundredAndFirstEntrySplitsTheLeaf) {
  auto* map = NewStored("DWordMap");
  map->SetReverse(false);
  // Keys 0 to 99 fill one leaf, and key 100 splits it: the left leaf keeps the 50 keys 0 to 49 and
  // the right one gets the 51 keys 50 to 100.
  for (int32_t key = 0; key < 101; ++key) ASSERT_EQ(map->Add(CValue(key), NewMember()), 1);
  Reopen();
  map = Load();
  CObjectMapNode* root = map->LoadRootNode();
  ASSERT_EQ(root->GetLevel(), 1);
  ASSERT_EQ(root->GetEntryCount(), 2);
  EXPECT_EQ(root->GetChild(0)->GetEntryCount(), 50);
  EXPECT_EQ(root->GetChild(1)->GetEntryCount(), 51);
  // A link carries the smallest key below it, here 50. Positions in a node run from the smallest
  // key up, although the reloaded map is back to walking largest first.
  EXPECT_EQ(static_cast<CDWordEntry*>(root->GetEntry(1))->key, 50);
  EXPECT_STREQ(root->GetChild(1)->GetClassName(), "DWordNode");
  // The reload brought back the default direction, so it has to be turned off again for the
  // ascending comparison.
  map->SetReverse(false);
  std::vector<int32_t> expected;
  for (int32_t key = 0; key < 101; ++key) expected.push_back(key);
  EXPECT_EQ(Keys(map), expected);
  EXPECT_EQ(map->GetCount(), 101);
}

TEST_F(NumberMapTest, TreeSetIsACollectionKeyedByMemberIds) {
  auto* set = NewStored<CTreeSet>("TreeSet");
  CObjectCollection* collection = GetObjectCollection(set);
  ASSERT_EQ(collection, set->GetInterface(kInterfaceObjectCollection));
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(set->GetInterface(kInterfaceMapIndex), nullptr);
  EXPECT_EQ(set->GetInterface(kInterfaceStoredObject), static_cast<CPersistentObject*>(set));

  // Empty: nothing to enumerate.
  EXPECT_EQ(collection->GetCount(), 0);
  EXPECT_TRUE(collection->IsEmpty());
  EXPECT_FALSE(collection->GetEnumerator()->HasNext());
  EXPECT_EQ(collection->Remove(12345), 0);

  std::vector<CStoreObject*> members;
  for (int i = 0; i < 3; ++i) {
    members.push_back(NewMember());
    // Add stores the new object, which gives it an id, and that id becomes its key in the set.
    ASSERT_EQ(collection->Add(members.back()), 1);
    ASSERT_NE(members.back()->GetId(), 0);
    EXPECT_TRUE(set->ContainsKey(CValue(members.back()->GetId())));
  }
  // Both objects are already stored by now, one of them through this very set, and the set takes
  // only new ones.
  EXPECT_EQ(collection->Add(members[0]), 0);
  EXPECT_EQ(collection->Add(NewStoredMember()), 0);
  EXPECT_EQ(collection->GetCount(), 3);
  EXPECT_FALSE(collection->IsEmpty());

  // What a set does not offer.
  CStoreObject* other = NewMember();
  EXPECT_EQ(collection->AddHead(other), 0);
  EXPECT_EQ(collection->AddTail(other), 0);
  EXPECT_EQ(other->GetId(), 0);
  EXPECT_EQ(collection->RemoveHead(), 0);
  EXPECT_EQ(collection->RemoveTail(), 0);
  const int32_t first = members[0]->GetId();
  for (auto order : {&CObjectCollection::OrderUp, &CObjectCollection::OrderDown,
                     &CObjectCollection::OrderTop, &CObjectCollection::OrderBottom}) {
    EXPECT_EQ((collection->*order)(first), 0);
  }
  // Null does not mean that the set is empty here: it still holds three members.
  EXPECT_EQ(collection->GetHead(), nullptr);
  EXPECT_EQ(collection->GetTail(), nullptr);
  EXPECT_EQ(collection->GetCount(), 3);

  EXPECT_TRUE(collection->Contains(first));
  EXPECT_TRUE(collection->ContainsObject(members[0]));
  EXPECT_FALSE(collection->ContainsObject(other));
  EXPECT_EQ(collection->Get(first), members[0]);
  EXPECT_EQ(collection->Get(first + 1000), nullptr);

  // Highest id first, then lowest first once "Reverse" is off.
  auto enumerate = [&]() {
    std::vector<CScriptObject*> seen;
    // Fetched anew on every call, so each walk starts at the beginning and follows the current
    // direction.
    CObjectEnumerator* enumerator = collection->GetEnumerator();
    while (enumerator->HasNext()) seen.push_back(enumerator->Next());
    return seen;
  };
  // Ids rise in the order of insertion, so the member added last has the largest.
  EXPECT_EQ(enumerate(), (std::vector<CScriptObject*>{members[2], members[1], members[0]}));
  set->SetProperty("Reverse", CValue(0));
  EXPECT_EQ(enumerate(), (std::vector<CScriptObject*>{members[0], members[1], members[2]}));

  // A member gone from the database comes out as nothing, and the walk
  // goes on.
  members[1]->Delete();
  EXPECT_EQ(enumerate(), (std::vector<CScriptObject*>{members[0], nullptr, members[2]}));

  // Removing deletes the member.
  EXPECT_EQ(collection->Remove(members[2]->GetId() + 1000), 0);
  // The id must outlive the object, which RemoveObject deletes.
  const int32_t removed = members[2]->GetId();
  EXPECT_EQ(collection->RemoveObject(members[2]), 1);
  EXPECT_EQ(db_.LoadObject(removed), nullptr);
  // The two are members[0] and the entry of the deleted members[1], which still counts although
  // its object is gone.
  EXPECT_EQ(collection->GetCount(), 2);

  Reopen();
  set = Load<CTreeSet>();
  collection = GetObjectCollection(set);
  EXPECT_EQ(collection->GetCount(), 2);
  CStoreObject* reloaded = static_cast<CStoreObject*>(collection->Get(first));
  ASSERT_NE(reloaded, nullptr);
  // Has to get past the entry whose object no longer exists as well as delete the member that
  // does.
  collection->RemoveAll();
  EXPECT_EQ(collection->GetCount(), 0);
  // An emptied set keeps no root node.
  EXPECT_EQ(set->GetRootId(), 0);
  EXPECT_EQ(db_.LoadObject(first), nullptr);
}

TEST_F(NumberMapTest, RelationSetOnlyRefersToItsMembers) {
  CStoreObject* owner = NewStored<CStoreObject>("Object", "Owner");
  auto* set = static_cast<CTreeSet*>(db_.CreateObject("RelationSet"));
  // The set has to belong to a stored owner first. "Group" is the name under which each member
  // records its link back.
  ASSERT_TRUE(owner->AddRelation("Members", set, "Group", 2));
  CObjectCollection* collection = GetObjectCollection(set);
  ASSERT_NE(set->GetInterface(kInterfaceRelation), nullptr);
  EXPECT_EQ(set->GetInterface(kInterfaceMapIndex), nullptr);

  // Only stored members enter, and each links back to the owner.
  EXPECT_EQ(collection->Add(NewMember()), 0);
  CStoreObject* member = NewStoredMember();
  ASSERT_EQ(collection->Add(member), 1);
  EXPECT_EQ(member->GetRelation("Group"), owner);
  EXPECT_EQ(collection->Add(member), 0);
  EXPECT_EQ(collection->GetCount(), 1);

  // Removal keeps the member and undoes its link.
  const int32_t id = member->GetId();
  EXPECT_EQ(collection->Remove(id), 1);
  // The same pointer comes back, so the member was neither deleted nor unloaded.
  EXPECT_EQ(db_.LoadObject(id), member);
  EXPECT_EQ(member->FindRelationEntry("Group"), nullptr);

  // A member that is deleted leaves the set.
  ASSERT_EQ(collection->Add(member), 1);
  // A second member shows that the deletion below takes out one entry and not the whole set.
  CStoreObject* kept = NewStoredMember();
  ASSERT_EQ(collection->Add(kept), 1);
  // The set's entry goes with the member, unlike in a TreeSet, where it stays behind and is
  // enumerated as null.
  EXPECT_TRUE(member->Delete());
  EXPECT_FALSE(collection->Contains(id));
  EXPECT_EQ(collection->GetCount(), 1);

  // Emptying the set leaves the members in the database.
  collection->RemoveAll();
  EXPECT_EQ(db_.LoadObject(kept->GetId()), kept);
  EXPECT_EQ(kept->FindRelationEntry("Group"), nullptr);
}

TEST_F(NumberMapTest, DeletingAnOwnerUndoesEveryMembersLinkAcrossNodes) {
  // Deleting the nodes of the relation objects destroys objects on the way,
  // which makes every link check its owner again in the middle of the
  // owner's own deletion.
  CStoreObject* owner = NewStored<CStoreObject>("Object", "Owner");
  auto* set = static_cast<CTreeSet*>(db_.CreateObject("RelationSet"));
  auto* index = static_cast<CDWordMap*>(db_.CreateObject("DWordRelation"));
  ASSERT_TRUE(owner->AddRelation("Members", set, "Group", 2));
  ASSERT_TRUE(owner->AddRelation("BySize", index, "Folder", 4));
  std::vector<int32_t> ids;
  // A leaf holds at most 100 entries, as the split test shows, so 250 keys need at least three
  // leaves in the index.
  for (int i = 0; i < 250; ++i) {
    CStoreObject* member = NewStoredMember();
    ASSERT_EQ(GetObjectCollection(set)->Add(member), 1);
    // Every member now has two links to the same owner, "Group" through the set and "Folder"
    // through the index.
    ASSERT_EQ(index->Add(CValue(i), member), 1);
    ids.push_back(member->GetId());
  }
  // Makes the deletion work on objects loaded from the file instead of those still in memory from
  // the setup.
  Reopen();
  ASSERT_TRUE(db_.RemoveRootObject("Owner"));
  // Commits the deletion, so the checks below see what was written.
  Reopen();
  for (int32_t id : ids) {
    auto* member = static_cast<CStoreObject*>(db_.LoadObject(id));
    ASSERT_NE(member, nullptr);
    // Zero means that both links are gone, while the member itself is still there.
    EXPECT_EQ(member->relations().GetCount(), 0) << id;
  }
}

TEST_F(NumberMapTest, DWordRelationIsAKeyedIndexOfAnOwner) {
  CStoreObject* owner = NewStored<CStoreObject>("Object", "Owner");
  auto* index = static_cast<CDWordMap*>(db_.CreateObject("DWordRelation"));
  ASSERT_TRUE(owner->AddRelation("BySize", index, "Folder", 4));
  CStoreObject* member = NewStoredMember();
  ASSERT_EQ(index->Add(CValue(42), member), 1);
  // Must stop the test on null, since the next line dereferences the entry.
  ASSERT_NE(member->FindRelationEntry("Folder"), nullptr);
  EXPECT_EQ(member->FindRelationEntry("Folder")->key.AsInt(), 42);
  EXPECT_EQ(index->GetByKey(CValue(42)), member);

  // The key is kept twice, in the index and in the member's link. ChangeKey moves both from 42 to
  // 7, so the removal below has to ask for 7.
  EXPECT_EQ(index->ChangeKey(CValue(42), member->GetId(), CValue(7)), 1);
  EXPECT_EQ(member->FindRelationEntry("Folder")->key.AsInt(), 7);
  EXPECT_EQ(index->RemoveKey(CValue(7)), 1);
  EXPECT_EQ(db_.LoadObject(member->GetId()), member);
  EXPECT_EQ(member->FindRelationEntry("Folder"), nullptr);
}

}  // namespace
