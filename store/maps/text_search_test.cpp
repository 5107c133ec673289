/*
 * Checks the text search alone and through the row sets of number-keyed maps: splitting, matching,
 * paging, the SearchNum bound, pattern objects and unloading. The row-set tests follow one
 * sequence: fill a map, name the searched items, set the search text or pattern, then set a page
 * property such as Rows and read the page. That order matters, because a changed text leaves the
 * page as it was until a page property is set again. Expected pages are built from the object ids
 * noted while the map was filled.
 */
#include "store/maps/text_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/maps/map_test_fixture.h"
#include "store/maps/row_set.h"
#include "store/objects/object_collection.h"
#include "store/records/record.h"
#include "store/values/items.h"

namespace {

std::string Narrow(const CUString& text) {
  CUString copy(text);
  return copy.ToLocal();
}

class TextSearchTest : public MapFixture {
 protected:
  // Returns the ids in the order the row set's enumerator gives them; an empty page gives an empty
  // vector.
  static std::vector<int32_t> Page(CRowSet* row_set) {
    std::vector<int32_t> ids;
    CObjectEnumerator* enumerator = GetObjectCollection(row_set)->GetEnumerator();
    while (enumerator->HasNext()) ids.push_back(enumerator->Next()->GetId());
    return ids;
  }
  // Sets the text only; the caller must set a page property afterwards for the page to follow it.
  static void Search(CRowSet* rows, const char* text) {
    rows->SetProperty("SearchText", Text(text));
  }
  // Members keyed 1..count in an ascending number map, each with the
  // properties `make` gives it; their ids in key order.
  std::vector<int32_t> FillNumbers(CObjectMap* map, int count,
                                   const std::function<void(int, CStoreObject*)>& make) {
    map->SetReverse(false);
    std::vector<int32_t> ids;
    for (int i = 1; i <= count; ++i) {
      CStoreObject* member = NewMember();
      // The properties are set before the member is added. The id of key i ends up at index i - 1
      // of the result.
      make(i, member);
      EXPECT_EQ(map->Add(CValue(i), member), 1);
      ids.push_back(member->GetId());
    }
    return ids;
  }
};

TEST_F(TextSearchTest, SearchTextSplitsIntoWordsAndPhrases) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    std::string searched;  // the one string searched when there are no words
  };
  // In "\"p q\"x r" the second quote stands before x and closes nothing, so the phrase is dropped
  // and the whole text, quotes included, is searched. The literal with U+3000 is broken before b
  // because the hex escape would otherwise take b as another digit.
  const std::vector<Case> cases = {
      {"abc def", {"abc", "def"}, ""},
      {"\"abc def\"", {}, "abc def"},
      {"abc", {}, "abc"},
      {" abc ", {}, "abc"},
      {"abc\t", {}, "abc"},
      {"x", {}, "x"},
      {"\"abc", {}, "\"abc"},
      {"x \"p q\" y", {"x", "p q", "y"}, ""},
      {"ab\"cd ef", {"ab\"cd", "ef"}, ""},
      {"\"p q\"x r", {}, "\"p q\"x r"},
      {"\"\" abc", {}, "abc"},
      {"a\xE3\x80\x80" "b", {"a", "b"}, ""},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CTextSearch search;
    // The bytes E3 80 80 are U+3000 in UTF-8, so that case counts on UTF-8 as the local encoding.
    search.SetSearchText(CUString::FromLocal(c.text));
    // Parsing again (every evaluation does) gives the same words.
    for (int round = 0; round < 2; ++round) {
      search.ParseWords();
      std::vector<std::string> words;
      for (const CUString& word : search.GetWords()) words.push_back(Narrow(word));
      EXPECT_EQ(words, c.words);
      // With two or more words the searched string plays no part in matching, so it is not
      // compared.
      if (c.words.empty()) {
        EXPECT_EQ(Narrow(search.GetSearchText()), c.searched);
      }
    }
  }
}

TEST_F(TextSearchTest, WordsMustAllBeFoundAmongTheSearchedItems) {
  auto member = [&](const char* name, const char* note) {
    CStoreObject* object = NewStoredMember();
    if (name) object->SetProperty("Name", Text(name));
    if (note) object->SetProperty("Note", Text(note));
    return object;
  };
  CStoreObject* alpha_beta = member("Alpha Beta", "first");
  // The two words lie in different items: "alpha beta" finds this member, but the quoted phrase
  // does not.
  CStoreObject* split = member("alpha", "beta gamma");
  // No "Name" property, but an "Items" list of that name.
  CStoreObject* listed = member(nullptr, "x");
  auto* tags = static_cast<CItems*>(db_.CreateObject("Items"));
  ASSERT_TRUE(listed->SetObject("Name", tags));
  tags->Add(Text("zeta"));
  // One list value holds both words in the other order, so it answers the words and not the
  // phrase.
  tags->Add(Text("Beta Alpha"));
  auto* record = static_cast<CRecord*>(db_.CreateObject("Record"));
  record->Insert();
  record->SetProperty("Name", Text("other"));
  record->SetField(1, Text("abc DEF"));
  // Field 2 is not among the searched items below, which is why "xyz" finds nobody.
  record->SetField(2, Text("xyz"));
  CStoreObject* phrase = member("abc def", nullptr);
  CStoreObject* turned = member("def abc", nullptr);
  const std::vector<CScriptObject*> members = {alpha_beta, split, listed, record, phrase, turned};

  struct Case {
    const char* text;
    std::vector<CScriptObject*> found;
  };
  // The unclosed "\"abc" is searched with its quote character, which no member's text contains.
  // "ABC" finds the record through field 1 and the other two through Name.
  const std::vector<Case> cases = {
      {"alpha beta", {alpha_beta, split, listed}},
      {"\"alpha beta\"", {alpha_beta}},
      {"abc def", {record, phrase, turned}},
      {"\"abc def\"", {record, phrase}},
      {"ABC", {record, phrase, turned}},
      {" gamma ", {split}},
      {"xyz", {}},
      {"\"abc", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CTextSearch search;
    search.GetItems().Add(Text("Name"));
    search.GetItems().Add(Text("Note"));
    search.GetItems().Add(CValue(1));
    search.SetSearchText(CUString::FromLocal(c.text));
    search.ParseWords();
    std::vector<CScriptObject*> found;
    for (CScriptObject* candidate : members) {
      if (search.Matches(candidate)) found.push_back(candidate);
    }
    EXPECT_EQ(found, c.found);
  }

  // The item list counts property names; numbers name fields.
  CTextSearch search;
  CSearchItemList& items = search.GetItems();
  EXPECT_FALSE(items.HasItems());
  // A field number alone makes HasItems true while GetCount stays 0.
  items.Add(CValue(3));
  EXPECT_TRUE(items.HasItems());
  EXPECT_EQ(items.GetCount(), 0);
  items.Add(Text("Name"));
  EXPECT_EQ(items.GetCount(), 1);
  // Find and the enumerator do not report the name, although GetCount has just counted it.
  EXPECT_EQ(items.Find(Text("Name")), -1);
  EXPECT_FALSE(items.GetEnumerator()->HasNext());
  EXPECT_EQ(GetValueCollection(&items), static_cast<CValueCollection*>(&items));
  EXPECT_EQ(items.GetInterface(kInterfaceStoredObject), nullptr);
}

TEST_F(TextSearchTest, RowSetSearchPagesThroughMatches) {
  CObjectMap* map = NewStored("DWordMap");
  // Every third member matches.
  const std::vector<int32_t> ids = FillNumbers(map, 30, [](int i, CStoreObject* member) {
    member->SetProperty("Name", Text(i % 3 == 0 ? "a Match" : "other"));
  });
  // Keys start at 1 and indexes at 0, so id(3) is ids[2].
  auto id = [&](int key) { return ids[static_cast<size_t>(key - 1)]; };
  CRowSet* rows = map->GetRowSet();
  CValue name;
  name.SetText("Name");
  // Reaches the item list by name as a child object of the row set; the tests below go through
  // GetSearch instead.
  static_cast<CSearchItemList*>(rows->GetObject("SearchItems"))->Add(name);
  Search(rows, "match");
  rows->SetProperty("Rows", CValue(3));
  EXPECT_EQ(Page(rows), (std::vector<int32_t>{id(3), id(6), id(9)}));
  EXPECT_EQ(rows->GetProperty("Next").AsInt(), 12);
  EXPECT_EQ(rows->GetProperty("NID").AsInt(), id(12));
  EXPECT_EQ(rows->GetProperty("Prev").GetType(), CValue::kNull);
  // Last is counted over every entry, search or not.
  EXPECT_EQ(rows->GetProperty("Last").AsInt(), 28);
  // Twelve entries were examined: the page ends at key 9, and the search went on to key 12 to find
  // Next.
  EXPECT_EQ(rows->GetProperty("Pos").AsInt(), 12);

  // A new search text waits for the next setting of the page.
  Search(rows, "other");
  EXPECT_EQ(Page(rows), (std::vector<int32_t>{id(3), id(6), id(9)}));
  // The text is put back before Head is set, so the new page is searched for "match" and not for
  // "other".
  Search(rows, "match");
  rows->SetProperty("Head", CValue(12));
  rows->SetProperty("HID", CValue(id(12)));
  EXPECT_EQ(Page(rows), (std::vector<int32_t>{id(12), id(15), id(18)}));
  // The page before key 12 holds the three matches 3, 6 and 9, so Prev is 3.
  EXPECT_EQ(rows->GetProperty("Prev").AsInt(), 3);
  EXPECT_EQ(rows->GetProperty("PID").AsInt(), id(3));
  EXPECT_EQ(rows->GetProperty("Next").AsInt(), 21);

  // Rows 0 lists every match and no neighbours; negative Rows nothing.
  rows->SetProperty("Head", CValue());
  rows->SetProperty("Rows", CValue(0));
  EXPECT_EQ(Page(rows).size(), 10u);
  EXPECT_EQ(rows->GetProperty("Next").GetType(), CValue::kNull);
  EXPECT_EQ(rows->GetProperty("Prev").GetType(), CValue::kNull);
  rows->SetProperty("Rows", CValue(-1));
  EXPECT_EQ(Page(rows), std::vector<int32_t>{});
}

TEST_F(TextSearchTest, SearchNumBoundsTheMembersExamined) {
  CObjectMap* map = NewStored("DWordMap");
  const std::vector<int32_t> ids = FillNumbers(map, 200, [](int i, CStoreObject* member) {
    member->SetProperty("Name", Text(i % 10 == 0 ? "hit" : "miss"));
  });
  CRowSet* rows = map->GetRowSet();
  rows->GetSearch().GetItems().Add(Text("Name"));
  Search(rows, "hit");
  rows->SetProperty("Rows", CValue(10));
  rows->SetProperty("SearchNum", CValue(50));
  rows->SetProperty("Pos", CValue(0));
  // Keys 1 to 50 are examined and hold the hits 10, 20, 30, 40 and 50. The bound ends the page at
  // five rows although ten were asked for, and Next stays null although later hits exist.
  EXPECT_EQ(Page(rows).size(), 5u);
  EXPECT_EQ(rows->GetProperty("Pos").AsInt(), 50);
  EXPECT_EQ(rows->GetProperty("Next").GetType(), CValue::kNull);

  // The count runs on over the next pages until a template resets it.
  rows->SetProperty("Head", CValue(51));
  EXPECT_EQ(Page(rows), std::vector<int32_t>{});
  EXPECT_EQ(rows->GetProperty("Pos").AsInt(), 50);
  // With the count back at 0 and Head still 51, setting Rows again gives a page over keys 51 to
  // 100, whose hits are 60, 70, 80, 90 and 100.
  rows->SetProperty("Pos", CValue(0));
  rows->SetProperty("Rows", CValue(10));
  EXPECT_EQ(Page(rows).size(), 5u);
  EXPECT_EQ(rows->GetProperty("Pos").AsInt(), 50);
  // Listing the page again must not use up more of the bound, or the page would be empty here.
  // ids[59] belongs to key 60.
  EXPECT_EQ(Page(rows).front(), ids[59]);
}

TEST_F(TextSearchTest, SearchExprComparesWithAPatternObject) {
  CObjectMap* map = NewStored("DWordMap");
  struct Person {
    const char* name;
    int age;
  };
  const std::vector<Person> people = {{"Alice", 30}, {"Bob", 30}, {"Charlie", 41}, {"Lin", 30}};
  std::vector<int32_t> ids;
  for (size_t i = 0; i < people.size(); ++i) {
    auto* member = static_cast<CRecord*>(db_.CreateObject("Record"));
    member->SetProperty("Name", Text(people[i].name));
    member->SetProperty("Age", CValue(people[i].age));
    // Integer division gives 3 for the age 30 and 4 for 41, so only Charlie has the pattern's
    // field value.
    member->SetField(1, CValue(people[i].age / 10));
    ASSERT_EQ(map->Add(CValue(static_cast<int32_t>(i)), member), 1);
    ids.push_back(member->GetId());
  }
  // Ascending key order makes the pages list members in the order of people.
  map->SetReverse(false);
  auto* pattern = static_cast<CRecord*>(db_.CreateObject("Record"));
  pattern->SetProperty("Name", Text("LI"));
  pattern->SetProperty("Age", CValue(30));
  pattern->SetField(1, CValue(4));

  CRowSet* rows = map->GetRowSet();
  rows->GetSearch().GetItems().Add(Text("Name"));
  rows->GetSearch().GetItems().Add(Text("Age"));
  // Only the name "SearchExpr" takes the pattern; another child name is refused with 0.
  EXPECT_EQ(rows->SetObject("Other", pattern), 0);
  ASSERT_EQ(rows->SetObject("SearchExpr", pattern), 1);
  struct Case {
    int search_and;
    bool with_field;
    std::vector<int32_t> found;
  };
  // "li" occurs in Alice, Charlie and Lin, and the age 30 belongs to Alice, Bob and Lin. Either
  // condition therefore covers all four, and both together leave Alice and Lin.
  const std::vector<Case> cases = {
      // Any item: a name holding "li" or the age 30.
      {0, false, {ids[0], ids[1], ids[2], ids[3]}},
      // Every item: "li" in the name and the age 30.
      {1, false, {ids[0], ids[3]}},
      // And field 1 (tens of the age) equal to 4: nobody has all three.
      {1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search_and);
    // The added field number stays in the row set's list, so the case that uses it has to come
    // last.
    if (c.with_field) rows->GetSearch().GetItems().Add(CValue(1));
    rows->SetProperty("SearchAND", CValue(c.search_and));
    rows->SetProperty("Rows", CValue(0));
    EXPECT_EQ(Page(rows), c.found);
  }
  // Field 1 is still searched, and Charlie now meets all three conditions: "li" in the name, age
  // 41 and field value 4.
  pattern->SetProperty("Age", CValue(41));
  rows->SetProperty("SearchAND", CValue(1));
  rows->SetProperty("Rows", CValue(0));
  EXPECT_EQ(Page(rows), std::vector<int32_t>{ids[2]});

  // Without the pattern the text search applies again.
  EXPECT_EQ(rows->RemoveObject("SearchExpr"), 1);
  Search(rows, "bob");
  rows->SetProperty("Rows", CValue(0));
  EXPECT_EQ(Page(rows), std::vector<int32_t>{ids[1]});
}

TEST_F(TextSearchTest, CanDeactivateUnloadsMembersThatDidNotMatch) {
  CObjectMap* map = NewStored("DWordMap");
  const std::vector<int32_t> ids = FillNumbers(map, 30, [](int i, CStoreObject* member) {
    member->SetProperty("Name", Text(i % 3 == 0 ? "match" : "other"));
  });
  Reopen();
  // The map is fetched again after reopening, and its order and CanDeactivate are set on the new
  // object.
  map = Load();
  map->SetReverse(false);
  map->SetProperty("CanDeactivate", CValue(1));
  CRowSet* rows = map->GetRowSet();
  rows->GetSearch().GetItems().Add(Text("Name"));
  Search(rows, "match");
  // Rows 0 puts no limit on the page, so the search goes through all 30 members and each one is
  // either kept or unloaded.
  rows->SetProperty("Rows", CValue(0));
  EXPECT_EQ(Page(rows).size(), 10u);
  for (size_t i = 0; i < ids.size(); ++i) {
    // Index i holds key i + 1, so the members expected to stay loaded are those with keys 3, 6, up
    // to 30.
    const bool matched = (i + 1) % 3 == 0;
    EXPECT_EQ(db_.GetLoadedObject(ids[i]) != nullptr, matched) << i + 1;
  }
}

}  // namespace
