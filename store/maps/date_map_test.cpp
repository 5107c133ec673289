/*
 * Checks the date and timestamp map families side by side, since both keep repeated keys and
 * iterate latest first. The tests go from the bytes of a single entry, through adding, walking and
 * refusing keys, to reopening the store and to the relation forms. Tests that loop over class
 * names remove their root object at the end of each round, so the next class starts with the name
 * free and an empty map.
 */
#include "store/maps/date_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/memory_stream.h"
#include "store/maps/date_node.h"
#include "store/maps/map_test_fixture.h"
#include "store/maps/object_map_node.h"
#include "store/maps/time_stamp_map.h"
#include "store/maps/time_stamp_node.h"
#include "store/objects/object_stream.h"

namespace {

class DateMapTest : public MapFixture {};

// Writes each byte as two hex digits and a blank, then drops the last blank; empty input stays
// empty. Looping with unsigned char matters: a signed 0xD4 would be widened to FFFFFFD4 and cut
// off by the four-byte buffer.
std::string Hex(const std::string& bytes) {
  std::string text;
  char byte[4];
  for (unsigned char c : bytes) {
    std::snprintf(byte, sizeof byte, "%02X ", c);
    text += byte;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

TEST_F(DateMapTest, StoredEntriesAreEightBytes) {
  CDateEntry date;
  date.SetObjectId(7);
  date.key.Set(2004, 2, 29);
  CTimeStampEntry stamp;
  stamp.SetObjectId(7);
  stamp.key = -2;
  for (CObjectRef* entry : {static_cast<CObjectRef*>(&date), static_cast<CObjectRef*>(&stamp)}) {
    EXPECT_EQ(entry->GetStoredSize(), 8);
  }
  platform::MemoryStream bytes;
  CObjectStream stream(bytes);
  date.Write(stream);
  stamp.Write(stream);
  // Year 2004 is 0x07D4, so it is stored as D4 07; month 2 is 02 and day 29 is 1D. The timestamp
  // key -2 is FE FF FF FF in two's complement. Both entries begin with object id 7.
  EXPECT_EQ(Hex(bytes.bytes()), "07 00 00 00 D4 07 02 1D 07 00 00 00 FE FF FF FF");

  // A new entry holds the null date, and the form reads back.
  CDateEntry read;
  EXPECT_EQ(read.key.year, -32768);
  EXPECT_EQ(read.key.month, -1);
  EXPECT_EQ(read.key.day, -1);
  // Only the first entry is read back, so the stream stops before the timestamp's bytes.
  bytes.Rewind();
  read.Read(stream);
  EXPECT_EQ(read.GetObjectId(), 7);
  EXPECT_EQ(read.key.Compare(date.key), 0);
}

TEST_F(DateMapTest, RepeatedKeysComeNewestAddedFirst) {
  struct Case {
    const char* class_name;
    CValue key;
  };
  for (const Case& c : {Case{"DateMap", Date(2004, 2, 29)}, Case{"TimeStampMap", Stamp(1000)}}) {
    SCOPED_TRACE(c.class_name);
    CObjectMap* map = NewStored(c.class_name);
    std::vector<int32_t> added;
    for (int i = 0; i < 3; ++i) {
      CStoreObject* member = NewMember();
      ASSERT_EQ(map->Add(c.key, member), 1);
      added.push_back(member->GetId());
    }
    EXPECT_EQ(map->GetCount(), 3);
    // Reverse is still on here, so members added as 0, 1, 2 are walked as 2, 1, 0.
    EXPECT_EQ(Walk(map), (std::vector<int32_t>{added[2], added[1], added[0]}));
    // A lookup by key alone returns the member that the current direction reaches first, here the
    // newest.
    EXPECT_EQ(map->FindKey(c.key)->GetObjectId(), added[2]);
    map->SetReverse(false);
    // The same map now gives insertion order: the direction belongs to the walk, and the stored
    // order of the entries is untouched.
    EXPECT_EQ(Walk(map), added);
    // No removal by key alone in maps with repeated keys.
    EXPECT_EQ(map->RemoveKey(c.key), 0);
    EXPECT_EQ(map->GetCount(), 3);
    db_.RemoveRootObject("Map");
  }
}

TEST_F(DateMapTest, EachFamilyTakesOnlyItsOwnKeyType) {
  CValue date_time;
  date_time.SetDateTime(CDateTime(Date(2004, 2, 29).AsDate(), CTimeOfDay()));
  struct Case {
    const char* class_name;
    std::vector<CValue> refused;
  };
  // The refused values include near misses: a date-time on an otherwise valid day, the integer
  // 1000 beside a timestamp of 1000 seconds, and keys spelled as text. Acceptance goes by the
  // value's type, not by whether it could be converted.
  const std::vector<Case> cases = {
      {"DateMap", {date_time, Stamp(1000), Text("da.2004.2.29"), CValue(5), CValue()}},
      {"TimeStampMap", {Date(2004, 2, 29), date_time, CValue(1000), Text("ts.1000")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_name);
    CObjectMap* map = NewStored(c.class_name);
    for (const CValue& key : c.refused) {
      CStoreObject* member = NewStoredMember();
      EXPECT_EQ(map->Add(key, member), 0) << key.GetType();
      EXPECT_FALSE(map->ContainsKey(key));
      EXPECT_EQ(map->ChangeKey(key, member->GetId(), key), 0);
    }
    EXPECT_EQ(map->GetCount(), 0);
    // A root id of 0 shows that the refused adds did not even create a node.
    EXPECT_EQ(map->GetRootId(), 0);
    db_.RemoveRootObject("Map");
  }
}

TEST_F(DateMapTest, NullDatesAndTimesBefore1970SortFirst) {
  CObjectMap* dates = NewStored("DateMap", "Dates");
  dates->SetReverse(false);
  // The dates are added out of order, so the sorted result below comes from the map and not from
  // the order of adding.
  for (const CValue& key : {Date(2004, 2, 29), Date(1, 1, 1), Date(-5, 12, 31),
                            Date(2004, 2, 28), Date(2004, 3, 1)}) {
    ASSERT_EQ(dates->Add(key, NewMember()), 1);
  }
  CValue null_date;
  null_date.SetDate(CDate::Null());
  ASSERT_EQ(dates->Add(null_date, NewMember()), 1);
  // The null date's year, -32768, puts it before year -5. Years are not padded, while months and
  // days are padded to two characters: year 1 gives "1-01-01", and -1 already fills two, giving
  // "-32768--1--1".
  EXPECT_EQ(Keys(dates), (std::vector<std::string>{"-32768--1--1", "-5-12-31", "1-01-01",
                                                    "2004-02-28", "2004-02-29", "2004-03-01"}));

  CObjectMap* stamps = NewStored("TimeStampMap", "Stamps");
  stamps->SetReverse(false);
  // Both ends of the int32 range are included because a comparison by subtraction would overflow
  // there; INT32_MIN must still sort before -1.
  for (int32_t seconds : {0, 86400, -1, INT32_MIN, INT32_MAX}) {
    ASSERT_EQ(stamps->Add(Stamp(seconds), NewMember()), 1);
  }
  EXPECT_EQ(Keys(stamps), (std::vector<std::string>{"-2147483648", "-1", "0", "86400",
                                                     "2147483647"}));
  Reopen();
  // The map is loaded anew after reopening, and its direction is back to latest first although it
  // was switched off above: the flag is not stored.
  stamps = Load("Stamps");
  EXPECT_TRUE(stamps->IsReverse());
  EXPECT_EQ(Keys(stamps), (std::vector<std::string>{"2147483647", "86400", "0", "-1",
                                                     "-2147483648"}));
  EXPECT_STREQ(stamps->LoadRootNode()->GetClassName(), "TimeStampNode");
  EXPECT_STREQ(Load("Dates")->LoadRootNode()->GetClassName(), "DateNode");
}

TEST_F(DateMapTest, RelationFormsKeepTheirMembers) {
  for (const char* class_name : {"DateRelation", "TimeStampRelation"}) {
    SCOPED_TRACE(class_name);
    CStoreObject* owner = NewStored<CStoreObject>("Object", "Owner");
    auto* index = static_cast<CObjectMap*>(db_.CreateObject(class_name));
    ASSERT_TRUE(owner->AddRelation("ByDate", index, "Report", 4));
    ASSERT_NE(index->GetInterface(kInterfaceRelation), nullptr);
    ASSERT_NE(index->GetInterface(kInterfaceMapIndex), nullptr);
    // The map itself is asked which family it belongs to, so one body serves both classes; the key
    // of the other family then serves as the refused one.
    const bool stamps = index->AcceptsKey(Stamp(5));
    const CValue key = stamps ? Stamp(5) : Date(2004, 2, 29);
    EXPECT_EQ(index->Add(stamps ? Date(2004, 2, 29) : Stamp(5), NewStoredMember()), 0);
    // A relation refuses a member that is not stored yet, whereas the owning maps above accept the
    // same kind of member.
    EXPECT_EQ(index->Add(key, NewMember()), 0);
    CStoreObject* member = NewStoredMember();
    ASSERT_EQ(index->Add(key, member), 1);
    EXPECT_EQ(member->GetRelation("Report"), owner);
    // Removing from the relation drops the entry and the member's "Report" link back to the owner,
    // but the member stays loadable, because a relation does not own its members.
    EXPECT_EQ(index->Remove(key, member->GetId()), 1);
    EXPECT_EQ(db_.LoadObject(member->GetId()), member);
    EXPECT_EQ(member->FindRelationEntry("Report"), nullptr);
    db_.RemoveRootObject("Owner");
  }
}

}  // namespace
