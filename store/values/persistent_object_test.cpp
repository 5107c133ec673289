/*
 * Tests the life of persistent objects against a database file made afresh for each fixture test:
 * creation by class name, insertion, commit, unloading, reloading and deletion. The tests share a
 * pattern of changing an object, checking the database's dirty count or the answer of a refused
 * call, and then loading by id to see what was stored. Further tests build record bytes by hand to
 * check which forms of a child are accepted, and cover record capacities and the name list's
 * stored form.
 */
#include "store/objects/persistent_object.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files/file_error.h"
#include "platform/files/memory_stream.h"
#include "store/base/scratch_dir.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/store_object.h"
#include "store/values/name_list.h"
#include "store/values/value_collection.h"

namespace {

constexpr int32_t kReadWrite = 3;

// Two classes registered under one name: the first registration wins.
class FirstThing : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;
  const char* GetClassName() override { return "Thing"; }
};
class SecondThing : public FirstThing {
 public:
  using FirstThing::FirstThing;
};
// Objects at namespace scope in one source file are constructed in the order they are defined, so
// FirstThing registers before SecondThing. Swapping these two lines would turn the expectation of
// the registry test around.
TClassFactory<FirstThing> first_thing("Thing");
TClassFactory<SecondThing> second_thing("Thing");

TEST(ClassRegistryTest, NamesMatchExactlyAndTheFirstRegistrationWins) {
  EXPECT_EQ(CreateObjectByClassName(nullptr, "object"), nullptr);
  EXPECT_EQ(CreateObjectByClassName(nullptr, "Object "), nullptr);
  EXPECT_EQ(CreateObjectByClassName(nullptr, nullptr), nullptr);
  std::unique_ptr<CPersistentObject> generic(CreateObjectByClassName(nullptr, "Object"));
  ASSERT_NE(generic, nullptr);
  EXPECT_STREQ(generic->GetClassName(), "Object");
  std::unique_ptr<CPersistentObject> thing(CreateObjectByClassName(nullptr, "Thing"));
  // SecondThing inherits GetClassName and would also answer "Thing", so only the dynamic type
  // shows which factory ran.
  EXPECT_EQ(typeid(*thing), typeid(FirstThing));
}

// Between 128 and 256 the eight steps are 16 apart, so 129 becomes 144. Between 512 and 1024 they
// are 64 apart, so 560 becomes 576, and just above 1024 they are 128 apart, so 1025 becomes 1152.
TEST(CapacityTest, RecordsGetMultiplesOf4From16To128ThenEightSizesPerDoublingUpTo64MiB) {
  struct Case {
    int32_t size;
    int32_t capacity;
  } cases[] = {{0, 16},         {13, 16},    {16, 16},     {17, 20},
               {21, 24},        {57, 60},    {64, 64},     {65, 68},     {72, 72},
               {73, 76},        {128, 128},  {129, 144},   {560, 576},
               {1025, 1152},    {4095, 4096}, {67108863, 67108864},
               {67108864, 67108864}};
  for (const Case& c : cases) EXPECT_EQ(CapacityForSize(c.size), c.capacity) << c.size;
  // One byte above 64 MiB, the largest int32 and a negative size all have to throw the integer
  // error code. FAIL returns from the test rather than throwing, so the catch below cannot hide a
  // missing exception.
  for (int32_t too_large : {67108865, INT32_MAX, -1}) {
    try {
      CapacityForSize(too_large);
      FAIL() << too_large;
    } catch (int code) {
      EXPECT_EQ(code, kErrorObjectTooLarge);
    }
  }
}

class PersistentTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so no test runs on a
  // database that was not created.
  void SetUp() override { ASSERT_TRUE(database_.Create(dir_.Path("t.odb"), kReadWrite)); }
  void Reopen() {
    database_.Close();
    ASSERT_TRUE(database_.Open(dir_.Path("t.odb"), kReadWrite));
  }

  // Declared before the database so that it is destroyed after it: the file's directory outlives
  // the open database.
  ScratchDir dir_;
  CObjectDatabase database_;
};

// The dirty count stays 0 until Insert, becomes 1 there, and stays 1 however many changes follow.
// The commit brings it back to 0.
TEST_F(PersistentTest, ChangesAreListedOncePerCommit) {
  CPersistentObject* object = database_.CreateObject("Object");
  object->SetPropertyInt("A", 1);  // before the insert: not listed
  EXPECT_TRUE(object->IsModified());
  EXPECT_EQ(database_.GetDirtyCount(), 0);
  object->Insert();
  EXPECT_EQ(database_.GetDirtyCount(), 1);
  object->SetPropertyInt("A", 2);
  object->SetPropertyInt("B", 3);
  object->SetModified();
  EXPECT_EQ(database_.GetDirtyCount(), 1);
  object->Insert();  // already has an id: only marked changed anew
  EXPECT_EQ(database_.GetDirtyCount(), 1);
  // The id is taken now because Reopen closes the database, after which the test no longer uses
  // the old pointer.
  const int32_t id = object->GetId();
  ASSERT_TRUE(database_.Commit(true));
  EXPECT_EQ(database_.GetDirtyCount(), 0);
  EXPECT_TRUE(object->IsClean());

  // Closing and opening again makes the values come from the file rather than from the object
  // still in memory.
  Reopen();
  CPersistentObject* loaded = database_.LoadObject(id);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetProperty("A").AsInt(), 2);
  EXPECT_EQ(loaded->GetProperty("B").AsInt(), 3);
}

// Follows one object through its states: not yet inserted, inserted but changed, committed,
// unloaded, loaded again and deleted. Delete is refused in the first state, and Unload in the
// first two.
TEST_F(PersistentTest, NewObjectsCannotBeDeletedAndChangedOnesNotUnloaded) {
  CPersistentObject* fresh = database_.CreateObject("Object");
  EXPECT_FALSE(fresh->Delete());
  fresh->SetPropertyInt("Alive", 1);  // still a usable object
  EXPECT_FALSE(fresh->Unload());
  fresh->Insert();
  EXPECT_FALSE(fresh->Unload()) << "changed since the last commit";
  ASSERT_TRUE(database_.Commit(true));
  // Read before Unload succeeds, since the pointer must not be used after that.
  const int32_t id = fresh->GetId();
  EXPECT_TRUE(fresh->Unload());
  CPersistentObject* again = database_.LoadObject(id);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetProperty("Alive").AsInt(), 1);
  EXPECT_TRUE(again->Delete());
  EXPECT_EQ(database_.LoadObject(id), nullptr);
}

// A reference has to survive the object's memory going away. After Unload, FindLoaded answers
// nullptr while GetObject loads the object anew by its id; after Delete, GetObject has nothing
// left to load and answers nullptr as well.
TEST_F(PersistentTest, ReferencesNeverKeepAPointerToAnObjectThatIsGone) {
  CPersistentObject* target = database_.CreateObject("Object");
  target->Insert();
  ASSERT_TRUE(database_.Commit(true));
  CObjectRef ref;
  ref.Set(target);
  EXPECT_EQ(ref.GetObject(&database_), target);
  ASSERT_TRUE(target->Unload());
  EXPECT_EQ(ref.FindLoaded(&database_), nullptr);
  CPersistentObject* reloaded = ref.GetObject(&database_);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->GetId(), ref.GetObjectId());
  ASSERT_TRUE(reloaded->Delete());
  EXPECT_EQ(ref.GetObject(&database_), nullptr);
}

// A record's children kept inside it are read only in the forms a commit
// writes: a form number of 0 or 1, and for 1 an embeddable class whose own
// form fits in the record.
TEST_F(PersistentTest, ChildrenInsideARecordAreReadOnlyInTheirForms) {
  // Builds a record with one child by hand. Form 0 is followed by the id 7, while the other forms
  // are followed by a class name and a body, so each case can break exactly one part of an
  // otherwise regular record.
  auto entry = [](int32_t form, const char* class_name, const std::string& body) {
    std::string bytes;
    CObjectStream out(&bytes);
    out.set_compact(true);
    out.set_coded_names(true);
    out.WriteCount(0);  // no properties
    out.WriteCount(1);  // one child
    out.WriteName("Users");
    out.WriteCount(form);
    if (form == 0) out.WriteInt32(7);
    if (class_name) out.WriteName(class_name);
    // The body goes straight into the string the stream writes to, so it lands between the class
    // name and the relation count.
    bytes += body;
    out.WriteCount(0);  // no relations
    return bytes;
  };
  // The stored form of a list of two numbers, as its own record holds it.
  std::string list;
  {
    // Never inserted: it serves only to produce the body bytes, written with the same two stream
    // settings that the reader below uses.
    CPersistentObject* items = database_.CreateObject("Items");
    auto* values = static_cast<CValueCollection*>(items->GetInterface(kInterfaceValueCollection));
    values->Add(CValue(5));
    values->Add(CValue(6));
    CObjectStream out(&list);
    out.set_compact(true);
    out.set_coded_names(true);
    items->Write(out);
  }
  // The two accepted cases cover both known forms; each refused case differs from the second one
  // in its form number, its class or the length of its body.
  const struct {
    const char* what;
    std::string bytes;
    bool reads;
  } cases[] = {
      {"a child's id", entry(0, nullptr, ""), true},
      {"a list of two numbers inside", entry(1, "Items", list), true},
      {"an unknown form", entry(2, "Items", list), false},
      {"a class that is never kept inside", entry(1, "Object", std::string(3, '\0')), false},
      {"a list cut short", entry(1, "Items", list.substr(0, list.size() - 2)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CObjectStream in(c.bytes.data(), c.bytes.size());
    in.set_compact(true);
    in.set_coded_names(true);
    in.set_embedding(&database_);
    CStoreObject record(&database_);
    if (!c.reads) {
      // A refused record must throw; merely dropping the child would fail the test.
      EXPECT_THROW(record.Read(in), platform::FileError);
      continue;
    }
    ASSERT_NO_THROW(record.Read(in));
    CObjectEntry* child = record.FindObjectEntry("Users");
    ASSERT_NE(child, nullptr);
    // A child kept by id has no embedded object, so the first case takes the else branch and
    // checks the id 7, and the second checks the owner and both numbers.
    if (CPersistentObject* inside = child->GetEmbedded()) {
      EXPECT_EQ(inside->GetEmbeddingOwner(), &record);
      EXPECT_EQ(static_cast<CValueCollection*>(inside->GetInterface(kInterfaceValueCollection))
                    ->GetCount(),
                2);
      // Written again, the record is the same bytes.
      std::string again;
      CObjectStream out(&again);
      out.set_compact(true);
      out.set_coded_names(true);
      record.Write(out);
      EXPECT_EQ(again, c.bytes);
    } else {
      EXPECT_EQ(child->GetObjectId(), 7);
    }
  }
}

// The two names differ only in case, so the lookup shows that the earlier entry wins.
TEST(NameListTest, FindsByNameAndStoresOnlyTheCount) {
  CNameList list;
  CNameListEntry* first = list.AddNew();
  EXPECT_EQ(first->name, "");
  EXPECT_EQ(first->object, nullptr);
  first->name = "Item";
  list.AddNew()->name = "item";
  EXPECT_EQ(list.Find("ITEM"), first);
  EXPECT_EQ(list.Find("other"), nullptr);

  platform::MemoryStream bytes;
  CObjectStream out(bytes);
  list.Write(out);
  // The length 4 is given because the literal contains zero bytes, which would otherwise end the
  // string after the first byte.
  EXPECT_EQ(bytes.bytes(), std::string("\x02\0\0\0", 4));
  EXPECT_EQ(list.GetStoredSize(), 4);
  // The entries store nothing, yet the count of 2 is accepted only if enough bytes follow it.
  // These eight zeros are there for that check alone.
  bytes.Write("\0\0\0\0\0\0\0\0", 8);  // room behind the count
  bytes.Rewind();
  CObjectStream in(bytes);
  list.Read(in);
  // Two entries were there before and the count adds two more.
  EXPECT_EQ(list.GetCount(), 4) << "reading appends empty entries";
  EXPECT_EQ(list.GetAt(3)->name, "");
}

}  // namespace
