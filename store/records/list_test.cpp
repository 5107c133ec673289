/*
 * Checks the value list, the owning list and the relation against a real database file in a
 * scratch directory. Each test starts with a newly created database and hangs its collection under
 * a root name, so that it is stored and can be found again after Reopen. Expected contents are
 * compared as whole sequences through Enumerate and Texts, which checks order and count together.
 * Refused operations are checked by their 0 answer and often by the unchanged contents that
 * follow.
 */
#include "store/records/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/relation.h"
#include "store/values/items.h"

namespace {

constexpr int32_t kReadWrite = 3;

CValue Wide(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

class StoredListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    ASSERT_TRUE(db_.Create(path_, kReadWrite));
  }

  // Making the object a root also stores it, which a list needs before InsertAt accepts anything.
  template <class T>
  T* NewRooted(const char* class_name, const char* name) {
    auto* object = dynamic_cast<T*>(db_.CreateObject(class_name));
    EXPECT_TRUE(db_.SetRootObject(name, object));
    return object;
  }
  CStoreObject* NewObject() { return static_cast<CStoreObject*>(db_.CreateObject("Object")); }
  CStoreObject* NewStored() {
    CStoreObject* object = NewObject();
    object->Insert();
    return object;
  }
  // Tests fetch their objects again by root name or id after this call instead of using earlier
  // pointers.
  void Reopen() {
    ASSERT_TRUE(db_.Commit(true));
    db_.Close();
    ASSERT_TRUE(db_.Open(path_, kReadWrite));
  }
  static std::vector<int32_t> Enumerate(CObjectCollection* collection) {
    std::vector<int32_t> ids;
    // This resets the collection's own cursor, so it also disturbs an enumeration the caller has
    // begun.
    CObjectEnumerator* enumerator = collection->GetEnumerator();
    while (enumerator->HasNext()) ids.push_back(enumerator->Next()->GetId());
    return ids;
  }
  static std::vector<std::string> Texts(CItems* items) {
    std::vector<std::string> texts;
    CValueEnumerator* enumerator = items->GetEnumerator();
    while (enumerator->HasNext()) texts.push_back(enumerator->Next().AsText());
    return texts;
  }

  ScratchDir dir_;
  std::string path_ = dir_.Path("lists.odb");
  CObjectDatabase db_;
};

TEST_F(StoredListTest, ItemsKeepValuesInOrderAndRefuseNullAndObjects) {
  auto* items = NewRooted<CItems>("Items", "Items");
  EXPECT_EQ(GetValueCollection(items), static_cast<CValueCollection*>(items));
  EXPECT_EQ(items->Add(CValue::Null), 0);
  CValue object;
  object.SetObjectRef(items);
  EXPECT_EQ(items->Add(object), 0);
  EXPECT_EQ(items->GetCount(), 0);
  EXPECT_EQ(items->Add(CValue(0)), 1);
  EXPECT_EQ(items->Add(Wide("a")), 1);
  // The list holds 0, a here, so position 5 appends; the next two inserts give head, 0, a, end and
  // then head, 0, n, a, end.
  EXPECT_EQ(items->InsertAt(5, Wide("end")), 1);
  EXPECT_EQ(items->InsertAt(0, Wide("head")), 1);
  CValue narrow;
  narrow.SetNarrowText("n", 1);
  EXPECT_EQ(items->InsertAt(2, narrow), 1);
  // Narrow text comes back with the type kUString.
  EXPECT_EQ(items->GetAt(2).GetType(), CValue::kUString);
  EXPECT_EQ(Texts(items), (std::vector<std::string>{"head", "0", "n", "a", "end"}));

  // With five elements, 5 is one past the end: SetAt refuses it, where InsertAt would append.
  EXPECT_EQ(items->SetAt(5, Wide("x")), 0);
  EXPECT_EQ(items->SetAt(-1, Wide("x")), 0);
  EXPECT_EQ(items->SetAt(1, CValue::Null), 0);
  EXPECT_EQ(items->SetAt(1, Wide("one")), 1);
  EXPECT_EQ(items->RemoveAt(9), 0);
  EXPECT_EQ(items->RemoveAt(0), 1);
  // Replacing element 1 and removing element 0 has left one, n, a, end, so "a" is at 2.
  EXPECT_EQ(items->Find(Wide("a")), 2);
  EXPECT_EQ(items->Find(Wide("zz")), -1);
  EXPECT_TRUE(items->Contains(Wide("end")));
  EXPECT_EQ(items->GetAt(7).GetType(), CValue::kNull);

  Reopen();
  items = dynamic_cast<CItems*>(db_.GetRootObject("Items"));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(Texts(items), (std::vector<std::string>{"one", "n", "a", "end"}));
  items->RemoveAll();
  EXPECT_TRUE(items->IsEmpty());
  EXPECT_TRUE(items->IsModified());
}

TEST_F(StoredListTest, ItemsRemoveValueRemovesEveryEqualElement) {
  auto* items = NewRooted<CItems>("Items", "Items");
  // The equal elements stand at both ends, so stopping at the first match would leave an "a"
  // behind.
  for (const char* text : {"a", "b", "a"}) items->Add(Wide(text));
  items->RemoveValue(Wide("a"));
  EXPECT_EQ(Texts(items), std::vector<std::string>{"b"});
}

TEST_F(StoredListTest, ListStoresNewMembersAndRefusesStoredOnes) {
  auto* list = NewRooted<CList>("List", "List");
  // The object already has an id, so the store hook refuses it.
  EXPECT_EQ(list->AddTail(NewStored()), 0);
  CStoreObject* first = NewObject();
  EXPECT_EQ(list->AddTail(first), 1);
  EXPECT_NE(first->GetId(), 0);
  // The first add gave the object an id, so this time the duplicate check finds it at index 0.
  EXPECT_EQ(list->AddTail(first), 0);
  EXPECT_EQ(list->GetCount(), 1);

  auto* unstored = dynamic_cast<CList*>(db_.CreateObject("List"));
  // A list that was never inserted has id 0 and refuses before it looks at the object.
  EXPECT_EQ(unstored->AddTail(NewObject()), 0);
  CObjectDatabase other;
  ASSERT_TRUE(other.Create(dir_.Path("other.odb"), kReadWrite));
  EXPECT_EQ(list->AddTail(other.CreateObject("Object")), 0);

  // Without the hooks: a stored object in, and out again alive.
  CStoreObject* stored = NewStored();
  EXPECT_EQ(list->AddWithoutStoring(stored), 1);
  EXPECT_EQ(list->AddWithoutStoring(stored), 0);
  EXPECT_EQ(list->RemoveWithoutReleasing(stored), 1);
  // Getting the same pointer back shows that the member was neither deleted nor replaced by a new
  // copy.
  EXPECT_EQ(db_.LoadObject(stored->GetId()), stored);
  EXPECT_EQ(list->RemoveWithoutReleasing(stored), 0);
}

TEST_F(StoredListTest, ListOrderOperations) {
  auto* list = NewRooted<CList>("List", "List");
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; ++i) {
    CStoreObject* member = NewObject();
    list->Add(member);
    ids.push_back(member->GetId());
  }
  const int32_t a = ids[0], b = ids[1], c = ids[2];
  struct Case {
    const char* what;
    int32_t (CList::*operation)(int32_t);
    int32_t id;
    int32_t answer;
    std::vector<int32_t> after;
  };
  // The cases share one list and each starts from the order the previous one left, so their
  // sequence matters. The first five change nothing; then b goes to the bottom (a, c, b) and up
  // (a, b, c), and c goes to the top (c, a, b) and down (a, c, b).
  const std::vector<Case> cases = {
      {"up the first", &CList::OrderUp, a, 0, {a, b, c}},
      {"down the last", &CList::OrderDown, c, 0, {a, b, c}},
      {"top the first", &CList::OrderTop, a, 0, {a, b, c}},
      {"bottom the last", &CList::OrderBottom, c, 0, {a, b, c}},
      {"absent", &CList::OrderUp, 9999, 0, {a, b, c}},
      {"bottom the second", &CList::OrderBottom, b, 1, {a, c, b}},
      {"up the last", &CList::OrderUp, b, 1, {a, b, c}},
      {"top the last", &CList::OrderTop, c, 1, {c, a, b}},
      {"down the first", &CList::OrderDown, c, 1, {a, c, b}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ((list->*test.operation)(test.id), test.answer);
    EXPECT_EQ(Enumerate(list), test.after);
  }
  EXPECT_EQ(list->GetHead()->GetId(), a);
  EXPECT_EQ(list->GetTail()->GetId(), b);
}

TEST_F(StoredListTest, ReverseEnumerationRestartsFromTheLastEntry) {
  auto* list = NewRooted<CList>("List", "List");
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; ++i) {
    CStoreObject* member = NewObject();
    list->AddHead(member);
    // AddHead puts each member in front, so inserting at the beginning keeps ids in list order.
    ids.insert(ids.begin(), member->GetId());
  }
  list->SetProperty("Reverse", CValue(1));
  const std::vector<int32_t> reversed(ids.rbegin(), ids.rend());
  CObjectEnumerator* enumerator = list->GetEnumerator();
  ASSERT_TRUE(enumerator->HasNext());
  EXPECT_EQ(enumerator->Next()->GetId(), ids.back());
  // Enumerate restarts the same cursor that has already given out one member, so the full reversed
  // sequence is expected. It leaves the cursor past the end, which is why Next throws below.
  EXPECT_EQ(Enumerate(list), reversed);
  EXPECT_THROW(enumerator->Next(), int);

  // The flag is not stored.
  Reopen();
  list = dynamic_cast<CList*>(db_.GetRootObject("List"));
  // The reloaded list has its flag at the default false, so it runs forward again.
  EXPECT_EQ(Enumerate(list), ids);
}

TEST_F(StoredListTest, DeletingAListDeletesItsMembers) {
  auto* list = NewRooted<CList>("List", "List");
  CStoreObject* a = NewObject();
  CStoreObject* b = NewObject();
  CStoreObject* c = NewObject();
  list->Add(a);
  list->Add(b);
  list->Add(c);
  // The ids are copied now because the objects themselves are about to be deleted.
  const int32_t a_id = a->GetId(), b_id = b->GetId(), c_id = c->GetId();
  EXPECT_EQ(list->Remove(a_id), 1);
  EXPECT_EQ(db_.LoadObject(a_id), nullptr);
  EXPECT_EQ(list->Remove(a_id), 0);
  Reopen();
  // After the reopen the list has to get b and c back by id in order to delete them.
  EXPECT_TRUE(db_.RemoveRootObject("List"));
  EXPECT_EQ(db_.LoadObject(b_id), nullptr);
  EXPECT_EQ(db_.LoadObject(c_id), nullptr);
}

TEST_F(StoredListTest, RelationRefersToStoredMembersAndNeverDeletesThem) {
  db_.SetRootObject("Owner", NewObject());
  auto* owner = static_cast<CStoreObject*>(db_.GetRootObject("Owner"));
  auto* relation = dynamic_cast<CRelation*>(db_.CreateObject("Relation"));
  ASSERT_TRUE(owner->AddRelation("Members", relation, "Group", 2));
  EXPECT_NE(relation->GetInterface(kInterfaceRelation), nullptr);

  // The object has no id yet; a "List" would store it, but a relation refuses it.
  EXPECT_EQ(relation->Add(NewObject()), 0);
  CStoreObject* member = NewStored();
  CStoreObject* other = NewStored();
  EXPECT_EQ(relation->Add(member), 1);
  EXPECT_EQ(relation->Add(other), 1);
  // Adding the member has also set the other side, which leads from the member back to the owner.
  EXPECT_EQ(member->GetRelation("Group"), owner);
  EXPECT_EQ(relation->AddWithoutStoring(NewStored()), 0);
  EXPECT_EQ(relation->RemoveWithoutReleasing(member), 0);

  const int32_t member_id = member->GetId();
  EXPECT_EQ(relation->Remove(member_id), 1);
  EXPECT_EQ(db_.LoadObject(member_id), member);
  EXPECT_EQ(member->GetRelation("Group"), nullptr);

  // A member that no longer loads is passed over and cannot be removed.
  const int32_t other_id = other->GetId();
  relation->AddTail(member);
  // The qualified call bypasses any override in the derived class, so the relation keeps an entry
  // for an object that is gone. The entries are now other, member, and enumeration has to step
  // over the first.
  other->CPersistentObject::Delete();
  EXPECT_EQ(relation->Get(other_id), nullptr);
  EXPECT_EQ(Enumerate(relation), std::vector<int32_t>{member_id});
  // The release hook gets nullptr and answers 0, so the entry stays, unlike in a "List".
  EXPECT_EQ(relation->Remove(other_id), 0);

  EXPECT_TRUE(owner->RemoveRelation("Members"));
  EXPECT_EQ(db_.LoadObject(member_id), member);
  EXPECT_EQ(member->GetRelation("Group"), nullptr);
}

}  // namespace
