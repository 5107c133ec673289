/*
 * Exercises the stored record against a database file that each test creates in its own scratch
 * directory. Two small relation classes, a collection and a keyed index, stand on the owner's side
 * of a relation; they keep member ids in their own list and leave the member's side to the OnAdd,
 * OnRemove and OnKeyChange calls of the relation link. Objects come from the database by class
 * name, and most checks change one side of a tie and then read the other. Ids are saved before an
 * object is deleted or unloaded, since the pointer must not be used afterwards, and the object is
 * looked up again by id or by root name.
 */
#include "store/objects/store_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/files/file_error.h"
#include "platform/files/memory_stream.h"
#include "store/base/scratch_dir.h"
#include "store/file/class_registry.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/relation_link.h"

namespace {

constexpr int32_t kReadWrite = 3;

// A minimal relation object of the collection kind, as the stored lists
// build it: members are referred to by id, their other sides kept through
// the relation link.
class TestRelation : public CPersistentObject, public CObjectCollection, public CRelationLink {
 public:
  using CPersistentObject::CPersistentObject;

  const char* GetClassName() override { return "TestRelation"; }
  // Each result is cast to its exact base before it becomes a void pointer. With several bases the
  // subobjects lie at different addresses, and a caller that casts the void pointer back gets no
  // adjustment, so returning plain "this" would give it the wrong one.
  void* GetInterface(int32_t kind) override {
    if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
    if (kind == kInterfaceRelation) return static_cast<CRelationLink*>(this);
    return CPersistentObject::GetInterface(kind);
  }
  int32_t GetCount() override { return static_cast<int32_t>(ids_.size()); }
  bool Contains(int32_t id) override { return std::count(ids_.begin(), ids_.end(), id) > 0; }
  // Refuses a member while the relation itself has no id, and a member that is already listed.
  // OnAdd comes before the id is stored: when the member's side cannot be made, the list stays as
  // it was and the two sides still agree.
  int32_t Add(CScriptObject* object) override {
    auto* member = static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
    if (!member || GetId() == 0 || Contains(member->GetId())) return 0;
    if (!OnAdd(member, CValue::Null)) return 0;
    ids_.push_back(member->GetId());
    SetModified();
    return 1;
  }
  // Mirrors Add: the member's side is undone first, and a refusal by OnRemove leaves the id in the
  // list. The Contains check also guarantees that the find below hits an element, as erasing the
  // end iterator is undefined.
  int32_t RemoveObject(CScriptObject* object) override {
    auto* member = static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
    if (!member || !Contains(member->GetId()) || !OnRemove(member)) return 0;
    ids_.erase(std::find(ids_.begin(), ids_.end(), member->GetId()));
    SetModified();
    return 1;
  }
  CObjectEnumerator* GetEnumerator() override { return &enumerator_; }
  bool Delete() override {
    // The loop runs over a copy of the ids, so a change to the list during OnRemove cannot
    // invalidate the iteration. A member that no longer loads is skipped. The members are released
    // before the base class deletes the relation's own record.
    for (int32_t id : std::vector<int32_t>(ids_)) {
      if (CPersistentObject* member = GetDatabase()->LoadObject(id)) OnRemove(member);
    }
    return CPersistentObject::Delete();
  }
  void Read(CObjectStream& stream) override {
    ids_.resize(static_cast<size_t>(stream.ReadInt32()));
    for (int32_t& id : ids_) id = stream.ReadInt32();
  }
  void Write(CObjectStream& stream) override {
    stream.WriteInt32(GetCount());
    for (int32_t id : ids_) stream.WriteInt32(id);
  }
  // Must agree with what Write produces: 4 bytes for the count and 4 for each id, so three members
  // take 16 bytes on top of the header. Write itself does not emit the header.
  int32_t SerializedSize() override { return GetHeaderSize() + 4 + 4 * GetCount(); }

 private:
  std::vector<int32_t> ids_;
  CPtrEnumerator enumerator_;
};

// A minimal keyed index that only refers to its members.
class TestIndex : public CPersistentObject, public CMapIndex, public CRelationLink {
 public:
  using CPersistentObject::CPersistentObject;

  const char* GetClassName() override { return "TestIndex"; }
  void* GetInterface(int32_t kind) override {
    if (kind == kInterfaceMapIndex) return static_cast<CMapIndex*>(this);
    if (kind == kInterfaceRelation) return static_cast<CRelationLink*>(this);
    return CPersistentObject::GetInterface(kind);
  }
  // The member's side is made first with the key, and the entry is added only when that succeeds,
  // so a refused member leaves no entry behind.
  int32_t Add(const CValue& key, CScriptObject* object) override {
    auto* member = static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
    if (!member || !OnAdd(member, key)) return 0;
    entries_.push_back({CValue(key), member->GetId()});
    SetModified();
    return 1;
  }
  // Key and id must both match. The entry is erased before OnRemove, the reverse of the
  // collection's order, so a call back into the index for the same pair finds nothing and returns
  // 0. The function returns straight after the erase because the iterator is no longer valid then.
  // The result is 1 even when the member cannot be loaded.
  int32_t Remove(const CValue& key, int32_t id) override {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->id != id || it->key.Compare(key) != 0) continue;
      entries_.erase(it);
      SetModified();
      if (CPersistentObject* member = GetDatabase()->LoadObject(id)) OnRemove(member);
      return 1;
    }
    return 0;
  }
  int32_t ChangeKey(const CValue& old_key, int32_t id, const CValue& new_key) override {
    for (Entry& entry : entries_) {
      if (entry.id != id || entry.key.Compare(old_key) != 0) continue;
      // A bare reference holding only the id is enough to name the member to the link, so the
      // index does not load it here. The index takes the new key only after OnKeyChange has
      // accepted it; on a refusal both the entry and the result say that nothing changed.
      CObjectRef member;
      member.SetObjectId(id);
      if (!OnKeyChange(member, new_key)) return 0;
      entry.key.Assign(new_key);
      SetModified();
      return 1;
    }
    return 0;
  }
  // Matches the exact pair: the right member under an outdated key counts as absent, which the
  // tests use to tell whether a key change reached the index.
  bool Contains(const CValue& key, int32_t id) override {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.id == id && e.key.Compare(key) == 0; });
  }
  bool Delete() override {
    for (const Entry& entry : entries_) {
      if (CPersistentObject* member = GetDatabase()->LoadObject(entry.id)) OnRemove(member);
    }
    return CPersistentObject::Delete();
  }
  void Read(CObjectStream& stream) override {
    entries_.resize(static_cast<size_t>(stream.ReadInt32()));
    for (Entry& entry : entries_) {
      entry.id = stream.ReadInt32();
      entry.key.Read(stream);
    }
  }
  void Write(CObjectStream& stream) override {
    stream.WriteInt32(static_cast<int32_t>(entries_.size()));
    for (Entry& entry : entries_) {
      stream.WriteInt32(entry.id);
      entry.key.Write(stream);
    }
  }
  // Follows Write field by field: 4 bytes for the count, then for each entry 4 for the id plus the
  // stored size of its key. The keys vary in size, so the entries have to be walked. A field added
  // to Write must be added here too.
  int32_t SerializedSize() override {
    int32_t size = GetHeaderSize() + 4;
    for (Entry& entry : entries_) size += 4 + entry.key.GetStoredSize();
    return size;
  }

 private:
  struct Entry {
    CValue key;
    int32_t id = 0;
  };
  std::vector<Entry> entries_;
};

// Namespace-scope objects, so the two classes are known by name before a test asks the database to
// create one. The texts equal what GetClassName returns and what the tests pass to New.
TClassFactory<TestRelation> relation_factory("TestRelation");
TClassFactory<TestIndex> index_factory("TestIndex");

CValue Text(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

class StoreObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(database_.Create(dir_.Path("t.odb"), kReadWrite)); }
  // Inserting gives the object an id, which AddRelation needs on the calling object. SetObject
  // wants the opposite and refuses an object that has an id, so the tests take children straight
  // from CreateObject instead.
  CStoreObject* NewStored() {
    auto* object = static_cast<CStoreObject*>(database_.CreateObject("Object"));
    object->Insert();
    return object;
  }
  template <class T>
  T* New(const char* class_name) {
    // The checked cast gives null when the name creates an object of another class, where a static
    // cast would hand out a wrong pointer.
    return dynamic_cast<T*>(database_.CreateObject(class_name));
  }
  // The relation entries of an object as "name>id/partner/kind".
  static std::vector<std::string> Links(CStoreObject* object) {
    std::vector<std::string> links;
    for (auto& entry : object->relations().entries()) {
      links.push_back(entry->name + ">" + std::to_string(entry->GetObjectId()) + "/" +
                      entry->partner_name + "/" + std::to_string(entry->kind));
    }
    return links;
  }
  // Builds the expected text in the format of Links, so the two must change together. The object
  // given is the far side: a link from a to b reads Link("R", b, "P", 0) on a and Link("P", a,
  // "R", 0) on b, with the names swapped.
  static std::string Link(const char* name, CPersistentObject* to, const char* partner, int kind) {
    return std::string(name) + ">" + std::to_string(to->GetId()) + "/" + partner + "/" +
           std::to_string(kind);
  }
  using Strings = std::vector<std::string>;

  // Declared before the database because members are destroyed in reverse order: the database goes
  // first, while the directory holding its file still exists.
  ScratchDir dir_;
  CObjectDatabase database_;
};

TEST_F(StoreObjectTest, PropertiesByNameWithoutRegardToCase) {
  CStoreObject* object = NewStored();
  object->SetPropertyText("Name", "abc");
  EXPECT_STREQ(object->GetProperty("NAME").AsText(), "abc");
  object->SetProperty("name", Text(""));  // an empty value removes
  EXPECT_EQ(object->GetProperty("Name").GetType(), CValue::kNull);
  object->SetPropertyText("Name", "");  // the typed setter stores it
  EXPECT_EQ(object->GetProperty("Name").GetType(), CValue::kUString);
  // A null text is stored as the empty text and the entry stays in the list. That matters below,
  // where the name must still count as taken.
  object->SetPropertyText("Name", nullptr);
  EXPECT_STREQ(object->GetProperty("Name").AsText(), "");

  CValue reference;
  reference.SetObjectRef(object);
  EXPECT_EQ(object->SetPropertyValue("Self", reference), 0);
  EXPECT_EQ(object->FindOrAddProperty(""), nullptr);

  // Reserved list names are fine for properties, not for children; a name
  // used in one list is taken for the others.
  object->SetPropertyInt("Objects", 5);
  EXPECT_EQ(object->GetProperty("objects").AsInt(), 5);
  // Two refusals with different reasons: "Objects" is reserved for children whatever the
  // properties hold, while "name" is taken by the property "Name", whose value is empty but
  // present.
  EXPECT_EQ(object->SetObject("Objects", database_.CreateObject("Object")), 0);
  EXPECT_EQ(object->SetObject("name", database_.CreateObject("Object")), 0);
  ASSERT_EQ(object->SetObject("Child", database_.CreateObject("Object")), 1);
  EXPECT_EQ(object->FindOrAddProperty("CHILD"), nullptr);
  // This setter returns nothing, so the refusal only shows in the lookup that follows, which finds
  // no property under the child's name.
  object->SetPropertyInt("child", 1);
  EXPECT_EQ(object->GetProperty("Child").GetType(), CValue::kNull);
  object->ResetProperty("OBJECTS");
  EXPECT_EQ(object->GetProperty("Objects").GetType(), CValue::kNull);
}

TEST_F(StoreObjectTest, ChildrenAreNewObjectsOwnedByTheirRecord) {
  CStoreObject* parent = static_cast<CStoreObject*>(database_.CreateObject("Object"));
  CStoreObject* child = static_cast<CStoreObject*>(database_.CreateObject("Object"));
  CStoreObject* grandchild = static_cast<CStoreObject*>(database_.CreateObject("Object"));
  // The tree is built from the bottom up while none of the three has an id. That is why the loop
  // check below has to find the owner through the children in memory.
  ASSERT_EQ(child->SetObject("Below", grandchild), 1);
  ASSERT_EQ(parent->SetObject("Child", child), 1);
  EXPECT_EQ(child->GetId(), 0) << "inserted with its parent";
  EXPECT_EQ(grandchild->SetObject("Loop", parent), 0) << "a record cannot own its owner";
  ASSERT_TRUE(database_.SetRootObject("Parent", parent));
  EXPECT_NE(child->GetId(), 0);
  EXPECT_NE(grandchild->GetId(), 0);
  EXPECT_EQ(database_.GetRootObject("parent"), parent);
  EXPECT_EQ(parent->SetObject("Other", grandchild), 0) << "an object with an id is refused";

  // Replacing a child deletes the old one.
  const int32_t old_id = child->GetId();
  const int32_t below_id = grandchild->GetId();
  ASSERT_EQ(parent->SetObject("child", database_.CreateObject("Object")), 1);
  // Both ids must be gone: deleting the replaced child has to reach the grandchild below it as
  // well.
  EXPECT_EQ(database_.LoadObject(old_id), nullptr);
  EXPECT_EQ(database_.LoadObject(below_id), nullptr);
  ASSERT_TRUE(database_.Commit(true));

  // Children come back by id after a reopen; removing one deletes it.
  database_.Close();
  ASSERT_TRUE(database_.Open(dir_.Path("t.odb"), kReadWrite));
  auto* reloaded = static_cast<CStoreObject*>(database_.GetRootObject("Parent"));
  ASSERT_NE(reloaded, nullptr);
  CScriptObject* new_child = reloaded->GetObject("CHILD");
  ASSERT_NE(new_child, nullptr);
  const int32_t new_id = new_child->GetId();
  EXPECT_TRUE(reloaded->IsClean());
  EXPECT_TRUE(reloaded->Unload());
  // The unload ended the earlier instance, so the pointer is fetched again through the root name
  // before it is used.
  reloaded = static_cast<CStoreObject*>(database_.GetRootObject("Parent"));
  EXPECT_EQ(reloaded->RemoveObject("Child"), 1);
  EXPECT_EQ(reloaded->RemoveObject("Child"), 0);
  EXPECT_EQ(database_.LoadObject(new_id), nullptr);
}

TEST_F(StoreObjectTest, ChildrenLeadingBackEndEveryWalk) {
  // Only a damaged file can make a child own its owner; the walks over
  // children must still end.
  CStoreObject* a = NewStored();
  ASSERT_EQ(a->SetObject("B", database_.CreateObject("Object")), 1);
  auto* b = static_cast<CStoreObject*>(a->GetObject("B"));
  ASSERT_TRUE(database_.Commit(true));
  // The entry goes straight into the list because SetObject would refuse it: a already has an id
  // and owns b. Editing the list this way also leaves b unmarked, so the record still counts as
  // clean after the commit.
  CObjectEntry* back = b->objects().AddNew();
  back->name = "A";
  back->SetObjectId(a->GetId());
  EXPECT_EQ(b->GetObject("A"), a);
  EXPECT_TRUE(a->IsClean());
  EXPECT_FALSE(a->Unload());
  const int32_t a_id = a->GetId(), b_id = b->GetId();
  // Deleting a reaches b, whose child entry leads back to a. The call has to end with both records
  // gone, not merely return.
  EXPECT_TRUE(a->Delete());
  EXPECT_EQ(database_.LoadObject(a_id), nullptr);
  EXPECT_EQ(database_.LoadObject(b_id), nullptr);
}

TEST_F(StoreObjectTest, StoredFormRoundTripsAndMatchesItsSize) {
  CStoreObject* object = NewStored();
  object->SetPropertyText("Name", "record");
  object->SetPropertyInt("Count", 7);
  object->SetObject("Child", database_.CreateObject("Object"));
  CStoreObject* other = NewStored();
  ASSERT_TRUE(object->AddRelation("Peer", other, "Back", 0));
  platform::MemoryStream bytes;
  CObjectStream out(bytes);
  object->Write(out);
  // Write emits the three lists without the record header, while SerializedSize counts the whole
  // record, so the header size is added before comparing.
  EXPECT_EQ(static_cast<int32_t>(bytes.bytes().size()) + object->GetHeaderSize(),
            object->SerializedSize());

  bytes.Rewind();
  CObjectStream in(bytes, static_cast<int64_t>(bytes.bytes().size()));
  CStoreObject copy(&database_);
  copy.Read(in);
  EXPECT_STREQ(copy.GetProperty("name").AsText(), "record");
  EXPECT_EQ(copy.GetProperty("count").AsInt(), 7);
  ASSERT_EQ(copy.objects().GetCount(), 1);
  // The child is stored by id, so the copy names the same child object rather than a second one.
  EXPECT_EQ(copy.objects().GetAt(0)->GetObjectId(), object->objects().GetAt(0)->GetObjectId());
  EXPECT_EQ(Links(&copy), (Strings{Link("Peer", other, "Back", 0)}));
}

TEST_F(StoreObjectTest, OneToOneLinksStayConsistent) {
  CStoreObject* a = NewStored();
  CStoreObject* b = NewStored();
  CStoreObject* c = NewStored();
  EXPECT_FALSE(static_cast<CStoreObject*>(database_.CreateObject("Object"))
                   ->AddRelation("R", b, "P", 0))
      << "an object without an id";
  ASSERT_TRUE(a->AddRelation("R", b, "P", 0));
  EXPECT_EQ(Links(a), (Strings{Link("R", b, "P", 0)}));
  EXPECT_EQ(Links(b), (Strings{Link("P", a, "R", 0)}));
  EXPECT_EQ(a->GetRelation("r"), b);
  EXPECT_EQ(a->GetRelationOfKind("R", 1), nullptr);
  // The name "R" already holds a kind-0 link. Another kind is refused, whereas the same kind under
  // the same name, as in the next step, replaces the target.
  EXPECT_FALSE(a->AddRelation("R", c, "P", 1)) << "another kind under the name";

  // Moving the link to another object undoes the old other side.
  ASSERT_TRUE(a->AddRelation("R", c, "P", 0));
  EXPECT_EQ(Links(b), Strings{});
  EXPECT_EQ(Links(c), (Strings{Link("P", a, "R", 0)}));
  ASSERT_TRUE(a->RemoveRelation("R"));
  EXPECT_EQ(Links(a), Strings{});
  EXPECT_EQ(Links(c), Strings{});

  ASSERT_TRUE(a->AddRelation("R", b, "P", 0));
  const int32_t a_id = a->GetId();
  ASSERT_TRUE(b->Delete());
  EXPECT_EQ(Links(static_cast<CStoreObject*>(database_.LoadObject(a_id))), Strings{});
  // "Self" and "self" are one name when case is ignored, so both ends of the link would need the
  // same entry of the same object.
  EXPECT_FALSE(a->AddRelation("Self", a, "self", 0)) << "a name linked to itself";
}

TEST_F(StoreObjectTest, CollectionRelationsKeepBothSides) {
  CStoreObject* owner = NewStored();
  CStoreObject* member = NewStored();
  CStoreObject* joiner = NewStored();
  auto* relation = New<TestRelation>("TestRelation");
  ASSERT_TRUE(owner->AddRelation("Members", relation, "Owner", 2));
  EXPECT_NE(relation->GetId(), 0) << "inserted with the relation";
  // Works only after AddRelation, which inserted the relation object and tied it to its owner;
  // before that it has no id and Add returns 0.
  ASSERT_EQ(relation->Add(member), 1);
  EXPECT_EQ(Links(member), (Strings{Link("Owner", owner, "Members", 1)}));

  // Kind 1 from the member's side puts it into the owner's collection.
  ASSERT_TRUE(joiner->AddRelation("Owner", owner, "Members", 1));
  EXPECT_TRUE(relation->Contains(joiner->GetId()));
  ASSERT_TRUE(joiner->RemoveRelation("Owner"));
  EXPECT_FALSE(relation->Contains(joiner->GetId()));

  // Deleting the member takes it out of the collection; deleting the owner
  // deletes the relation object and undoes every member's side.
  ASSERT_TRUE(joiner->AddRelation("Owner", owner, "Members", 1));
  const int32_t relation_id = relation->GetId();
  const int32_t joiner_id = joiner->GetId();
  ASSERT_TRUE(joiner->Delete());
  EXPECT_FALSE(relation->Contains(joiner_id));
  // One is left because the first member is still in; only the joiner was taken out.
  EXPECT_EQ(relation->GetCount(), 1);
  ASSERT_TRUE(owner->Delete());
  EXPECT_EQ(database_.LoadObject(relation_id), nullptr);
  EXPECT_EQ(Links(member), Strings{});
}

TEST_F(StoreObjectTest, ManyToManyRelationsKeepBothSides) {
  CStoreObject* a = NewStored();
  CStoreObject* b = NewStored();
  auto* a_side = New<TestRelation>("TestRelation");
  auto* b_side = New<TestRelation>("TestRelation");
  ASSERT_TRUE(a->AddRelation("Friends", a_side, "Friends", 3));
  ASSERT_TRUE(b->AddRelation("Friends", b_side, "Friends", 3));
  // One call on one side is enough: b goes into a's collection and a into b's. Neither object gets
  // a single link as with kinds 1 and 2, since each already holds a kind-3 relation under the
  // partner name.
  ASSERT_EQ(a_side->Add(b), 1);
  EXPECT_TRUE(b_side->Contains(a->GetId()));
  const int32_t b_id = b->GetId();
  ASSERT_TRUE(b->Delete());
  EXPECT_FALSE(a_side->Contains(b_id));
  EXPECT_EQ(a_side->GetCount(), 0);
}

TEST_F(StoreObjectTest, KeyedIndexRelationsKeepBothSides) {
  CStoreObject* owner = NewStored();
  CStoreObject* member = NewStored();
  auto* index = New<TestIndex>("TestIndex");
  EXPECT_FALSE(owner->AddRelation("ByName", New<TestRelation>("TestRelation"), "In", 4))
      << "kind 4 needs a map index";
  // Reuses the name of the refused attempt above, which therefore must not have left an entry
  // behind.
  ASSERT_TRUE(owner->AddRelation("ByName", index, "In", 4));
  ASSERT_EQ(index->Add(Text("key"), member), 1);
  ASSERT_EQ(member->relations().GetCount(), 1);
  CRelationEntry* entry = member->relations().GetAt(0);
  // The link text leaves out the key, so the key is compared separately below.
  EXPECT_EQ(Link(entry->name.c_str(), owner, entry->partner_name.c_str(), entry->kind),
            Link("In", owner, "ByName", 5));
  EXPECT_STREQ(entry->key.AsText(), "key");

  // The key is held twice, in the index entry and in the member's relation entry. If only the
  // index changed, deleting the member later would look for it under "key", match nothing and
  // leave a dead id filed under "new".
  ASSERT_EQ(index->ChangeKey(Text("key"), member->GetId(), Text("new")), 1);
  EXPECT_STREQ(member->relations().GetAt(0)->key.AsText(), "new");

  // Deleting the member takes it out of the index under its current key;
  // deleting the owner deletes the index and undoes every member's side.
  const int32_t member_id = member->GetId();
  ASSERT_TRUE(member->Delete());
  EXPECT_FALSE(index->Contains(Text("new"), member_id));
  CStoreObject* other = NewStored();
  ASSERT_EQ(index->Add(Text("k"), other), 1);
  ASSERT_EQ(other->relations().GetCount(), 1);
  const int32_t index_id = index->GetId();
  ASSERT_TRUE(owner->Delete());
  EXPECT_EQ(database_.LoadObject(index_id), nullptr);
  EXPECT_EQ(other->relations().GetCount(), 0);
}

TEST_F(StoreObjectTest, RelationObjectsRebindAfterTheirOwnerWasUnloaded) {
  CStoreObject* owner = NewStored();
  auto* relation = New<TestRelation>("TestRelation");
  ASSERT_TRUE(owner->AddRelation("Members", relation, "Owner", 2));
  ASSERT_TRUE(database_.Commit(true));
  const int32_t owner_id = owner->GetId();
  // Only the owner is unloaded. The relation object stays in memory, so its link has to let go of
  // the owner and of the owner's relation entry.
  ASSERT_TRUE(owner->Unload());
  EXPECT_EQ(relation->GetOwner(), nullptr) << "no pointer to an unloaded owner";
  CStoreObject* member = NewStored();
  EXPECT_EQ(relation->Add(member), 0) << "an unbound relation refuses members";
  auto* reloaded = static_cast<CStoreObject*>(database_.LoadObject(owner_id));
  // Asking the reloaded owner for the relation is what ties the surviving relation object to the
  // new instance; the Add that was refused before then succeeds.
  EXPECT_EQ(reloaded->GetRelation("Members"), relation);
  EXPECT_EQ(relation->GetOwner(), reloaded);
  EXPECT_EQ(relation->Add(member), 1);
  EXPECT_EQ(Links(member), (Strings{Link("Owner", reloaded, "Members", 1)}));
}

TEST_F(StoreObjectTest, RelationObjectsRebindWhenTheirOwnerIsReloadedInPlace) {
  CStoreObject* owner = NewStored();
  auto* relation = New<TestRelation>("TestRelation");
  ASSERT_TRUE(owner->AddRelation("Members", relation, "Owner", 2));
  ASSERT_TRUE(database_.Commit(true));
  const int32_t owner_id = owner->GetId();
  ASSERT_TRUE(owner->Unload());
  // Steer the allocator so that the reloaded owner takes the freed
  // instance's address while its relation entry goes elsewhere: the pointer
  // then still matches and only the entry tells the instances apart.
  void* owner_place = ::operator new(sizeof(CStoreObject));
  // Holds a block of the entry's size during the reload, so the new entry cannot be placed there;
  // the owner's block is given back just before. An allocator that places things differently makes
  // the test weaker but does not make its checks wrong.
  void* entry_place = ::operator new(sizeof(CRelationEntry));
  ::operator delete(owner_place);
  auto* reloaded = static_cast<CStoreObject*>(database_.LoadObject(owner_id));
  ::operator delete(entry_place);
  EXPECT_EQ(reloaded->GetRelation("Members"), relation);
  // The link must point at the entry of the reloaded owner. Comparing owner pointers alone would
  // take the old binding for current and keep an entry that was freed with the earlier instance.
  ASSERT_EQ(relation->GetEntry(), reloaded->FindRelationEntry("Members"));
  CStoreObject* member = NewStored();
  EXPECT_EQ(relation->Add(member), 1);
  EXPECT_EQ(Links(member), (Strings{Link("Owner", reloaded, "Members", 1)}));
}

}  // namespace
