/*
 * Checks paging, exact-key listing and head decoding of row sets on stored maps, and what a page
 * still answers after its map has changed. Each test fills a map through the fixture, sets the row
 * set's properties and reads the page as member ids through the enumerator, which is also what
 * triggers evaluation. Expected pages are slices of the ids in insertion order, so the keys are
 * chosen to sort in a known way.
 */
#include "store/maps/row_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/maps/map_test_fixture.h"
#include "store/objects/object_collection.h"
#include "store/records/record.h"
#include "store/values/search_item_list.h"

namespace {

class RowSetTest : public MapFixture {
 protected:
  // Member ids of the page, through the collection's enumerator.
  static std::vector<int32_t> Page(CRowSet* row_set) {
    // Goes through the collection interface as a template would. GetEnumerator evaluates, so
    // calling this after a setting has changed computes the new page.
    std::vector<int32_t> ids;
    CObjectCollection* page = GetObjectCollection(row_set);
    CObjectEnumerator* enumerator = page->GetEnumerator();
    while (enumerator->HasNext()) ids.push_back(enumerator->Next()->GetId());
    return ids;
  }
  // A value as type and text, for comparisons that name both.
  static std::string Show(const CValue& value) {
    return std::to_string(value.GetType()) + ":" + value.AsText();
  }
  static std::vector<int32_t> Slice(const std::vector<int32_t>& ids, size_t from, size_t to) {
    // The range is half open: Slice(ids, 10, 20) holds the members of keys 11 to 20.
    return std::vector<int32_t>(ids.begin() + static_cast<long>(from),
                                ids.begin() + static_cast<long>(to));
  }
  // Members filed under keys 1..count (key(i)), answered in key order.
  std::vector<int32_t> Fill(CObjectMap* map, int count, const std::function<CValue(int)>& key) {
    std::vector<int32_t> ids;
    for (int i = 1; i <= count; ++i) {
      CStoreObject* member = NewMember();
      // An EXPECT and not an ASSERT, since a fatal assertion cannot be used in a function that
      // returns a value.
      EXPECT_EQ(map->Add(key(i), member), 1) << i;
      ids.push_back(member->GetId());
    }
    return ids;
  }
};

std::string Padded(int i) {
  char text[8];
  // Two digits keep text order equal to number order; without the zero, "k10" would sort before
  // "k2".
  std::snprintf(text, sizeof text, "k%02d", i);
  return text;
}

TEST_F(RowSetTest, TwentyFiveEntriesPagedByTenInEveryFamily) {
  struct Family {
    const char* class_name;
    std::function<CValue(int)> key;
    std::string next_shown;  // key 11 as the row set gives it
  };
  const std::vector<Family> families = {
      {"StringMap", [](int i) { return Text(Padded(i).c_str()); }, "8:k11"},
      {"UStringMap", [](int i) { return Text(Padded(i).c_str()); }, "8:k11"},
      {"DWordMap", [](int i) { return CValue(i); }, "1:11"},
      {"DateMap", [](int i) { return Date(2004, 1, i); }, "5:da.2004.1.11"},
      {"TimeStampMap", [](int i) { return Stamp(i * 1000); }, "4:ts.11000"},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.class_name);
    CObjectMap* map = NewStored(f.class_name);
    // A number map descends unless told otherwise, as the next test relies on; setting the
    // direction lets one set of expectations serve every family.
    map->SetReverse(false);
    const std::vector<int32_t> ids = Fill(map, 25, f.key);
    CRowSet* rows = map->GetRowSet();
    ASSERT_EQ(map->GetObject("RowSet"), rows);
    // Nothing has been evaluated yet, and the count alone does not start it.
    EXPECT_EQ(rows->GetCount(), 0);

    rows->SetProperty("Rows", CValue(10));
    EXPECT_EQ(Page(rows), Slice(ids, 0, 10));
    EXPECT_EQ(Show(rows->GetProperty("Next")), f.next_shown);
    EXPECT_EQ(rows->GetProperty("NID").AsInt(), ids[10]);
    EXPECT_EQ(rows->GetProperty("Prev").GetType(), CValue::kNull);
    EXPECT_EQ(rows->GetProperty("PID").GetType(), CValue::kNull);
    // The last ten of 25 entries begin at 25 - 10 + 1 = 16, which is index 15 in ids.
    EXPECT_EQ(Show(rows->GetProperty("Last")), Show(f.key(16)));
    EXPECT_EQ(rows->GetProperty("LID").AsInt(), ids[15]);

    // The next page, as a link would ask for it.
    const CValue next = rows->GetProperty("Next");
    // Both values are copied first, because setting Head clears the ones the row set returned by
    // reference.
    const CValue nid = rows->GetProperty("NID");
    rows->SetProperty("Head", next);
    rows->SetProperty("HID", nid);
    EXPECT_EQ(Page(rows), Slice(ids, 10, 20));
    // Ten places before key 11 is key 1, the start of the first page.
    EXPECT_EQ(Show(rows->GetProperty("Prev")), Show(f.key(1)));
    EXPECT_EQ(rows->GetProperty("PID").AsInt(), ids[0]);
    EXPECT_EQ(Show(rows->GetProperty("Next")), Show(f.key(21)));
    EXPECT_EQ(rows->GetProperty("NID").AsInt(), ids[20]);

    // A head beyond the last key: no page, Prev at the last full page.
    rows->SetProperty("Head", f.key(26));
    // The id belonged to key 11, so it is cleared before seeking a key that no member has.
    rows->SetProperty("HID", CValue());
    EXPECT_EQ(Page(rows), std::vector<int32_t>{});
    EXPECT_EQ(rows->GetProperty("Next").GetType(), CValue::kNull);
    // Counted back from the end, 25 down to 16 makes ten entries.
    EXPECT_EQ(Show(rows->GetProperty("Prev")), Show(f.key(16)));
    EXPECT_EQ(rows->GetProperty("PID").AsInt(), ids[15]);
    // Last is worked out only for a page that has entries and a next page, and this one has
    // neither.
    EXPECT_EQ(rows->GetProperty("Last").GetType(), CValue::kNull);
    db_.RemoveRootObject("Map");
  }
}

TEST_F(RowSetTest, DescendingMapsPageFromTheLargestKey) {
  CObjectMap* map = NewStored("DWordMap");
  const std::vector<int32_t> ids = Fill(map, 25, [](int i) { return CValue(i); });
  CRowSet* rows = map->GetRowSet();
  rows->SetProperty("Rows", CValue(10));
  std::vector<int32_t> expected;
  // Key i was filed with the member at index i - 1, so keys 25 down to 16 are read from the back
  // of ids.
  for (int i = 25; i > 15; --i) expected.push_back(ids[static_cast<size_t>(i - 1)]);
  EXPECT_EQ(Page(rows), expected);
  EXPECT_EQ(rows->GetProperty("Next").AsInt(), 15);
  // In descending order the last ten entries are keys 10 to 1, so that page starts at 10.
  EXPECT_EQ(rows->GetProperty("Last").AsInt(), 10);
  // Below the smallest key is past the end of a descending map.
  rows->SetProperty("Head", CValue(0));
  // The new head dropped the page, and the count shows that without computing another.
  EXPECT_EQ(rows->GetCount(), 0);
  EXPECT_EQ(Page(rows), std::vector<int32_t>{});
  // The way back from below the smallest key climbs 1, 2, 3 and so on, and the tenth entry is 10.
  EXPECT_EQ(rows->GetProperty("Prev").AsInt(), 10);
}

TEST_F(RowSetTest, NegativeRowsListEveryMemberOfOneKey) {
  CObjectMap* map = NewStored("StringMap");
  std::vector<int32_t> ids;
  // The second "b" is added after "c", so its two members are neighbours in the map but not in
  // ids.
  for (const char* key : {"a", "b", "c", "b"}) {
    CStoreObject* member = NewMember();
    ASSERT_EQ(map->Add(Text(key), member), 1);
    ids.push_back(member->GetId());
  }
  CRowSet* rows = map->GetRowSet();
  rows->SetProperty("Rows", CValue(-1));
  rows->SetProperty("Head", Text("b"));
  EXPECT_EQ(Page(rows), (std::vector<int32_t>{ids[1], ids[3]}));
  // A list of one key is not a page among others, so no navigation value is set.
  for (const char* name : {"Prev", "Next", "Last", "PID", "NID", "LID"}) {
    EXPECT_EQ(rows->GetProperty(name).GetType(), CValue::kNull) << name;
  }
  rows->SetProperty("Head", CValue());
  // An empty head selects no entries here; it does not mean the start of the map.
  EXPECT_EQ(Page(rows), std::vector<int32_t>{});

  // OpenRowSet is the same request made by module code.
  rows->SetProperty("Rows", CValue(10));
  EXPECT_EQ(map->OpenRowSet(Text("c")), rows);
  // Rows was 10 just before, so the -1 shows that OpenRowSet replaced it.
  EXPECT_EQ(rows->GetRows(), -1);
  EXPECT_EQ(Page(rows), std::vector<int32_t>{ids[2]});

  // Members of one date come newest first in a descending map.
  CObjectMap* dates = NewStored("DateMap", "Dates");
  std::vector<int32_t> same_day = Fill(dates, 3, [](int) { return Date(2004, 2, 29); });
  // The later date comes first in a descending map, so the listing must begin after it and still
  // find all three members of the day.
  Fill(dates, 1, [](int) { return Date(2004, 3, 1); });
  auto* day = static_cast<CRowSet*>(dates->OpenRowSet(Date(2004, 2, 29)));
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(Page(day), (std::vector<int32_t>{same_day[2], same_day[1], same_day[0]}));
}

TEST_F(RowSetTest, NothingToShowIsNotAnError) {
  CObjectMap* empty = NewStored("StringMap", "Empty");
  CRowSet* rows = empty->GetRowSet();
  rows->SetProperty("Rows", CValue(10));
  EXPECT_EQ(Page(rows), std::vector<int32_t>{});
  EXPECT_EQ(rows->GetProperty("Last").GetType(), CValue::kNull);

  CObjectMap* map = NewStored("StringMap");
  Fill(map, 5, [](int i) { return Text(Padded(i).c_str()); });
  rows = map->GetRowSet();
  // Rows 0: no paging at all.
  EXPECT_EQ(rows->GetProperty("Next").GetType(), CValue::kNull);
  // Rows starts at 0, which leaves the page empty although the map has five entries.
  EXPECT_EQ(Page(rows), std::vector<int32_t>{});
  // The count reports the page held, without evaluating.
  rows->SetProperty("Rows", CValue(3));
  EXPECT_EQ(rows->GetCount(), 0);
  EXPECT_TRUE(rows->IsEmpty());
  // GetHead, like the count, reads the page as held and does not fill it.
  EXPECT_EQ(rows->GetHead(), nullptr);
  EXPECT_EQ(Page(rows).size(), 3u);
  EXPECT_EQ(rows->GetCount(), 3);
  // Rows can be set by name but not read back by name; GetRows serves that purpose.
  EXPECT_EQ(rows->GetProperty("Rows").GetType(), CValue::kNull);
  EXPECT_EQ(rows->GetId(), 0);
  EXPECT_EQ(rows->GetInterface(kInterfaceMapIndex), nullptr);
}

TEST_F(RowSetTest, HeadTextIsUrlDecodedAndOtherValuesAreKept) {
  CObjectMap* map = NewStored("StringMap");
  CStoreObject* spaced = NewMember();
  ASSERT_EQ(map->Add(Text("a b"), spaced), 1);
  // The undecoded spelling is a key of its own, so the test would find the wrong member if Head
  // were taken literally.
  ASSERT_EQ(map->Add(Text("a%20b"), NewMember()), 1);
  CRowSet* rows = map->GetRowSet();
  rows->SetProperty("Rows", CValue(-1));
  rows->SetProperty("Head", Text("a%20b"));
  EXPECT_EQ(Page(rows), std::vector<int32_t>{spaced->GetId()});
  // A plus sign is decoded to a space as well, so this reaches the same member as the escaped
  // form.
  rows->SetProperty("Head", Text("a+b"));
  EXPECT_EQ(Page(rows), std::vector<int32_t>{spaced->GetId()});

  // A number map takes the integer of any head value.
  CObjectMap* numbers = NewStored("DWordMap", "Numbers");
  numbers->SetReverse(false);
  const std::vector<int32_t> ids = Fill(numbers, 9, [](int i) { return CValue(i * 10); });
  CRowSet* number_rows = numbers->GetRowSet();
  number_rows->SetProperty("Rows", CValue(2));
  number_rows->SetProperty("Head", CValue(35));
  // No key equals 35, so the page starts at the next larger one: keys 40 and 50, at indexes 3 and
  // 4.
  EXPECT_EQ(Page(number_rows), Slice(ids, 3, 5));
  number_rows->SetProperty("Head", Text("70"));
  // The text is read as the number 70, and the page holds keys 70 and 80.
  EXPECT_EQ(Page(number_rows), Slice(ids, 6, 8));
}

TEST_F(RowSetTest, APageOutlivesChangesOfItsMap) {
  CObjectMap* map = NewStored("StringMap");
  const std::vector<int32_t> ids = Fill(map, 25, [](int i) { return Text(Padded(i).c_str()); });
  CRowSet* rows = map->GetRowSet();
  rows->SetProperty("Rows", CValue(10));
  ASSERT_EQ(Page(rows), Slice(ids, 0, 10));

  // A removed member is passed over; the rest of the page stands.
  ASSERT_EQ(map->Remove(Text("k03"), ids[2]), 1);
  std::vector<int32_t> expected = Slice(ids, 0, 10);
  // Index 2 is k03. Nothing moves up to replace it, because the page is not evaluated again and
  // k11 was never part of it.
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(Page(rows), expected);
  // The id is still on the page, but loading it fails, so the two calls answer differently.
  EXPECT_TRUE(rows->Contains(ids[2]));
  EXPECT_EQ(rows->Get(ids[2]), nullptr);

  // The whole tree and every member go: the page holds nothing that
  // pointed into it.
  map->RemoveAll();
  // The count is of kept entries, not of members that can still be loaded.
  EXPECT_EQ(rows->GetCount(), 10);
  EXPECT_EQ(Page(rows), std::vector<int32_t>{});
  EXPECT_EQ(rows->GetHead(), nullptr);
  EXPECT_EQ(rows->GetTail(), nullptr);

  // A new page shows the map as it is now.
  const std::vector<int32_t> again = Fill(map, 3, [](int i) { return Text(Padded(i).c_str()); });
  // Setting the same number again still drops the page, which is what makes the new entries
  // appear.
  rows->SetProperty("Rows", CValue(10));
  EXPECT_EQ(Page(rows), again);
  EXPECT_EQ(rows->GetHead()->GetId(), again.front());
  EXPECT_EQ(rows->GetTail()->GetId(), again.back());
}

}  // namespace
