/*
 * Exercises the helpers that find or create stored children, relations and access lists, along
 * with blank-text checks, time stamps, MD5 digests and wide-text lists. The storage tests build
 * objects in the fixture's database and compare either the object returned or the error code that
 * ErrorOf captures from a throwing call. The remaining tests need no database; those on time
 * stamps and text lists first set the time zone or locale they depend on.
 */
#include "store/records/store_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "store/base/error_of.h"
#include "store/base/md5_hex.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/maps/map_test_fixture.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/records/list.h"
#include "store/records/record.h"
#include "store/values/time_stamp.h"
#include "store/values/u_string_list.h"

namespace {

// The access list class comes with the access checks; its stored form is a
// record's, which is all the access-list builder relies on.
class TestAccess : public CRecord {
 public:
  using CRecord::CRecord;
  // The registered name and the one reported here must agree for objects made by class name to be
  // recognisable as access lists.
  const char* GetClassName() override { return "Access"; }
};
// A global object, so the class is registered before any test runs and SetAccessList can have an
// "Access" object made by name.
TClassFactory<TestAccess> access_factory("Access");

class StoreAccessTest : public MapFixture {
 protected:
  CStoreObject* Root() { return db_.GetRoot(); }
};

TEST_F(StoreAccessTest, GetChildObjectFindsMakesOrRefuses) {
  // Without a class name the call can only find, so a missing child is an error.
  EXPECT_EQ(ErrorOf([&] { GetChildObject(Root(), "Config", 0, nullptr); }), kErrorObjectNotFound);

  CScriptObject* made = GetChildObject(Root(), "Config", kInterfaceNamedLists, "Object");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made->GetId(), 0) << "attached, so stored";
  // Child names are matched without regard to letter case, so no second object is made.
  EXPECT_EQ(GetChildObject(Root(), "config", 0, nullptr), made) << "the second call finds it";

  // The child is there but answers no object collection: a class name
  // does not make a second one.
  EXPECT_EQ(ErrorOf([&] { GetChildObject(Root(), "Config", kInterfaceObjectCollection, "List"); }),
            kErrorObjectNotFound);
  // A new object that is a relation object, or lacks the kind, is refused.
  EXPECT_EQ(ErrorOf([&] { GetChildObject(Root(), "R", 0, "Relation"); }), kErrorObjectNotCreated);
  // A list is made but does not answer as a record, so the creation is refused.
  EXPECT_EQ(ErrorOf([&] { GetChildObject(Root(), "L", kInterfaceRecord, "List"); }),
            kErrorObjectNotCreated);
  // The refused object must not stay attached under the name it was made for.
  EXPECT_EQ(Root()->GetObject("L"), nullptr);
  EXPECT_EQ(ErrorOf([&] { GetChildObject(Root(), "U", 0, "NoSuchClass"); }),
            kErrorObjectNotCreated);
  // A container that is no stored object cannot hold a new child.
  CScriptObject plain;
  EXPECT_EQ(ErrorOf([&] { GetChildObject(&plain, "X", 0, "Object"); }), kErrorObjectNotCreated);
}

TEST_F(StoreAccessTest, CollectionMembersAndRelations) {
  auto* list = NewStored<CList>("List", "Files");
  CStoreObject* member = NewMember();
  ASSERT_EQ(list->Add(member), 1);
  EXPECT_EQ(GetCollectionMember(list, member->GetId(), kInterfaceNamedLists), member);
  // The list has one member, so an id 100 higher cannot be in it.
  EXPECT_EQ(ErrorOf([&] { GetCollectionMember(list, member->GetId() + 100, 0); }),
            kErrorObjectNotFound);
  // The id is right but the member does not answer the kind asked for, which is reported as not
  // found.
  EXPECT_EQ(ErrorOf([&] { GetCollectionMember(list, member->GetId(), kInterfaceRecord); }),
            kErrorObjectNotFound);
  // The container itself is no collection, and that gives the same error as a missing member.
  EXPECT_EQ(ErrorOf([&] { GetCollectionMember(member, 1, 0); }), kErrorObjectNotFound);

  // Kinds 0, 1 and 5 link existing objects: never made here.
  for (int32_t kind : {0, 1, 5}) {
    // Both a reverse name and a class are given, so the kind alone must be what prevents creation.
    EXPECT_EQ(ErrorOf([&] { GetRelationObject(member, "Owner", kind, "Members", "Relation"); }),
              kErrorObjectNotFound)
        << kind;
  }
  // Kind 3 may be created, but not without the name for the other side of the relation.
  EXPECT_EQ(ErrorOf([&] { GetRelationObject(member, "Groups", 3, nullptr, "Relation"); }),
            kErrorObjectNotFound);
  CScriptObject* relation = GetRelationObject(member, "Groups", 3, "Users", "Relation");
  ASSERT_NE(relation, nullptr);
  // Once the relation exists, neither the reverse name nor the class is needed to find it.
  EXPECT_EQ(GetRelationObject(member, "Groups", 3, nullptr, nullptr), relation);
}

TEST_F(StoreAccessTest, GetMemberObjectMatchesTextExactly) {
  auto* list = NewStored<CList>("List", "Users");
  CStoreObject* first = NewMember();
  CStoreObject* second = NewMember();
  ASSERT_EQ(list->Add(first), 1);
  ASSERT_EQ(list->Add(second), 1);
  first->SetPropertyText("Name", "Sato");
  // Both members carry the same name, so the result shows which one the search meets first.
  second->SetPropertyText("Name", "Sato");
  second->SetPropertyText("Mail", "sato@example.jp");

  EXPECT_EQ(GetMemberObject(list, "Sato"), first);
  EXPECT_EQ(GetMemberObject(list, "sato"), nullptr) << "letter case counts";
  // The last argument is an id to pass over, which lets a caller look for another holder of the
  // same name.
  EXPECT_EQ(GetMemberObject(list, "Sato", nullptr, first->GetId()), second);
  // The property compared is "Name" unless another is given.
  EXPECT_EQ(GetMemberObject(list, "sato@example.jp", "Mail"), second);
  EXPECT_EQ(GetMemberObject(first, "Sato"), nullptr) << "no collection";
}

TEST_F(StoreAccessTest, SetAccessListKeepsPositiveNumberedPairsWithValues) {
  CStoreObject* record = NewStoredMember();
  CNameValueList old_grants;
  // Grant 3 is stored first so that the later count can show that a new list replaces the old one
  // and is not merged into it.
  old_grants.AddNamed("3")->value = CValue(20);
  SetAccessList(record, nullptr, old_grants);

  CNameValueList list;
  // Of these six pairs, "all" becomes the property All and "12" the one field. The others are
  // dropped: "x7" is not a number, "0" is not positive, "5" has an empty value and "99999999999"
  // does not fit in 32 bits.
  list.AddNamed("all")->value = CValue(1);
  list.AddNamed("12")->value = CValue(3);
  list.AddNamed("x7")->value = CValue(2);
  list.AddNamed("0")->value = CValue(1);
  list.AddNamed("5")->value = Text("");
  list.AddNamed("99999999999")->value = CValue(4);
  SetAccessList(record, nullptr, list);

  CRecord* access = AsRecord(record->GetObject("Access"));
  ASSERT_NE(access, nullptr);
  ASSERT_EQ(access->GetFieldCount(), 1) << "the old field 3 is gone too";
  EXPECT_EQ(access->GetField(12).AsInt(), 3);
  EXPECT_EQ(access->GetProperty("All").AsInt(), 1);

  // Without "All" in the list the property goes.
  CNameValueList without_all;
  // Naming "Access" reaches the same object as nullptr did above, so the pointer taken earlier
  // shows the change.
  SetAccessList(record, "Access", without_all);
  EXPECT_EQ(access->GetProperty("All").GetType(), CValue::kNull);
  EXPECT_EQ(access->GetFieldCount(), 0);
}

TEST(StoreChecks, BlankTexts) {
  EXPECT_EQ(ErrorOf([] { RequireNonBlank("  \t"); }), kErrorBlankText);
  EXPECT_EQ(ErrorOf([] { RequireNonBlank(""); }), kErrorBlankText);
  // A text with visible characters passes and gives 0; the blank ones above throw.
  EXPECT_EQ(RequireNonBlank("a"), 0);
  EXPECT_EQ(AlwaysTrue(1, "x"), 1);
}

class TimeStampTest : public ::testing::Test {
 protected:
  // Seconds are counted from UTC, so a fixed zone without offset makes the expected numbers the
  // same on every machine.
  void SetUp() override { SetServerTimeZone("UTC0"); }
};

TEST_F(TimeStampTest, SetTakesHour24AsTheNextDayAndRefusesTheRest) {
  CTimeStamp next_year;
  ASSERT_EQ(next_year.Set(2002, 1, 1, 0, 0, 0), 1);
  // This is midnight at the start of 2002, the same number that hour 24 of the last day of 2001
  // must give below.
  EXPECT_EQ(next_year.GetSeconds(), 1009843200);

  // Hour 24 is taken only with minute and second 0, and then rolls over the day, month or year,
  // including 29 February 2004. The other rows step just outside one range each, such as minute
  // 60, day 0 or month 13.
  const struct {
    int year, month, day, hour, minute, second;
    int32_t result;
    int32_t seconds;  // when set
  } cases[] = {
      {2001, 12, 31, 24, 0, 0, 1, 1009843200},  // the first instant of 2002
      {2004, 2, 28, 24, 0, 0, 1, 1078012800},   // 2004-02-29
      {2004, 2, 29, 24, 0, 0, 1, 1078099200},   // 2004-03-01
      {1970, 1, 1, 0, 0, 0, 1, 0},
      {2001, 2, 29, 0, 0, 0, 0, 0},
      {1969, 12, 31, 0, 0, 0, 0, 0},
      {2037, 12, 31, 24, 0, 0, 0, 0},  // 2038 is outside the range
      {2001, 5, 1, 24, 0, 1, 0, 0},
      {2001, 5, 1, 23, 60, 0, 0, 0},
      {2001, 5, 1, 0, 0, 60, 0, 0},
      {2001, 5, 0, 0, 0, 0, 0, 0},
      {2001, 13, 1, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Starts from a value that no case expects, so a refused call that still changed the stamp
    // would show.
    CTimeStamp stamp(77);
    const int32_t result = stamp.Set(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(result, c.result) << c.year << "-" << c.month << "-" << c.day << " " << c.hour;
    const int32_t expected = result == 1 ? c.seconds : 77;  // a refusal leaves the stamp
    EXPECT_EQ(stamp.GetSeconds(), expected) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DaysInMonth, KeepsToTheYearsOfTheClock) {
  // 2000 is divisible by 400 and so is a leap year although it ends a century.
  EXPECT_EQ(CTimeStamp::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(CTimeStamp::DaysInMonth(2004, 2), 29);
  EXPECT_EQ(CTimeStamp::DaysInMonth(2001, 2), 28);
  EXPECT_EQ(CTimeStamp::DaysInMonth(2001, 4), 30);
  EXPECT_EQ(CTimeStamp::DaysInMonth(2037, 12), 31);
  // Years before 1970 and after 2037, like months outside 1 to 12, have no days, so 0 doubles as
  // the answer for an invalid month.
  EXPECT_EQ(CTimeStamp::DaysInMonth(1969, 1), 0);
  EXPECT_EQ(CTimeStamp::DaysInMonth(2038, 1), 0);
  EXPECT_EQ(CTimeStamp::DaysInMonth(2001, 0), 0);
  EXPECT_EQ(CTimeStamp::DaysInMonth(2001, 13), 0);
}

TEST(Md5, DigestsOfRfc1321AndLengths) {
  const struct {
    const char* text;
    const char* hex;
  } cases[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
               {"abc", "900150983cd24fb0d6963f7d28e17f72"},
               {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"}};
  for (const auto& c : cases) {
    std::string hex;
    // A length of -1 takes the whole text up to its terminator.
    GetMD5Hex(hex, c.text, -1);
    EXPECT_EQ(hex, c.hex) << c.text;
  }
  std::string part;
  GetMD5Hex(part, "abcdef", 3);
  // The first three letters of "abcdef" are "abc", so the digest must equal the one in the table.
  EXPECT_EQ(part, "900150983cd24fb0d6963f7d28e17f72") << "only the given length";
  uint8_t digest[16];
  GetMD5Digest(digest, "abc", 3);
  // The raw digest has 16 bytes; its first and last must agree with the hex text, which starts
  // with 90 and ends with 72.
  EXPECT_EQ(digest[0], 0x90);
  EXPECT_EQ(digest[15], 0x72);
}

TEST(UStringList, FindComparesWholeTextsFromTheStart) {
  InitLocaleList(nullptr);
  SetCurrentLocaleObject(nullptr);
  CUStringList list;
  // The list's own text is separate from its items: the first word added below is still found at
  // index 0.
  list.SetLocal("search text");
  for (const char* word : {"alpha", "Beta", "alpha"}) {
    CUString text;
    text.AssignLocal(word);
    list.AddTail(text);
  }
  EXPECT_EQ(list.Find("alpha"), 0);
  // The second argument is the index to start from, so the search passes the first "alpha" and
  // finds the one at 2.
  EXPECT_EQ(list.Find("alpha", 1), 2);
  EXPECT_EQ(list.Find("beta"), -1) << "binary comparison";
  // A mere beginning of an item is no match.
  EXPECT_EQ(list.Find("alp"), -1);
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.Find("alpha"), -1);
}

}  // namespace
