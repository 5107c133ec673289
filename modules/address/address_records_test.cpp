/*
 * Exercises the address records against a test store: computed person and company properties,
 * sorted lists, key folding and comparison, map indexes and their row sets, search texts, and
 * class names after a reload. Tests that need cards build them through the fixture. Where stored
 * state matters, NewRequest stands between writing and reading, and the objects are then fetched
 * again by id or accessor instead of through the old pointers. The helpers at the top turn lists,
 * maps and stored objects into values the expectations can compare.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/address/address_indexes.h"
#include "modules/address/address_lists.h"
#include "modules/address/address_records.h"
#include "modules/address/address_test_support.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/persistent_object.h"
#include "store/records/record.h"

namespace {

std::string Text(const CValue& value) { return value.AsText(); }

// Follows the list's own enumeration order, so comparing the result with a literal vector checks
// order and duplicates as well as membership.
std::vector<std::string> Keys(CScriptObject* list, const char* property) {
  std::vector<std::string> keys;
  CObjectEnumerator* walk = GetObjectCollection(list)->GetEnumerator();
  while (walk->HasNext()) keys.push_back(walk->Next()->GetProperty(property).AsText());
  return keys;
}

CMapIndex* IndexOf(CScriptObject* map) {
  return static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex));
}

// An object without the stored-object interface gives an empty text, so the comparison of class
// names fails instead of reading through null.
const char* ClassOf(CScriptObject* object) {
  auto* stored = static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
  return stored ? stored->GetClassName() : "";
}

class AddressRecordsTest : public AddressTest {};

TEST_F(AddressRecordsTest, PersonNamesAndCompanyLongName) {
  struct Case {
    const char* first;
    const char* last;
    const char* name;
  } cases[] = {{"", "Smith", "Smith"}, {"John", "", "John"}, {"John", "Smith", "John Smith"}};
  for (const Case& c : cases) {
    CScriptObject* person = NewPerson({{"FirstName", c.first}, {"LastName", c.last}});
    EXPECT_EQ(Text(person->GetProperty("Name")), c.name) << c.first << "/" << c.last;
  }
  CScriptObject* reader = NewPerson({{"LastYomi", "SMITH"}, {"FirstYomi", "JOHN"}});
  EXPECT_EQ(Text(reader->GetProperty("Yomi")), "SMITH JOHN");

  CScriptObject* company = NewCompany({{"Name", "Acme"}});
  EXPECT_EQ(Text(company->GetProperty("LongName")), "Acme ") << "an empty section keeps the blank";
  company->SetProperty("Section", Value("Sales"));
  EXPECT_EQ(Text(company->GetProperty("LongName")), "Acme Sales");
  // Disable on the company settings cuts LongName down to the bare name, blank included, although
  // Section still holds "Sales".
  GetCompanySettings()->SetProperty("Disable", CValue::True);
  EXPECT_EQ(Text(company->GetProperty("LongName")), "Acme");
}

// Readable is 1 for a card the current user may see and empty otherwise. The same three cards are
// read again after each change of login, so the answer must follow the user and not an earlier
// reading.
TEST_F(AddressRecordsTest, ReadableForOwnerOtherUserAndNobody) {
  CScriptObject* shared = NewPerson({{"LastName", "Shared"}});
  CScriptObject* own = NewPerson({{"LastName", "Own"}, {"Private", "1"}});
  own->SetProperty("UID", CValue(mia_));
  CScriptObject* company = NewCompany({{"Name", "Own"}, {"Private", "1"}});
  company->SetProperty("UID", CValue(mia_));
  struct Case {
    int32_t user;  // 0: nobody
    bool private_readable;
  } cases[] = {{mia_, true}, {ann_, false}, {0, false}};
  for (const Case& c : cases) {
    if (c.user) {
      LogIn(c.user);
    } else {
      LogOut();
    }
    SCOPED_TRACE("user " + std::to_string(c.user));
    EXPECT_EQ(shared->GetProperty("Readable").AsInt(), 1);
    EXPECT_EQ(own->GetProperty("Readable").IsEmpty(), !c.private_readable);
    EXPECT_EQ(company->GetProperty("Readable").IsEmpty(), !c.private_readable);
  }
}

// A person's TimeStamp is the later of its own MTime and its company's: early has 1000 against
// 2000 and reports 2000, late keeps its 3000, and alone, which has no company, reports its own
// 500.
TEST_F(AddressRecordsTest, TimeStampTakesTheLaterCompanyTime) {
  CScriptObject* company = NewCompany({{"Name", "Acme"}});
  CScriptObject* early = NewPerson({{"LastName", "Early"}, {"Key", "EARLY"}});
  CScriptObject* late = NewPerson({{"LastName", "Late"}, {"Key", "LATE"}});
  CScriptObject* alone = NewPerson({{"LastName", "Alone"}});
  company->SetPropertyTimeStamp("MTime", 2000);
  early->SetPropertyTimeStamp("MTime", 1000);
  late->SetPropertyTimeStamp("MTime", 3000);
  alone->SetPropertyTimeStamp("MTime", 500);
  CObjectCollection* persons = GetObjectCollection(
      GetRelationObject(company, "Persons", 2, "Company", "AddressPersonList"));
  ASSERT_EQ(persons->Add(early), 1);
  ASSERT_EQ(persons->Add(late), 1);
  EXPECT_EQ(early->GetProperty("TimeStamp").AsLong(), 2000);
  EXPECT_EQ(late->GetProperty("TimeStamp").AsLong(), 3000);
  EXPECT_EQ(alone->GetProperty("TimeStamp").AsLong(), 500);
}

// Each of the three list classes has its own sort key, and Add returns 0 for a member without a
// usable one. Persons and reports are read once more after NewRequest, to show that their order
// outlasts the request.
TEST_F(AddressRecordsTest, SortedListsKeepTheirOrderAndRefuseMembersWithoutTheirKey) {
  CScriptObject* company = NewCompany({{"Name", "Acme"}});
  CScriptObject* persons = GetRelationObject(company, "Persons", 2, "Company", "AddressPersonList");
  // The blank sorts before the letters, which puts "A B" ahead of "AB", and both entries with the
  // key "AB" stay in the list.
  for (const char* key : {"AB", "B", "A B", "A", "AB"}) {
    CScriptObject* person = NewPerson({{"LastName", key}});
    person->SetProperty("Key", Wide(key));
    ASSERT_EQ(GetObjectCollection(persons)->Add(person), 1) << key;
  }
  CScriptObject* keyless = NewPerson({{"LastName", "None"}});
  EXPECT_EQ(GetObjectCollection(persons)->Add(keyless), 0);
  EXPECT_EQ(Keys(persons, "Key"), (std::vector<std::string>{"A", "A B", "AB", "AB", "B"}));

  CScriptObject* reports = GetChildObject(company, "Reports", kInterfaceObjectCollection,
                                          "AddressDateList");
  int32_t order = 0;
  for (const char* date : {"da.2003.5.1", "da.2003.6.1", "da.2003.5.1"}) {
    CScriptObject* entry = CreateObjectIn("Object", reports);
    entry->SetProperty("SetDate", Value(date));
    entry->SetProperty("Order", CValue(++order));
    ASSERT_EQ(GetObjectCollection(reports)->Add(entry), 1);
  }
  // There is no 30th of February, and "2003/5/1" is not in the da. form, so neither entry gets a
  // place.
  for (const char* date : {"da.2003.2.30", "2003/5/1"}) {
    CScriptObject* entry = CreateObjectIn("Object", reports);
    entry->SetProperty("SetDate", Value(date));
    EXPECT_EQ(GetObjectCollection(reports)->Add(entry), 0) << date;
  }
  // The newest date comes first, so the June entry 2 leads. Entries 3 and 1 share a date, and
  // there the one added later stands ahead.
  EXPECT_EQ(Keys(reports, "Order"), (std::vector<std::string>{"2", "3", "1"}));

  CScriptObject* companies =
      GetRelationObject(GetAddressRoot(), "Companies", 2, "Listed", "AddressCompanyList");
  for (const char* key : {"M", "C", "X"}) {
    CScriptObject* listed = NewCompany({{"Name", key}, {"CompanyKey", key}});
    ASSERT_EQ(GetObjectCollection(companies)->Add(listed), 1);
  }
  EXPECT_EQ(GetObjectCollection(companies)->Add(NewCompany({{"Name", "None"}})), 0);
  EXPECT_EQ(Keys(companies, "CompanyKey"), (std::vector<std::string>{"C", "M", "X"}));

  const int32_t company_id = company->GetId();
  NewRequest();
  CScriptObject* again = GetCompanyCard(company_id);
  EXPECT_EQ(Keys(again->GetObject("Reports"), "Order"), (std::vector<std::string>{"2", "3", "1"}));
  EXPECT_EQ(Keys(GetRelationObject(again, "Persons", 2, "Company", "AddressPersonList"), "Key"),
            (std::vector<std::string>{"A", "A B", "AB", "AB", "B"}));
}

// "\xC3\xA9" is one accented letter in UTF-8. As a signed byte 0xC3 is -61 and sorts below 'Z' at
// 90; taken as unsigned it would be 195 and sort above. Only the sign of the result is checked.
TEST_F(AddressRecordsTest, PersonKeysCompareAsSignedBytesWithTheBlankFirst) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {{"A B", "AB", -1}, {"AB", "A B", 1}, {"A", "AB", -1}, {"AB", "AB", 0},
               {"\xC3\xA9", "Z", -1}, {"AC", "AB", 1}};
  for (const Case& c : cases) {
    const int order = ComparePersonKeys(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " / " << c.b;
  }
}

TEST_F(AddressRecordsTest, SortKeysAndCaseInsensitiveCompare) {
  CUString hiragana;
  CUString katakana;
  ASSERT_EQ(MakeSortKey("やまだ", hiragana), 1);
  ASSERT_EQ(MakeSortKey("ヤマダ", katakana), 1);
  EXPECT_EQ(hiragana.Compare(katakana), 0);
  // The voiced third letter becomes two units, U+FF80 and the sound mark U+FF9E, so three
  // characters give a key of four.
  EXPECT_EQ(hiragana.text(), u"\uFF94\uFF8F\uFF80\uFF9E") << "half-width katakana";
  CUString latin;
  ASSERT_EQ(MakeSortKey("abc", latin), 1);
  EXPECT_EQ(latin.text(), u"ABC");
  // The prolonged sound mark goes only in its half-width form, which a
  // full-width one takes after a katakana.
  CUString long_vowel;
  ASSERT_EQ(MakeSortKey("カー", long_vowel), 1);
  EXPECT_EQ(long_vowel.text(), u"\uFF76");
  for (const char* nothing : {"--", "ｰ", "-ｰ", ""}) {
    CUString key;
    EXPECT_EQ(MakeSortKey(nothing, key), 0) << nothing;
  }

  struct Case {
    const char* a;
    const char* b;
    // Limits the comparison, with -1 for whole texts: "Name" equals "Named" over 4, and over 0
    // nothing is compared, so "abc" equals "xyz".
    int32_t n;
    bool equal;
  } cases[] = {{"Name", "NAME", -1, true},  {"Name", "Named", -1, false},
               {"Name", "Named", 4, true},  {"abc", "xyz", 0, true},
               {"Ärger", "ärger", -1, true}, {"abc", "abd", 2, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNoCase(c.a, c.b, c.n) == 0, c.equal) << c.a << " / " << c.b << " " << c.n;
  }
  // Folding makes 'c' against 'D' decide. Without it, 'a' at 97 would already come after 'A' at
  // 65.
  EXPECT_LT(CompareNoCase("abc", "ABD", -1), 0);
}

// Rows is 10, yet the page must hold all 150 companies whose key begins with the head. A name such
// as "Sa-1000" gets there because its key is folded and loses the hyphen.
TEST_F(AddressRecordsTest, NameIndexPageHoldsEveryCompanyOfTheHeadKey) {
  CMapIndex* index = IndexOf(GetCompanyNameIndex());
  std::vector<int32_t> wanted;
  auto add = [&](const std::string& name) {
    CScriptObject* company = NewCompany({{"Name", name}});
    CUString key;
    MakeSortKey(name.c_str(), key);
    CValue key_value;
    key_value.SetUString(key);
    company->SetProperty("NameKey", key_value);
    EXPECT_EQ(index->Add(key_value, company), 1);
    return company->GetId();
  };
  // These are neighbours on both sides: S and RZ sort before the wanted keys, SB Trading and Sun
  // after them. A walk that starts too early or stops too late would pick one up.
  for (const char* other : {"S", "SB Trading", "RZ", "Sun"}) add(other);
  // The ids are kept in order of creation, and the comparison with the sorted result relies on
  // later cards having higher ids.
  for (int i = 0; i < 150; ++i) wanted.push_back(add("Sa-" + std::to_string(1000 + i)));
  NewRequest();

  CScriptObject* rows = GetCompanyNameIndex()->GetObject("RowSet");
  ASSERT_NE(rows, nullptr);
  rows->SetProperty("Rows", CValue(10));
  rows->SetProperty("Head", Value("SA"));
  EXPECT_EQ(rows->GetProperty("Size").AsInt(), 150);
  std::vector<int32_t> found;
  CObjectEnumerator* walk = GetObjectCollection(rows)->GetEnumerator();
  while (walk->HasNext()) found.push_back(walk->Next()->GetId());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, wanted);

  rows->SetProperty("Head", Value("sa"));
  EXPECT_EQ(rows->GetProperty("Size").AsInt(), 150) << "the head is folded as the keys are";
  // A null head, a head that folds to nothing and a head without matches each give an empty page,
  // not the whole index. Each new Head must also replace the page built for the last one.
  rows->SetProperty("Head", CValue::Null);
  EXPECT_EQ(rows->GetProperty("Size").AsInt(), 0);
  rows->SetProperty("Head", Value("--"));
  EXPECT_EQ(rows->GetProperty("Size").AsInt(), 0);
  rows->SetProperty("Head", Value("T"));
  EXPECT_EQ(rows->GetProperty("Size").AsInt(), 0);
}

TEST_F(AddressRecordsTest, SignIndexFindsOnlyTheExactSign) {
  CScriptObject* company = NewCompany({{"Name", "Acme"}, {"Sign", "042"}});
  CScriptObject* neighbour = NewCompany({{"Name", "Next"}, {"Sign", "0421"}});
  CMapIndex* index = IndexOf(GetSignIndex());
  ASSERT_EQ(index->Add(Wide("042"), company), 1);
  ASSERT_EQ(index->Add(Wide("0421"), neighbour), 1);
  const int32_t company_id = company->GetId();
  NewRequest();
  auto* signs = dynamic_cast<CAddressSignRelation*>(GetSignIndex());
  ASSERT_NE(signs, nullptr);
  // OpenRowSet on this index gives the card itself and not a list of rows, as the id check shows.
  CScriptObject* found = IndexOf(GetSignIndex())->OpenRowSet(Wide("042"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetId(), company_id);
  EXPECT_EQ(signs->FindFirst(Value("042")), found) << "a narrow key is taken as its text";
  // Signs are texts, so the leading zero counts, and a near miss gives nullptr instead of the
  // closest entry.
  for (const char* other : {"42", "0420", "04"}) EXPECT_EQ(signs->FindFirst(Wide(other)), nullptr);
}

// SearchPerson has one line for each filled field, in a fixed order. Tel is missing because its
// settings carry Disable, while City has settings without Disable and stays. Of the two
// user-defined items the text one is taken and the file one skipped.
TEST_F(AddressRecordsTest, SearchTextsLeaveOutDisabledFieldsAndFileItems) {
  CScriptObject* items = GetAddressItems(kAddressPersonKind);
  CScriptObject* hobby = CreateObjectIn("Object", items);
  GetObjectCollection(items)->Add(hobby);
  hobby->SetProperty("Type", Value("Text"));
  CScriptObject* photo = CreateObjectIn("Object", items);
  GetObjectCollection(items)->Add(photo);
  photo->SetProperty("Type", Value("file"));
  GetChildObject(GetPersonSettings(), "Tel", kInterfaceNamedLists, "Object")
      ->SetProperty("Disable", CValue::True);
  GetChildObject(GetPersonSettings(), "City", kInterfaceNamedLists, "Object");

  CScriptObject* person = NewPerson({{"FirstName", "John"},
                                     {"LastName", "Smith"},
                                     {"Post", "Chief"},
                                     {"City", "Kyoto"},
                                     {"Tel", "555"},
                                     {"Mail", "j@example.com"}});
  // A user-defined item has no property name; its object id serves as the field number in the
  // record.
  AsRecord(person)->SetField(hobby->GetId(), Value("Chess"));
  AsRecord(person)->SetField(photo->GetId(), CValue(77));
  EXPECT_EQ(Text(person->GetProperty("SearchPerson")),
            "JohnSmith\nJohnSmith\nChief\nKyoto\nj@example.com\nChess\n");

  GetChildObject(GetCompanySettings(), "Fax", kInterfaceNamedLists, "Object")
      ->SetProperty("Disable", CValue::True);
  CScriptObject* company = NewCompany(
      {{"Name", "Acme"}, {"Yomi", "ACME"}, {"Tel", "1"}, {"Fax", "2"}, {"City", "Nara"}});
  // The first line is spelled as Yomi is, and the name "Acme" as written does not appear. Fax is
  // missing because it is disabled.
  EXPECT_EQ(Text(company->GetProperty("SearchCompany")), "ACME\n1\n")
      << "the city is no company search field";
}

// For ResetProperty the name "Search" acts as a prefix and ignores case, so "search7" goes too.
// "Searc" is shorter than the prefix and stays, and "Name" resets only itself.
TEST_F(AddressRecordsTest, ResettingSearchDropsEverySearchText) {
  CScriptObject* company = NewCompany({{"Name", "Acme"}, {"SearchPerson", "x"},
                                       {"Search12", "y"}, {"search7", "z"}, {"Searc", "w"}});
  company->ResetProperty("Search");
  for (const char* gone : {"SearchPerson", "Search12", "search7"}) {
    EXPECT_TRUE(company->GetProperty(gone).IsEmpty()) << gone;
  }
  EXPECT_EQ(Text(company->GetProperty("Searc")), "w");
  company->ResetProperty("Name");
  EXPECT_TRUE(company->GetProperty("Name").IsEmpty());
}

// The error codes of the accessors come first. Then objects of the address classes are stored, and
// after NewRequest each one must come back under its own class name.
TEST_F(AddressRecordsTest, AccessorsAndEveryClassSurviveAReopen) {
  EXPECT_EQ(ErrorOf([&] { GetFieldSettings(3); }), 10201);
  EXPECT_EQ(ErrorOf([&] { GetCompanyCard(999); }), kErrorObjectNotFound);
  EXPECT_EQ(ErrorOf([&] { GetCurrentUserAddress(); }), 10102);
  LogIn(mia_);
  CScriptObject* group = CreateObjectIn("Object", GetAddressGroups());
  ASSERT_EQ(GetObjectCollection(GetAddressGroups())->Add(group), 1);
  EXPECT_EQ(GetAddressGroup(group->GetId()), group);
  EXPECT_EQ(ErrorOf([&] { GetAddressGroup(group->GetId() + 100); }), kErrorObjectNotFound);
  EXPECT_EQ(GetUserAddress(mia_), GetCurrentUserAddress());

  CScriptObject* company = NewCompany({{"Name", "Acme"}});
  CScriptObject* person = NewPerson({{"LastName", "Smith"}, {"Key", "SMITH"}});
  GetObjectCollection(GetRelationObject(company, "Persons", 2, "Company", "AddressPersonList"))
      ->Add(person);
  GetChildObject(company, "Reports", kInterfaceObjectCollection, "AddressDateList");
  GetRelationObject(GetAddressRoot(), "Companies", 2, "Listed", "AddressCompanyList");
  IndexOf(GetCompanyIndex())->Add(Wide("ACME"), company);
  IndexOf(GetUserPersonIndex(mia_))->Add(Wide("SMITH"), person);
  IndexOf(GetUserCompanyIndex(mia_))->Add(Wide("ACME"), company);
  // The results are not used; the calls are made so that both indexes exist before the reload.
  GetSignIndex();
  GetCompanyNameIndex();
  GetAddressRoot()->SetObject("Node", CreateObjectIn("AddressNode", GetAddressRoot()));
  const int32_t company_id = company->GetId();
  const int32_t person_id = person->GetId();
  NewRequest();

  LogIn(mia_);
  CScriptObject* root = GetAddressRoot();
  CScriptObject* again = GetCompanyCard(company_id);
  struct Case {
    CScriptObject* object;
    const char* class_name;
  } cases[] = {
      {again, "AddressCompany"},
      {GetPersonCard(person_id), "AddressPerson"},
      {root->GetObject("Node"), "AddressNode"},
      {GetCompanyIndex(), "AddressStringRelation"},
      {GetUserPersonIndex(mia_), "AddressStringRelation"},
      {GetCompanyNameIndex(), "AddressCompanyRelation"},
      {static_cast<CStoreObject*>(root->GetInterface(kInterfaceNamedLists))->GetRelation("Companies"),
       "AddressCompanyList"},
      {static_cast<CStoreObject*>(again->GetInterface(kInterfaceNamedLists))->GetRelation("Persons"),
       "AddressPersonList"},
      {again->GetObject("Reports"), "AddressDateList"},
      {GetSignIndex(), "AddressSignRelation"},
  };
  for (const Case& c : cases) {
    // Stops at a null object before ClassOf would call into it.
    ASSERT_NE(c.object, nullptr) << c.class_name;
    EXPECT_STREQ(ClassOf(c.object), c.class_name);
  }
  EXPECT_EQ(IndexOf(GetUserCompanyIndex(mia_))->Contains(Wide("ACME"), company_id), true);
  EXPECT_EQ(GetPersonCard(person_id)->GetProperty("Key").AsText(), std::string("SMITH"));
}

// The bounds "[" and "]" do not compare as ordinary text. Against "[" the key ZED is lower, which
// lets that bound close the Z tab. Against "]" keys with a leading capital are higher, while
// digits and kana are lower, and the tab after Z depends on that split.
TEST_F(AddressRecordsTest, CardIndexComparesLetterTabBounds) {
  auto* index = dynamic_cast<CAddressStringRelation*>(GetCompanyIndex());
  ASSERT_NE(index, nullptr);
  EXPECT_FALSE(index->IsReverse());
  EXPECT_FALSE(index->CanIterate());
  EXPECT_FALSE(index->CanDeactivate());
  EXPECT_FALSE(index->AcceptsKey(CValue(5))) << "only wide-text keys";
  EXPECT_TRUE(index->AcceptsKey(Wide("ZED")));
  CUStringEntry entry;
  struct Case {
    const char* key;
    const char* bound;
    int order;
  } cases[] = {{"ZED", "[", -1}, {"ZED", "]", 1}, {"ABC", "]", 1},
               {"1AB", "]", -1}, {"\uFF71", "]", -1}, {"B", "A", 1}, {"A", "A", 0}};
  for (const Case& c : cases) {
    entry.key = CUString::FromLocal(c.key);
    const int order = index->CompareKey(&entry, Wide(c.bound));
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.key << " against " << c.bound;
  }

  // The node compares plain code units: 'b' is 0x62 and 'B' 0x42, so "b" is greater, and "B" lies
  // below "a" at 0x61. The address search therefore does not use its word index on a tree of such
  // nodes.
  auto* node = dynamic_cast<CAddressNode*>(CreateObjectIn("AddressNode", GetAddressRoot()));
  ASSERT_NE(node, nullptr);
  CUStringEntry first;
  first.key = CUString::FromLocal("b");
  CUStringEntry second;
  second.key = CUString::FromLocal("B");
  EXPECT_GT(node->CompareEntries(&first, &second), 0) << "code units: 'b' after 'B'";
  EXPECT_LT(node->CompareKey(&second, Wide("a")), 0);
}

}  // namespace
