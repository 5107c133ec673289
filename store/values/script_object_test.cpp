/*
 * Tests the script object base and the lists built around it: arguments, name and value pairs,
 * stored properties, collected errors and the owning pointer list. Many checks compare addresses
 * with CValue::Null, which proves that the shared null itself came back and not some other empty
 * value. Walks are run twice to show that asking for the enumerator starts again, and a class that
 * counts destructions shows who owns an object at each step.
 */
#include "store/objects/script_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/files/file_error.h"
#include "platform/files/memory_stream.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_stream.h"
#include "store/objects/property_list.h"
#include "store/values/errors.h"
#include "store/values/value_list.h"

namespace {

class ScriptObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The locale state is global and text values are converted through it, so it is set anew
    // before each test and does not depend on the order the tests run in.
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
  }
};

// Makes a wide text value, the type a list keeps, as opposed to the narrow text made with
// SetNarrowText.
CValue Wide(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

// Counts destructions, to show who deletes what.
class Counted : public CScriptObject {
 public:
  // The counter belongs to the test and must outlive the object, whose destructor writes to it.
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  int* deleted_;
};

// The base class refuses by answering nothing: lookups give the null value or nullptr, changes
// give 0, and setting a property leaves no trace for a later read.
TEST_F(ScriptObjectTest, BaseAnswersEveryNameWithNothing) {
  CScriptObject object;
  CValueList arguments;
  EXPECT_EQ(&object.GetProperty("Name"), &CValue::Null);
  EXPECT_EQ(&object.Invoke("Run", &arguments), &CValue::Null);
  EXPECT_EQ(object.GetObject("Child"), nullptr);
  EXPECT_EQ(object.SetObject("Child", &object), 0);
  EXPECT_EQ(object.RemoveObject("Child"), 0);
  EXPECT_EQ(object.GetInterface(kInterfaceObjectCollection), nullptr);
  EXPECT_EQ(object.GetId(), 0);
  object.SetPropertyInt("Name", 5);  // ignored
  object.SetProperty("Name", CValue(5));
  EXPECT_EQ(&object.GetProperty("Name"), &CValue::Null);
  EXPECT_EQ(GetObjectCollection(&object), nullptr);
  EXPECT_EQ(GetValueCollection(nullptr), nullptr);

  EXPECT_TRUE(NameEquals("LastAccessTime", "lastaccesstime"));
  EXPECT_FALSE(NameEquals("Name", "Names"));
  // These are the UTF-8 forms of the small and capital e with an acute accent; their second bytes
  // differ and are not folded.
  EXPECT_FALSE(NameEquals("\xC3\xA9", "\xC3\x89"));  // ASCII letters only
  EXPECT_FALSE(NameEquals("Names", "Name"));
  EXPECT_FALSE(NameEquals("xName", "Name"));
  EXPECT_TRUE(NameEquals("", ""));
  EXPECT_FALSE(NameEquals("", "a"));
  EXPECT_TRUE(NameEquals("a", "A"));
  EXPECT_TRUE(NameEquals(nullptr, nullptr));
  EXPECT_FALSE(NameEquals(nullptr, ""));
  EXPECT_FALSE(NameEquals("[", "{"));  // not letters: "[" + 32 is "{"
}

TEST_F(ScriptObjectTest, ValueListCarriesArguments) {
  CValueList list;
  CValue narrow;
  narrow.SetNarrowText("abc", 3);
  EXPECT_EQ(list.Add(CValue(5)), 1);
  EXPECT_EQ(list.Add(narrow), 1);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_FALSE(list.IsEmpty());
  // A copy, made through Assign: the narrow text is wide text now.
  EXPECT_EQ(list.Item(1).GetType(), CValue::kUString);
  // Changing the original afterwards must not reach the list, which holds its own copy.
  narrow.SetInt(9);
  EXPECT_STREQ(list.Item(1).AsText(), "abc");
  // A missing argument reads as the null value.
  EXPECT_EQ(&list.Item(2), &CValue::Null);
  EXPECT_EQ(&list.Item(-1), &CValue::Null);
  // Contains compares with the type code: the integer 5 is not the text 5.
  CValueList texts;
  texts.Add(Wide("5"));
  EXPECT_FALSE(texts.Contains(CValue(5)));
  EXPECT_TRUE(texts.Contains(Wide("5")));
  EXPECT_TRUE(list.Contains(CValue(5)));
  // Operations a list does not offer refuse.
  EXPECT_EQ(list.InsertAt(0, CValue(1)), 0);
  EXPECT_EQ(list.SetAt(0, CValue(1)), 0);
  EXPECT_EQ(list.RemoveAt(0), 0);
  // The list does contain 5, as shown above, yet Find is not among its operations and keeps the
  // base answer of -1.
  EXPECT_EQ(list.Find(CValue(5)), -1);
  list.RemoveValue(CValue(5));
  EXPECT_EQ(list.GetCount(), 2);

  // Every GetEnumerator starts at the first element.
  for (int walk = 0; walk < 2; ++walk) {
    CValueEnumerator* e = list.GetEnumerator();
    ASSERT_TRUE(e->HasNext());
    EXPECT_EQ(e->Next().AsInt(), 5);
    ASSERT_TRUE(e->HasNext());
    EXPECT_STREQ(e->Next().AsText(), "abc");
    EXPECT_FALSE(e->HasNext());
    // Calling Next past the end is harmless here and gives the null value, unlike the object
    // enumerator, which throws.
    EXPECT_EQ(&e->Next(), &CValue::Null);
  }
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(list.GetEnumerator()->HasNext());
}

// Two pairs have names that differ only in case. Lookups see the first until it is removed; then
// the same name reaches the second.
TEST_F(ScriptObjectTest, NameValueListFindsTheFirstPairOfAName) {
  CNameValueList list;
  list.AddNamed("Page")->value.SetText("first");
  list.AddNamed("page")->value.SetText("second");
  CNameValuePair* blank = list.AddNew();
  EXPECT_TRUE(blank->name.empty());
  EXPECT_EQ(blank->value.GetType(), CValue::kNull);

  EXPECT_STREQ(list.GetValue("PAGE").AsText(), "first");
  int32_t position = -1;
  // The position is an optional output: this call passes one and the next leaves it out.
  EXPECT_EQ(list.Find("pAGE", &position), list.GetAt(0));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(list.Find("missing"), nullptr);
  EXPECT_EQ(&list.GetValue("missing"), &CValue::Null);
  EXPECT_TRUE(list.RemoveAt(0));
  EXPECT_STREQ(list.GetValue("Page").AsText(), "second");
  // Two pairs are left, so index 5 is outside the list and nothing is removed.
  EXPECT_FALSE(list.RemoveAt(5));
  FreePropertyEntries(list);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(ScriptObjectTest, PropertyListStoredForm) {
  CPropertyList empty;
  platform::MemoryStream memory;
  CObjectStream out(memory);
  empty.Write(out);
  // An empty list is stored as its four-byte count and nothing else.
  EXPECT_EQ(memory.bytes(), std::string(4, '\0'));
  EXPECT_EQ(empty.GetStoredSize(), 4);

  CPropertyList list;
  list.AddNamed("Name")->value.SetText("abc");
  list.AddNamed("Count")->value.SetInt(7);
  // Left without a value on purpose, to show that a null property survives being stored.
  list.AddNamed("None");
  platform::MemoryStream stored;
  CObjectStream writer(stored);
  list.Write(writer);
  // 4 + (4 + 4 + 12 + 2 * 3) + (4 + 5 + 8) + (4 + 4 + 4)
  EXPECT_EQ(list.GetStoredSize(), 59);
  EXPECT_EQ(stored.bytes().size(), 59u);

  // Reading appends to what the list holds.
  CPropertyList back;
  back.AddNamed("Kept")->value.SetInt(1);
  stored.Rewind();
  CObjectStream reader(stored);
  back.Read(reader);
  // One pair was kept and three were read, and the kept one stays in front.
  ASSERT_EQ(back.GetCount(), 4);
  EXPECT_EQ(back.GetAt(0)->name, "Kept");
  EXPECT_STREQ(back.GetValue("name").AsText(), "abc");
  EXPECT_EQ(back.GetValue("Count").AsInt(), 7);
  EXPECT_EQ(back.GetValue("None").GetType(), CValue::kNull);

  // Four bytes of FF are the count -1, which has to be refused as an end of file before any entry
  // is made.
  platform::MemoryStream damaged(std::string("\xFF\xFF\xFF\xFF", 4));
  CObjectStream damaged_reader(damaged);
  try {
    CPropertyList list2;
    list2.Read(damaged_reader);
    FAIL() << "negative count read";
  } catch (const platform::FileError& e) {
    EXPECT_EQ(e.cause(), platform::kFileErrorEndOfFile);
  }
}

// Walks an errors object through the collection pointer, as a template would, while the items are
// filled through the pointers that AddNew returned.
TEST_F(ScriptObjectTest, ErrorsObject) {
  CErrors errors;
  EXPECT_EQ(errors.GetInterface(kInterfaceValueCollection), nullptr);
  CObjectCollection* collection = GetObjectCollection(&errors);
  ASSERT_NE(collection, nullptr);
  EXPECT_TRUE(collection->IsEmpty());
  EXPECT_FALSE(collection->GetEnumerator()->HasNext());
  // The object enumerator reports a read past the end by throwing an integer.
  EXPECT_THROW(collection->GetEnumerator()->Next(), int);

  CErrorItem* first = errors.AddNew();
  EXPECT_EQ(first->GetProperty("Line").AsInt(), 0);
  EXPECT_EQ(first->GetProperty("Code").GetType(), CValue::kInt);
  first->SetLine(3);
  first->SetProperty("code", CValue(10302));
  CErrorItem* second = errors.AddNew();
  // A text value is taken by its integer, so "12" sets the line to 12.
  second->SetProperty("LINE", Wide("12"));
  second->SetProperty("Other", CValue(1));  // ignored
  EXPECT_EQ(&second->GetProperty("Other"), &CValue::Null);

  EXPECT_EQ(collection->GetCount(), 2);
  // The item already belongs to the errors list; the refusal leaves the count at 2.
  EXPECT_EQ(collection->Add(first), 0);  // not an operation of this list
  EXPECT_EQ(collection->Get(0), nullptr);
  for (int walk = 0; walk < 2; ++walk) {
    CObjectEnumerator* e = collection->GetEnumerator();
    ASSERT_TRUE(e->HasNext());
    CScriptObject* item = e->Next();
    EXPECT_EQ(item->GetProperty("line").AsInt(), 3);
    EXPECT_EQ(item->GetProperty("Code").AsInt(), 10302);
    EXPECT_EQ(e->Next()->GetProperty("Line").AsInt(), 12);
    EXPECT_FALSE(e->HasNext());
  }
  collection->RemoveAll();
  EXPECT_EQ(errors.GetCount(), 0);

  CObjectEnumerator base;
  EXPECT_FALSE(base.HasNext());
  EXPECT_THROW(base.Next(), int);
}

// Numbering the objects 0 to 3, Move(2, 0) gives the order 2, 0, 1, 3. RemoveAt(1) deletes object
// 0, and Release(0) hands out object 2 without deleting it, which leaves 1 and 3 in the list.
TEST_F(ScriptObjectTest, OwningListDeletesThroughTheVirtualDestructor) {
  int deleted = 0;
  {
    CObjectPtrList list;
    for (int i = 0; i < 4; ++i) list.AddTail(std::make_unique<Counted>(&deleted));
    CScriptObject* third = list.GetAt(2);
    list.Move(2, 0);
    EXPECT_EQ(list.GetHead(), third);
    EXPECT_EQ(list.IndexOf(third), 0);
    EXPECT_TRUE(list.RemoveAt(1));
    EXPECT_EQ(deleted, 1);
    std::unique_ptr<CScriptObject> kept = list.Release(0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(list.GetCount(), 2);
    // Two elements remain, so index 2 is just past the end and answers nullptr.
    EXPECT_EQ(list.GetAt(2), nullptr);
  }
  EXPECT_EQ(deleted, 4);  // two by the list, one by the released owner
}

}  // namespace
