/*
 * Exercises keyed object maps against a database, judging them both by what their calls answer and
 * by the tree of nodes underneath. A typical test stores a map under a root name, adds members
 * through AddNew, then compares key order, counts, leaf sizes and which ids still load. Where a
 * test reopens the database it fetches the map again with Load and carries ids across, not
 * pointers. Loops over several classes or cases remove the root object "Map" at the end of a
 * round, so the next round can build a fresh tree under that name.
 */
#include "store/maps/object_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/files/memory_stream.h"
#include "store/base/scratch_dir.h"
#include "store/maps/map_test_fixture.h"
#include "store/maps/object_map_node.h"
#include "store/maps/string_map.h"
#include "store/maps/u_string_map.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"

namespace {

CValue Key(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

// The zero padding makes byte order equal number order for 0 to 9999: k0009 sorts before k0010,
// where unpadded k9 would sort after k10. Tests rely on this to predict which leaf a number lands
// in.
std::string Numbered(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "k%04d", i);
  return text;
}

class MapTest : public MapFixture {
 protected:
  CObjectMap* NewMap(const char* class_name, const char* name = "Map") {
    return NewStored(class_name, name);
  }
  // Returns the member even when the add was refused, because the ASSERT macros need a void
  // function; a failed add shows up as a recorded failure naming the key. After a successful add
  // the member has its database id, which callers read at once.
  CPersistentObject* AddNew(CObjectMap* map, const std::string& key) {
    CPersistentObject* member = NewMember();
    EXPECT_EQ(map->Add(Key(key.c_str()), member), 1) << key;
    return member;
  }
  // The entry counts of the root's children (or of the root leaf).
  static std::vector<int32_t> LeafSizes(CObjectMap* map) {
    CObjectMapNode* root = map->LoadRootNode();
    if (root->IsLeaf()) return {root->GetEntryCount()};
    std::vector<int32_t> sizes;
    for (int32_t i = 0; i < root->GetEntryCount(); ++i) {
      // Looks one level down, so the numbers are leaf sizes while the root is at level 1; in a
      // deeper tree they would count links of inner nodes. A root at level 1 without entries gives
      // an empty list.
      sizes.push_back(root->GetChild(i)->GetEntryCount());
    }
    return sizes;
  }
  // The key the link of the root's child at `position` carries.
  static std::string LinkKey(CObjectMap* map, int32_t position) {
    CObjectMapNode* root = map->LoadRootNode();
    return root->DescribeKey(root->GetEntry(position));
  }

};

// A leaf holds 100 entries, and the 101st add cuts it into 50 and 50 before the new entry takes
// its place. With rising keys that entry goes right, giving 50 and 51; with falling keys it goes
// left, giving 51 and 50. The root is then a level 1 node with two links.
TEST_F(MapTest, FullRootSplitsAtFiftyAndGrowsOneLevel) {
  struct Case {
    bool increasing;
    std::vector<int32_t> leaves;
  };
  for (const Case& c : {Case{true, {50, 51}}, Case{false, {51, 50}}}) {
    SCOPED_TRACE(c.increasing ? "increasing" : "decreasing");
    CObjectMap* map = NewMap("StringMap");
    for (int i = 0; i < 101; ++i) AddNew(map, Numbered(c.increasing ? i : 100 - i));
    EXPECT_EQ(map->GetCount(), 101);
    EXPECT_EQ(map->GetProperty("Count").AsInt(), 101);
    CObjectMapNode* root = map->LoadRootNode();
    EXPECT_EQ(root->GetLevel(), 1);
    EXPECT_EQ(map->GetRootId(), root->GetId());
    EXPECT_EQ(LeafSizes(map), c.leaves);
    // A template may have turned the order round; it is not stored.
    map->SetProperty("Reverse", CValue(1));

    Reopen();
    map = Load();
    EXPECT_EQ(map->GetCount(), 101);
    EXPECT_EQ(map->LoadRootNode()->GetLevel(), 1);
    EXPECT_EQ(LeafSizes(map), c.leaves);
    std::vector<std::string> keys = Keys(map);
    ASSERT_EQ(keys.size(), 101u);
    for (int i = 0; i < 101; ++i) EXPECT_EQ(keys[static_cast<size_t>(i)], Numbered(i));
    // A link carries the smallest key of its leaf. Rising adds leave k0000 to k0049 on the left,
    // so the second link reads k0050; falling adds leave k0000 to k0050 there, so it reads k0051.
    EXPECT_EQ(LinkKey(map, 1), Numbered(c.leaves[0]));
    db_.RemoveRootObject("Map");
  }
}

// 150 equal keys cannot fit in one leaf, so the run crosses a leaf border. Order inside the run
// then depends on new entries going behind all equal ones, even when those lie in different
// leaves.
TEST_F(MapTest, EqualKeysKeepInsertionOrderAcrossLeaves) {
  CObjectMap* map = NewMap("StringMap");
  AddNew(map, "a");
  std::vector<int32_t> same;
  for (int i = 0; i < 150; ++i) same.push_back(AddNew(map, "same")->GetId());
  AddNew(map, "z");
  ASSERT_GT(LeafSizes(map).size(), 1u);

  std::vector<int32_t> walked = Walk(map);
  ASSERT_EQ(walked.size(), 152u);
  EXPECT_EQ(std::vector<int32_t>(walked.begin() + 1, walked.end() - 1), same);
  // By key alone the map answers the newest of the equal entries. With an id it has to search the
  // whole run: same[3] and same[120] are far enough apart to lie in different leaves, and an id
  // stored under "a" must not match.
  EXPECT_EQ(map->FindKey(Key("same"))->GetObjectId(), same.back());
  EXPECT_EQ(map->Find(Key("same"), same[3])->GetObjectId(), same[3]);
  EXPECT_EQ(map->Find(Key("same"), same[120])->GetObjectId(), same[120]);
  EXPECT_EQ(map->Find(Key("same"), walked.front()), nullptr);
}

TEST_F(MapTest, UniqueMapsRefuseARepeatedKeyWithoutStoringTheMember) {
  for (const char* class_name : {"UniqueStringMap", "UUniqueStringMap"}) {
    SCOPED_TRACE(class_name);
    CObjectMap* map = NewMap(class_name);
    CPersistentObject* first = AddNew(map, "5");
    CPersistentObject* second = NewMember();
    EXPECT_EQ(map->Add(Key("5"), second), 0);
    // An id of 0 shows that the refusal came before the member was stored; storing first would
    // leave an object in the database that no map refers to.
    EXPECT_EQ(second->GetId(), 0);
    EXPECT_EQ(map->GetCount(), 1);
    // The row-set place answers the member, an integer key as its text.
    EXPECT_EQ(map->OpenRowSet(CValue(5)), first);
    EXPECT_EQ(map->OpenRowSet(Key("6")), nullptr);
    const int32_t id = first->GetId();
    EXPECT_EQ(map->RemoveKey(Key("6")), 0);
    // Removal by key takes the member along with the entry, which is why its id is read beforehand
    // and no longer loads afterwards.
    EXPECT_EQ(map->RemoveKey(Key("5")), 1);
    EXPECT_EQ(map->GetCount(), 0);
    EXPECT_EQ(db_.LoadObject(id), nullptr);
    db_.RemoveRootObject("Map");
  }
  // Maps with repeated keys offer no removal by key alone.
  CObjectMap* map = NewMap("StringMap");
  AddNew(map, "5");
  EXPECT_EQ(map->RemoveKey(Key("5")), 0);
}

TEST_F(MapTest, TextFamiliesTakeOnlyWideTextKeys) {
  CValue narrow;
  narrow.SetNarrowText("a", 1);
  const CValue number(7);
  for (const char* class_name : {"StringMap", "UStringMap", "UniqueStringMap"}) {
    SCOPED_TRACE(class_name);
    CObjectMap* map = NewMap(class_name);
    // Pointers: copying a value would turn the narrow text into wide text.
    for (const CValue* key : {static_cast<const CValue*>(&narrow), &number, &CValue::Null}) {
      CPersistentObject* member = NewMember();
      EXPECT_EQ(map->Add(*key, member), 0);
      EXPECT_EQ(member->GetId(), 0);
    }
    EXPECT_EQ(map->GetCount(), 0);
    // The root node comes into being with the first accepted entry, so a map that has refused
    // everything still has root id 0.
    EXPECT_EQ(map->GetRootId(), 0);
    db_.RemoveRootObject("Map");
  }
}

// In byte order capitals (from 0x41) precede small letters (from 0x61), and é comes last because
// its encoding starts above the ASCII range. Collation groups by letter first, small before
// capital, and puts é between b and f. The keys are added in mixed order so that neither result
// can come from insertion order.
TEST_F(MapTest, ByteKeysOrderByBytesAndUnicodeKeysByCollation) {
  const std::vector<std::string> added = {"b", "\xC3\xA9", "B", "f", "a", "A"};
  struct Case {
    const char* class_name;
    std::vector<std::string> order;
  };
  for (const Case& c : {Case{"StringMap", {"A", "B", "a", "b", "f", "\xC3\xA9"}},
                        Case{"UStringMap", {"a", "A", "b", "B", "\xC3\xA9", "f"}}}) {
    SCOPED_TRACE(c.class_name);
    CObjectMap* map = NewMap(c.class_name);
    for (const std::string& key : added) AddNew(map, key);
    EXPECT_EQ(Keys(map), c.order);
    db_.RemoveRootObject("Map");
  }
}

TEST_F(MapTest, ByteKeysThatShareLongBeginningsKeepTheirOrderThroughChanges) {
  // Keys that agree in their first 8 bytes or end within them, so that the
  // search by key beginnings in the leaves must fall back to whole keys;
  // adds, removals and key changes in random order, with commits and a
  // reopen between, against a sorted copy.
  std::mt19937 random(7);
  const char* const kBeginnings[] = {"", "a", "abcdefgh", "abcdefg", "abcdefghi", "zz"};
  auto random_key = [&] {
    std::string key = kBeginnings[random() % 6];
    for (int n = static_cast<int>(random() % 4); n > 0; --n) key += static_cast<char>('a' + random() % 3);
    return key.empty() ? std::string("a") : key;
  };
  CObjectMap* map = NewMap("StringMap");
  // Pairs of key and id are unique, so finding and erasing one pair cannot drop another entry with
  // the same key. The fixed seed above makes a failing step repeatable.
  std::multiset<std::pair<std::string, int32_t>> expected;
  std::vector<std::pair<std::string, int32_t>> present;
  for (int step = 0; step < 3000; ++step) {
    // An empty map forces an add. Otherwise two of four outcomes add, one removes and one changes
    // a key, so the map grows by about one entry in four steps, enough over 3000 steps to split
    // leaves many times.
    const unsigned what = present.empty() ? 0 : random() % 4;
    if (what <= 1) {
      const std::string key = random_key();
      const int32_t id = AddNew(map, key)->GetId();
      expected.insert({key, id});
      present.push_back({key, id});
    } else {
      const size_t at = random() % present.size();
      // The binding is a copy of the pair, not a reference: the erase or the assignment to
      // present[at] below would otherwise change the key and id while they are still in use.
      auto [key, id] = present[at];
      expected.erase(expected.find({key, id}));
      if (what == 2) {
        ASSERT_EQ(map->Remove(Key(key.c_str()), id), 1) << key;
        present.erase(present.begin() + static_cast<std::ptrdiff_t>(at));
      } else {
        const std::string moved = random_key();
        ASSERT_EQ(map->ChangeKey(Key(key.c_str()), id, Key(moved.c_str())), 1) << key;
        expected.insert({moved, id});
        present[at].first = moved;
      }
    }
    // Runs after steps 999, 1999 and 2999. The last one falls at the end of the loop, so the
    // closing comparisons work on a map that was just loaded.
    if (step % 1000 == 999) {
      Reopen();
      map = Load();
      ASSERT_NE(map, nullptr);
    }
  }
  // Order is compared by key alone. The set sorts equal keys by id while the map keeps them by
  // insertion, and a changed key can put an older id behind a newer one. The loop after it checks
  // the ids pair by pair.
  std::vector<std::string> keys;
  for (const auto& [key, id] : expected) keys.push_back(key);
  EXPECT_EQ(Keys(map), keys);
  for (const auto& [key, id] : present) {
    EXPECT_NE(map->GetMember(Key(key.c_str()), id), nullptr) << key;
  }
}

TEST_F(MapTest, ChangeKeyMovesTheEntryAndKeepsTheCount) {
  CObjectMap* map = NewMap("StringMap");
  CPersistentObject* a = AddNew(map, "a");
  AddNew(map, "m");
  ASSERT_TRUE(db_.Commit(true));
  CObjectMapNode* root = map->LoadRootNode();

  // A change to the same key counts as success but must not touch the node; the commit above
  // cleared the modified state, so a needless rewrite would show here. An id that is not under the
  // key, or a key that is no text, answers 0 and leaves the entry where it was.
  EXPECT_EQ(map->ChangeKey(Key("a"), a->GetId(), Key("a")), 1);
  EXPECT_FALSE(root->IsModified());
  EXPECT_EQ(map->ChangeKey(Key("a"), a->GetId() + 100, Key("z")), 0);
  EXPECT_EQ(map->ChangeKey(Key("a"), a->GetId(), CValue(3)), 0);

  EXPECT_EQ(map->ChangeKey(Key("a"), a->GetId(), Key("z")), 1);
  EXPECT_EQ(Keys(map), (std::vector<std::string>{"m", "z"}));
  EXPECT_EQ(map->GetCount(), 2);
  EXPECT_EQ(map->GetMember(Key("z"), a->GetId()), a);
  EXPECT_FALSE(map->Contains(Key("a"), a->GetId()));
}

// In the relation form the map does not own its members: a member must be stored before it can be
// added, and it carries an entry of its own that names the owner and the key. Both sides have to
// change together, so the test looks at the member's side after the add, the key change and the
// removal.
TEST_F(MapTest, RelationFormRefersToStoredMembersThroughItsOwner) {
  ASSERT_TRUE(db_.SetRootObject("Owner", NewMember()));
  auto* owner = static_cast<CStoreObject*>(db_.GetRootObject("Owner"));
  auto* index = dynamic_cast<CObjectMap*>(db_.CreateObject("UniqueStringRelation"));
  ASSERT_TRUE(owner->AddRelation("Index", index, "Entry", 4));

  EXPECT_EQ(index->Add(Key("a"), NewMember()), 0);
  auto* member = static_cast<CStoreObject*>(NewMember());
  member->Insert();
  EXPECT_EQ(index->Add(Key("a"), member), 1);
  ASSERT_NE(member->FindRelationEntry("Entry"), nullptr);
  EXPECT_EQ(member->FindRelationEntry("Entry")->kind, 5);
  EXPECT_EQ(member->GetRelation("Entry"), owner);
  // The member is already in the index under "a", so a second key for it is refused; its own side
  // has room for one key, the one ChangeKey rewrites below.
  EXPECT_EQ(index->AddMember(Key("b"), member), 0);

  EXPECT_EQ(index->ChangeKey(Key("a"), member->GetId(), Key("b")), 1);
  EXPECT_STREQ(member->FindRelationEntry("Entry")->key.AsText(), "b");

  // A member that is deleted leaves the index.
  auto* second = static_cast<CStoreObject*>(NewMember());
  second->Insert();
  EXPECT_EQ(index->Add(Key("c"), second), 1);
  EXPECT_TRUE(second->Delete());
  EXPECT_FALSE(index->ContainsKey(Key("c")));
  EXPECT_EQ(index->GetCount(), 1);

  // Removing an entry keeps the member and undoes its side.
  const int32_t id = member->GetId();
  EXPECT_EQ(index->Remove(Key("b"), id), 1);
  EXPECT_EQ(db_.LoadObject(id), member);
  EXPECT_EQ(member->FindRelationEntry("Entry"), nullptr);
}

// Without CanIterate an iteration can be started, but its first Next answers false and ends it,
// although the map has a member. Current then throws, just as before any start.
TEST_F(MapTest, IterationNeedsCanIterate) {
  CObjectMap* map = NewMap("StringMap");
  AddNew(map, "a");
  EXPECT_THROW(map->Current(), int);
  CMapIterator* iterator = map->StartIteration();
  EXPECT_TRUE(map->IsIterating());
  EXPECT_FALSE(iterator->Next());
  EXPECT_FALSE(map->IsIterating());
  // EXPECT_THROW checks the type alone, so the thrown number is caught by hand to compare it with
  // 1.
  try {
    map->Current();
    FAIL() << "Current without a running iteration";
  } catch (int code) {
    EXPECT_EQ(code, 1);
  }
  map->SetProperty("CanIterate", CValue(1));
  iterator = map->StartIteration();
  EXPECT_TRUE(iterator->Next());
  EXPECT_NE(iterator->Current(), nullptr);
  EXPECT_FALSE(iterator->Next());
}

TEST_F(MapTest, IterationStepsOverMembersThatNoLongerLoad) {
  CObjectMap* map = NewMap("StringMap");
  CPersistentObject* a = AddNew(map, "a");
  CPersistentObject* b = AddNew(map, "b");
  CPersistentObject* c = AddNew(map, "c");
  const std::vector<int32_t> kept = {a->GetId(), c->GetId()};
  // The member is deleted directly and not through the map's Remove, so the walk has to cope with
  // it by itself: it passes over b and goes on to c instead of stopping there.
  b->Delete();
  EXPECT_EQ(Walk(map), kept);
}

TEST_F(MapTest, RemovalKeepsLinksAndDropsEmptiedLeaves) {
  CObjectMap* map = NewMap("StringMap");
  std::vector<CPersistentObject*> members;
  for (int i = 0; i < 101; ++i) members.push_back(AddNew(map, Numbered(i)));
  ASSERT_EQ(LeafSizes(map), (std::vector<int32_t>{50, 51}));

  // Key and id must belong to the same entry: k0050 exists and so does the id of k0049, but the
  // pair does not. The next removal takes the smallest key of the second leaf, so the link above
  // it must move up to k0051.
  EXPECT_EQ(map->Remove(Key(Numbered(50).c_str()), members[49]->GetId()), 0);
  const int32_t removed_id = members[50]->GetId();
  EXPECT_EQ(map->Remove(Key(Numbered(50).c_str()), removed_id), 1);
  EXPECT_EQ(db_.LoadObject(removed_id), nullptr);
  EXPECT_EQ(LinkKey(map, 1), Numbered(51));

  // The leaf's id is read while the root still links to it. Once its last entry goes, the link and
  // the node object both disappear, and the root stays at level 1 with a single child instead of
  // shrinking to a leaf.
  const int32_t second_leaf = map->LoadRootNode()->GetEntry(1)->GetObjectId();
  for (int i = 51; i < 101; ++i) {
    ASSERT_EQ(map->Remove(Key(Numbered(i).c_str()), members[static_cast<size_t>(i)]->GetId()), 1);
  }
  EXPECT_EQ(LeafSizes(map), (std::vector<int32_t>{50}));
  EXPECT_EQ(map->LoadRootNode()->GetEntryCount(), 1);
  EXPECT_EQ(db_.LoadObject(second_leaf), nullptr);

  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(map->Remove(Key(Numbered(i).c_str()), members[static_cast<size_t>(i)]->GetId()), 1);
  }
  // The root stays, empty, and the tree keeps its level; it grows again.
  EXPECT_EQ(map->GetCount(), 0);
  EXPECT_NE(map->GetRootId(), 0);
  EXPECT_EQ(map->LoadRootNode()->GetLevel(), 1);
  EXPECT_EQ(map->LoadRootNode()->GetEntryCount(), 0);
  AddNew(map, "again");
  EXPECT_EQ(Keys(map), std::vector<std::string>{"again"});

  CObjectMap* small = NewMap("StringMap", "Small");
  CPersistentObject* only = AddNew(small, "x");
  EXPECT_EQ(small->Remove(Key("x"), only->GetId()), 1);
  EXPECT_NE(small->GetRootId(), 0);
  EXPECT_EQ(small->LoadRootNode()->GetEntryCount(), 0);
}

// Seek takes a key and an id, and the direction decides what lies next when there is no exact
// match. Member i holds number 2i, so looking for 151 gives member 76 (152) ascending and member
// 75 (150) descending.
TEST_F(MapTest, SeekPositionsInTheMapsDirection) {
  CObjectMap* map = NewMap("StringMap");
  std::vector<CPersistentObject*> members;
  // Even numbers only, over three leaves.
  for (int i = 0; i < 300; i += 2) members.push_back(AddNew(map, Numbered(i)));
  CPersistentObject* second_k10 = AddNew(map, Numbered(10));
  auto positioned = [&](const std::string& key, int32_t id) -> std::string {
    // Seek sets the position and Next must follow before an entry can be read. The result joins
    // key and id, since the two k0010 entries differ in nothing but the id.
    if (!map->Seek(Key(key.c_str()), id) || !map->Next()) return "none";
    CObjectMapNode* leaf = nullptr;
    CObjectRef* entry = map->GetFirstEntry(&leaf);
    return leaf->DescribeKey(entry) + "/" + std::to_string(entry->GetObjectId());
  };
  const std::string k10_first = Numbered(10) + "/" + std::to_string(members[5]->GetId());
  const std::string k10_second = Numbered(10) + "/" + std::to_string(second_k10->GetId());
  struct Case {
    bool reverse;
    std::string key;
    int32_t id;
    std::string expected;
  };
  // With id 0 a repeated key gives its first entry in walking direction: the older k0010
  // ascending, the newer descending. An id that no entry under the key has leads past the whole
  // run, to k0012 ascending or k0008 descending.
  const std::vector<Case> cases = {
      {false, Numbered(151), 0, Numbered(152) + "/" + std::to_string(members[76]->GetId())},
      {true, Numbered(151), 0, Numbered(150) + "/" + std::to_string(members[75]->GetId())},
      {false, Numbered(299), 0, "none"},
      {true, "a", 0, "none"},
      {false, Numbered(10), 0, k10_first},
      {true, Numbered(10), 0, k10_second},
      {false, Numbered(10), second_k10->GetId(), k10_second},
      {false, Numbered(10), 99999, Numbered(12) + "/" + std::to_string(members[6]->GetId())},
      {true, Numbered(10), 99999, Numbered(8) + "/" + std::to_string(members[4]->GetId())},
      {false, "", 0, Numbered(0) + "/" + std::to_string(members[0]->GetId())},
      {true, "", 0, Numbered(298) + "/" + std::to_string(members.back()->GetId())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + (c.reverse ? " descending" : " ascending"));
    map->SetReverse(c.reverse);
    EXPECT_EQ(positioned(c.key, c.id), c.expected);
  }
}

TEST_F(MapTest, WalkWithCanDeactivateUnloadsPassedLeaves) {
  CObjectMap* map = NewMap("StringMap");
  std::vector<int32_t> ids;
  for (int i = 0; i < 250; ++i) ids.push_back(AddNew(map, Numbered(i))->GetId());
  // Reopening takes the members just added out of memory. A leaf with a loaded member is kept by
  // the walk, so without this step no leaf could be seen to unload.
  Reopen();
  map = Load();
  CObjectMapNode* root = map->LoadRootNode();
  ASSERT_EQ(root->GetEntryCount(), 4);
  std::vector<int32_t> leaves;
  for (int32_t i = 0; i < 4; ++i) leaves.push_back(root->GetEntry(i)->GetObjectId());
  // Leaves of 50, 50, 50 and 100 entries. A member of the third leaf is in
  // memory: that leaf must stay.
  ASSERT_NE(db_.LoadObject(ids[120]), nullptr);

  map->SetProperty("CanDeactivate", CValue(1));
  ASSERT_TRUE(map->Seek(CValue::Null, 0));
  int32_t walked = 0;
  while (map->Next()) {
    map->GetFirstEntry();
    ++walked;
    // The 75th entry lies in the second leaf, which covers entries 51 to 100: the first leaf has
    // been left and is gone, the current one must remain. GetLoadedObject is used because
    // LoadObject would bring the leaf back and spoil the check.
    if (walked == 75) {
      EXPECT_EQ(db_.GetLoadedObject(leaves[0]), nullptr);
      EXPECT_NE(db_.GetLoadedObject(leaves[1]), nullptr);
    }
  }
  EXPECT_EQ(walked, 250);
  EXPECT_EQ(db_.GetLoadedObject(leaves[1]), nullptr);
  EXPECT_NE(db_.GetLoadedObject(leaves[2]), nullptr);
  EXPECT_EQ(db_.GetLoadedObject(leaves[3]), nullptr);
  // Without the flag the walk keeps what it loaded.
  map->SetProperty("CanDeactivate", CValue(0));
  EXPECT_EQ(Keys(map).size(), 250u);
  EXPECT_NE(db_.GetLoadedObject(leaves[0]), nullptr);
}

// Removing the current entry moves the later ones in its leaf, and the walk must neither skip nor
// repeat an entry because of that. Removing every second one may also empty a leaf or change its
// link while the walk goes on.
TEST_F(MapTest, RemovingTheEntryJustWalkedKeepsTheWalkGoing) {
  CObjectMap* map = NewMap("StringMap");
  for (int i = 0; i < 180; ++i) AddNew(map, Numbered(i));
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "descending" : "ascending");
    map->SetReverse(reverse);
    int32_t seen = 0;
    ASSERT_TRUE(map->Seek(CValue::Null, 0));
    while (map->Next()) {
      CObjectMapNode* leaf = nullptr;
      CObjectRef* entry = map->GetFirstEntry(&leaf);
      ++seen;
      if (seen % 2) continue;
      // The key is copied out first, because the entry it comes from does not outlive the removal.
      const std::string key = leaf->DescribeKey(entry);
      ASSERT_EQ(map->Remove(Key(key.c_str()), entry->GetObjectId()), 1);
    }
    // Ascending, all 180 entries are seen and 90 removed; descending, the remaining 90 are seen
    // and 45 removed, which leaves 45.
    EXPECT_EQ(seen, reverse ? 90 : 180);
  }
  EXPECT_EQ(map->GetCount(), 45);
}

TEST_F(MapTest, AddMemberAndRemoveMemberLeaveTheMemberAlone) {
  CObjectMap* map = NewMap("StringMap");
  CPersistentObject* stored = NewMember();
  stored->Insert();
  EXPECT_EQ(map->Add(Key("s"), stored), 0);  // owning maps take only new objects
  EXPECT_EQ(map->AddMember(Key("s"), stored), 1);
  EXPECT_EQ(map->AddMember(Key("s"), stored), 0);
  EXPECT_EQ(map->AddMember(Key("s"), NewMember()), 0);
  // Entries made with AddMember are not counted, so the count is 0 although the map contains the
  // pair. Below, Add raises it to 1 and RemoveMember lowers it to 0 again while the member stays
  // stored.
  EXPECT_EQ(map->GetCount(), 0);
  EXPECT_TRUE(map->Contains(Key("s"), stored->GetId()));

  CPersistentObject* owned = AddNew(map, "t");
  EXPECT_EQ(map->GetCount(), 1);
  EXPECT_EQ(map->RemoveMember(Key("t"), owned), 1);
  EXPECT_EQ(map->GetCount(), 0);
  EXPECT_EQ(db_.LoadObject(owned->GetId()), owned);

  // Add also refuses a member that comes from another database, and a map that is not stored
  // itself takes no members.
  CObjectDatabase other;
  ASSERT_TRUE(other.Create(dir_.Path("other.odb"), kReadWrite));
  EXPECT_EQ(map->Add(Key("o"), other.CreateObject("Object")), 0);
  CObjectMap* unstored = dynamic_cast<CObjectMap*>(db_.CreateObject("StringMap"));
  EXPECT_EQ(unstored->Add(Key("o"), NewMember()), 0);
}

// RemoveAll deletes the nodes and the owned members and sets the root id back to 0, so the next
// add starts a new tree. Removing the map's root object has to do the same, as nothing else would
// lead to those objects afterwards.
TEST_F(MapTest, RemoveAllAndDeleteTakeTheTreeAndTheMembers) {
  CObjectMap* map = NewMap("StringMap");
  std::vector<int32_t> ids;
  for (int i = 0; i < 120; ++i) ids.push_back(AddNew(map, Numbered(i))->GetId());
  const int32_t root_id = map->GetRootId();
  map->RemoveAll();
  EXPECT_EQ(map->GetCount(), 0);
  EXPECT_EQ(map->GetRootId(), 0);
  EXPECT_EQ(db_.LoadObject(root_id), nullptr);
  for (int32_t id : ids) EXPECT_EQ(db_.LoadObject(id), nullptr);

  CPersistentObject* member = AddNew(map, "again");
  const int32_t member_id = member->GetId();
  const int32_t new_root = map->GetRootId();
  EXPECT_TRUE(db_.RemoveRootObject("Map"));
  EXPECT_EQ(db_.LoadObject(member_id), nullptr);
  EXPECT_EQ(db_.LoadObject(new_root), nullptr);
}

TEST_F(MapTest, ARootIdThatNamesNoNodeFailsWithErrorOne) {
  CObjectMap* map = NewMap("StringMap");
  CPersistentObject* member = AddNew(map, "a");
  // Point the root id at a member instead of a node, then at nothing.
  for (int32_t root_id : {member->GetId(), 9999}) {
    SCOPED_TRACE(root_id);
    platform::MemoryStream bytes;
    CObjectStream out(bytes);
    // A map's stored form is two integers, the second being the root id, so reading this stream
    // replaces the root id without touching the tree. The rewind is needed because reading starts
    // where writing stopped.
    out.WriteInt32(1);
    out.WriteInt32(root_id);
    bytes.Rewind();
    CObjectStream in(bytes);
    map->Read(in);
    EXPECT_THROW(map->FindKey(Key("a")), int);
    EXPECT_THROW(map->Add(Key("b"), NewMember()), int);
    EXPECT_THROW(map->StartIteration(), int);
    EXPECT_THROW(map->Remove(Key("a"), member->GetId()), int);
  }
}

// Pins the exact bytes, because files already written must stay readable. Integers are four bytes
// with the lowest first; a changed field order or width would still pass tests that write and read
// with the same code.
TEST_F(MapTest, EntriesAndMapsKeepTheirStoredForm) {
  CObjectMap* text = NewMap("StringMap", "Text");
  CObjectMap* wide = NewMap("UStringMap", "Wide");
  CPersistentObject* member = AddNew(text, "ab");
  wide->AddMember(Key("ab"), member);
  auto stored = [](CPersistentObject* object) {
    platform::MemoryStream bytes;
    CObjectStream out(bytes);
    object->Write(out);
    return bytes.bytes();
  };
  auto le = [](int32_t v) {
    return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                       static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
  };
  const int32_t m = member->GetId();
  EXPECT_EQ(stored(text), le(1) + le(text->GetRootId()));
  EXPECT_EQ(stored(text->LoadRootNode()), le(1) + le(m) + le(2) + "ab" + le(0));
  // The length before a key counts characters, not bytes: it is 2 in both maps, though the wide
  // key takes 4 bytes. The explicit 4 keeps the zero bytes, at which a plain C string would end.
  EXPECT_EQ(stored(wide->LoadRootNode()),
            le(1) + le(m) + le(2) + std::string("a\0b\0", 4) + le(0));
  // The closing terms are the bytes compared above: 8 for the map's two integers, and 4 + 10 + 4 =
  // 18 for the node, where 10 is the entry's id, length and two characters. The terms before them
  // come on top of what Write puts out.
  EXPECT_EQ(text->SerializedSize(), 12 + 9 + 8);
  EXPECT_EQ(text->LoadRootNode()->SerializedSize(), 12 + 10 + 4 + 10 + 4);
}

}  // namespace
