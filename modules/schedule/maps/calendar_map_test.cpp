// The calendar map: stored forms, key lists, day coverage across zones,
// the index operations and purging.
#include "modules/schedule/maps/calendar_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "modules/schedule/base/repeat_type.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/maps/calendar_test_support.h"
#include "modules/schedule/maps/regular_node.h"
#include "modules/schedule/maps/spot_node.h"
#include "platform/files/memory_stream.h"
#include "store/file/class_registry.h"
#include "store/maps/object_map_node.h"
#include "store/objects/object_stream.h"

namespace {

// Exercises the calendar map through a database fixture that supplies db_, path_, calendar_ and
// helpers such as Add, AddSpan, Day and Reopen. A typical test turns a Keys list into a spot or a
// series, reads days back as lists of member ids, then calls Reopen and asks again, so that both
// the tree in memory and the stored tree are covered. Refusals arrive as thrown int codes, and the
// tests check what was left behind as well as the code. Zones, the event list and the event view
// are shared state, so the order of lookups within a test matters.
std::string Hex(const std::string& bytes) {
  std::string text;
  // Four chars fit exactly: a separating space, two hex digits and the terminating NUL. The first
  // byte gets no space, so the text can be compared with the literals below.
  char part[4];
  for (unsigned char byte : bytes) {
    std::snprintf(part, sizeof part, "%s%02X", text.empty() ? "" : " ", byte);
    text += part;
  }
  return text;
}

// Reverses Hex. Each step of 3 passes two digits and one separator, and testing i + 1 lets the
// last pair in without a trailing space: "07 00" has 5 chars, so i takes 0 and 3 and stops at 6.
std::string Unhex(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 3) {
    bytes.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Takes the base type by reference: a repeating entry passed here still writes its own longer
// form, which the series comparison below depends on.
std::string StoredForm(CSpotEntry& entry) {
  platform::MemoryStream memory;
  CObjectStream stream(memory);
  entry.Write(stream);
  return memory.bytes();
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that can't
// be opened gives an empty string, which makes the searches below fail.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A stored object whose id is exactly `id` (the ids before it are used up).
CPersistentObject* ObjectWithId(CObjectDatabase& db, int32_t id) {
  CPersistentObject* object = nullptr;
  // Inserts at least one object and stops at the first id that is not below the wanted one. If
  // that id was already taken, the loop ends on a larger one and the expectation reports it, so
  // callers must ask for ids in rising order.
  do {
    object = db.CreateObject("Object");
    object->Insert();
  } while (object->GetId() < id);
  EXPECT_EQ(object->GetId(), id);
  return object;
}

using CalendarMapTest = CalendarFixture;

// Pins the stored layout: entries are written to memory and compared with literals, the same bytes
// are searched for in the database file, and then each literal is read and written again. A change
// of layout has to fail here, because existing databases hold entries in this form.
TEST_F(CalendarMapTest, EntriesAreStoredByteExact) {
  const std::string spot = "07 00 00 00 D4 07 02 1D 0A 00 00 00 D4 07 02 1D 0B 1E 00 00";
  const std::string series =
      "09 00 00 00 00 80 FF FF 09 00 00 00 00 80 FF FF 0A 00 00 00 E8 07 05 06 00 80 FF FF "
      "01 00 00 00 01 00 00 00";

  // The literals hold only for members 7 and 9, so the ids are forced, and 7 has to be made before
  // 9 because ids only move forward.
  CPersistentObject* seven = ObjectWithId(db_, 7);
  CSpotEntry* entry =
      calendar_->InsertSpot(MakeDateTime(2004, 2, 29, 10, 0), MakeDateTime(2004, 2, 29, 11, 30), seven);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Hex(StoredForm(*entry)), spot);

  CPersistentObject* nine = ObjectWithId(db_, 9);
  Keys weekly;
  // Seven values make a series key: first date, limit (Null leaves it open-ended), start, end,
  // pattern name, day and a closing number.
  weekly.Date(2024, 5, 6).Null().Time(9, 0).Time(10, 0).Text("week").Int(1).Int(0);
  ASSERT_EQ(calendar_->IndexExisting(weekly, nine), 1);
  CObjectMapNode* root = calendar_->GetRegularMap().LoadRootNode();
  ASSERT_NE(root, nullptr);
  // The cast to the base type is enough, since CRegularEntry derives from CSpotEntry and
  // StoredForm works through the base.
  EXPECT_EQ(Hex(StoredForm(*static_cast<CSpotEntry*>(root->GetFirst()))), series);

  // Both forms reach the file, and read back into the same entries.
  Reopen();
  const std::string file = FileBytes(path_);
  EXPECT_NE(file.find(Unhex(spot)), std::string::npos);
  EXPECT_NE(file.find(Unhex(series)), std::string::npos);
  for (const std::string& form : {spot, series}) {
    // The braced list holds copies of the two strings, so the form is recognised by its value and
    // not by its address.
    const bool repeating = form == series;
    // The reader's type is chosen before any byte is read. Nothing in this loop derives the kind
    // from the bytes, so a caller has to know which map an entry came from.
    std::unique_ptr<CSpotEntry> read =
        repeating ? std::make_unique<CRegularEntry>() : std::make_unique<CSpotEntry>();
    platform::MemoryStream memory(Unhex(form));
    CObjectStream stream(memory);
    read->Read(stream);
    EXPECT_EQ(Hex(StoredForm(*read)), form);
    EXPECT_EQ(read->IsRepeating(), repeating);
    // The sizes equal the byte counts of the two literals, so a field added to Write has to be
    // counted in GetStoredSize too.
    EXPECT_EQ(read->GetStoredSize(), repeating ? 36 : 20);
  }
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 1);
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 1);
  EXPECT_EQ(Day(2004, 2, 29), std::vector<int32_t>{7});
}

// Tables the refusals of InsertByKey. The number of values selects the form: two are a spot, three
// a day key and seven a series. A value of the wrong type is refused before the member is stored;
// a value of the right type that makes no sense is refused after it.
TEST_F(CalendarMapTest, KeyListsAreCheckedByType) {
  struct Case {
    const char* what;
    Keys keys;
    // The int expected to be thrown. 10401 appears with both outcomes for the member, so the code
    // alone does not tell whether it was stored.
    int code;
    bool member_stored;  // whether the member was stored before the refusal
  };
  // Builds a key whose types are all correct, so that only the pattern name or the day number can
  // be the reason for a refusal.
  auto series = [](const char* pattern, int day) {
    Keys keys;
    keys.Date(2024, 5, 6).Null().Time(9, 0).Time(10, 0).Text(pattern).Int(day).Int(0);
    return keys;
  };
  // Each row spoils one thing, except the last, where both times are Null and the code for the
  // start shows that it is checked before the end. Days just outside the range are used: 7 for a
  // week, whose days run from 0 to 6, and 32 for a month.
  Case cases[] = {
      {"day key without date", Keys().Text("2024/5/6").Time(9, 0).Time(10, 0), 10401, false},
      {"day key start", Keys().Date(2024, 5, 6).Int(9).Time(10, 0), 10405, false},
      {"day key end", Keys().Date(2024, 5, 6).Time(9, 0).Null(), 10406, false},
      {"spot start", Keys().Date(2024, 5, 6).DateTime(2024, 5, 6, 10, 0), 10407, false},
      {"spot end", Keys().DateTime(2024, 5, 6, 9, 0).Time(10, 0), 10408, false},
      {"series first", Keys().DateTime(2024, 5, 6, 0, 0).Null().Time(9, 0).Time(10, 0)
                           .Text("week").Int(1).Int(0), 10402, false},
      {"series start", Keys().Date(2024, 5, 6).Null().Null().Time(10, 0).Text("week").Int(1)
                           .Int(0), 10405, false},
      {"series end", Keys().Date(2024, 5, 6).Null().Time(9, 0).Text("10:00").Text("week")
                         .Int(1).Int(0), 10406, false},
      {"narrow pattern", Keys().Date(2024, 5, 6).Null().Time(9, 0).Time(10, 0).Narrow("week")
                             .Int(1).Int(0), 10409, false},
      {"series day", Keys().Date(2024, 5, 6).Null().Time(9, 0).Time(10, 0).Text("week")
                         .Text("1").Int(0), 10410, false},
      {"unknown pattern", series("fortnight", 1), 10401, true},
      {"week Day 7", series("week", 7), 10401, true},
      {"month Day 32", series("month", 32), 10401, true},
      {"first after limit", Keys().Date(2024, 5, 6).Date(2024, 5, 5).Time(9, 0).Time(10, 0)
                                .Text("day").Int(0).Int(0), 10401, true},
      {"spot ends first", Keys().DateTime(2024, 5, 6, 10, 0).DateTime(2024, 5, 6, 9, 0), 10411,
       true},
      {"day key without times", Keys().Date(2024, 5, 6).Null().Null(), 10405, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh event per row has id 0 until it is stored, which is what the check after the catch
    // reads.
    CStoreObject* event = NewEvent();
    try {
      calendar_->InsertByKey(c.keys, event);
      // Reached only if no exception was thrown. The failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (int code) {
      EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(event->GetId() != 0, c.member_stored);
  }
  // Even the rows that stored their member must leave no entry behind in either map.
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 0);
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 0);

  // One value inserts nothing and still answers 1; four or five values are
  // a day key of the first three; a month's Day 0 and 31 are accepted.
  CStoreObject* event = NewEvent();
  EXPECT_EQ(calendar_->InsertByKey(Keys().Date(2024, 5, 6), event), 1);
  EXPECT_EQ(event->GetId(), 0);
  // The fourth and fifth values are of no type a day key would accept there, yet the event is
  // added, so they are not examined.
  const int32_t day = Add(Keys().Date(2024, 5, 6).Time(9, 0).Time(10, 0).Text("x").Int(3));
  EXPECT_EQ(Day(2024, 5, 6), std::vector<int32_t>{day});
  // The capital letter shows that pattern names in keys are matched without regard to case. Days 0
  // and 31 are the two ends of the range for a month.
  Add(series("Month", 0));
  Add(series("month", 31));
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 2);
  // The checks of a spot span by themselves.
  EXPECT_THROW(calendar_->InsertSpot(CDateTime(), MakeDateTime(2024, 5, 6, 9, 0), event), int);
  // The end has a date but no time. 5 May lies before the start on 6 May, so the dates alone are
  // enough to refuse the span.
  CDateTime untimed_end(MakeDate(2024, 5, 5), CTimeOfDay());
  try {
    calendar_->InsertSpot(MakeDateTime(2024, 5, 6, 9, 0), untimed_end, event);
    ADD_FAILURE();
  } catch (int code) {
    EXPECT_EQ(code, 10411);
  }
}

// Changes a series in its node without moving it, then empties the whole calendar. The change has
// to survive Reopen, while the request settings made in between must not.
TEST_F(CalendarMapTest, SeriesChangeInPlaceAndEverythingGoes) {
  const int32_t series =
      Add(Keys().Date(2024, 5, 6).Date(2024, 6, 30).Time(9, 0).Time(10, 0).Text("week").Int(1).Int(0));
  CRegularNode* root = calendar_->GetRegularMap().LoadRegularRoot();
  auto* entry = CRegularNode::AsRegular(root->GetFirst());
  CTimeOfDay start;
  CTimeOfDay end;
  // The end is earlier than the start on purpose: for a series, 22:00 to 02:00 means overnight and
  // is accepted, whereas a spot with its end before its start is refused with 10411.
  start.Set(22, 0, 0, 0);
  end.Set(2, 0, 0, 0);
  // The two refused calls also pass new times and patterns. The pattern read afterwards shows that
  // the checks run before the entry is written.
  EXPECT_THROW(calendar_->UpdateRegularEntry(entry, root, start, end, kRepeatMonth, 32), int);
  EXPECT_THROW(calendar_->UpdateRegularEntry(entry, root, CTimeOfDay(), end, kRepeatDay, 0), int);
  EXPECT_EQ(entry->pattern, kRepeatWeek);
  calendar_->UpdateRegularEntry(entry, root, start, end, kRepeatMonth, 0);
  Reopen();
  // The entry is fetched anew, because the pointer taken before Reopen belongs to the tree that
  // was loaded then.
  entry = CRegularNode::AsRegular(calendar_->GetRegularMap().LoadRegularRoot()->GetFirst());
  EXPECT_EQ(entry->GetObjectId(), series);
  EXPECT_EQ(entry->start.time.hour, 22);
  EXPECT_EQ(entry->end.time.hour, 2);
  EXPECT_EQ(entry->pattern, kRepeatMonth);
  EXPECT_EQ(entry->day, 0);
  // UpdateRegularEntry takes neither a first date nor a limit, so both must come back unchanged.
  EXPECT_EQ(entry->first.Compare(MakeDate(2024, 5, 6)), 0);
  EXPECT_EQ(entry->limit.Compare(MakeDate(2024, 6, 30)), 0);

  // Settings of the request are kept but not stored.
  calendar_->SetProperty("Days", CValue(14));
  calendar_->SetProperty("sid", CValue(3));
  EXPECT_EQ(calendar_->GetWindowDays(), 14);
  EXPECT_EQ(calendar_->GetSearchValue().AsInt(), 3);
  // GetWindowDays answers 14 but the property reads as Null: the setting can be written by name
  // and is read back only through its getter.
  EXPECT_EQ(calendar_->GetProperty("Days").GetType(), CValue::kNull);

  // A spot is added so that RemoveAll has something to remove from both maps.
  const int32_t single = Add(Keys().Date(2024, 5, 6).Time(9, 0).Time(10, 0));
  calendar_->RemoveAll();
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 0);
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 0);
  Reopen();
  EXPECT_EQ(calendar_->GetWindowDays(), CCalendarMap::kDefaultWindowDays);
  // Root id 0 means the map has no root node stored, which goes further than a count of 0:
  // removing the last entry singly leaves an empty root, as the index test shows.
  EXPECT_EQ(calendar_->GetSpotMap().GetRootId(), 0);
  EXPECT_EQ(calendar_->GetRegularMap().GetRootId(), 0);
  // RemoveAll deletes the member records along with the entries.
  EXPECT_EQ(db_.LoadObject(single), nullptr);
  EXPECT_EQ(db_.LoadObject(series), nullptr);
  EXPECT_TRUE(Day(2024, 5, 6).empty());
}

// Covers the two lookup tables on their own, without a database. Unknown text gives -1, and for
// names a null pointer does too, so callers can pass a missing value straight in.
TEST(RepeatTypeTest, NamesAndCodesIgnoreCase) {
  EXPECT_EQ(RepeatTypeFromName("WeekDay"), kRepeatWeekday);
  EXPECT_EQ(RepeatTypeFromName("lastweek"), kRepeatLastWeek);
  // A longer word that begins with a known name is no match, so the whole name is compared.
  EXPECT_EQ(RepeatTypeFromName("weeks"), -1);
  EXPECT_EQ(RepeatTypeFromName(nullptr), -1);
  EXPECT_EQ(RepeatTypeFromCode("L"), kRepeatLastWeek);
  EXPECT_EQ(RepeatTypeFromCode("1"), kRepeat1stWeek);
  EXPECT_EQ(RepeatTypeFromCode("x"), -1);
  // Walks both tables to prove that a type's value is its position in them. Inserting a type in
  // the middle would shift the values already stored in entries.
  for (int32_t i = 0; i < kRepeatTypeCount; ++i) {
    EXPECT_EQ(RepeatTypeFromName(kRepeatTypeNames[i]), i);
    EXPECT_EQ(RepeatTypeFromCode(kRepeatTypeCodes[i]), i);
  }
}

// SetZones takes the server's zone first and the viewer's second, in POSIX notation, where the
// sign is reversed: "JST-9" is nine hours ahead of UTC. The same stored spans are then asked for
// under several pairs of zones.
TEST_F(CalendarMapTest, DaysAreCoveredInTheSessionZone) {
  SetZones("UTC0", "UTC0");
  const int32_t late = AddSpan(MakeDateTime(2024, 5, 10, 22, 0), MakeDateTime(2024, 5, 11, 0, 0));
  // Keys give this span the time 00:00 at both ends, which is not the same as having no time. It
  // is removed again so that it can't appear in the lists below.
  const int32_t untimed = Add(Keys().DateTime(2024, 5, 1, 0, 0).DateTime(2024, 5, 3, 0, 0));
  // The key's date-times carry times; an untimed span is made directly.
  calendar_->Remove(DateValue(2024, 5, 1), untimed);
  // An empty CTimeOfDay marks whole days. Both dates count, so this span covers 1, 2 and 3 May.
  const int32_t days =
      AddSpan(CDateTime(MakeDate(2024, 5, 1), CTimeOfDay()), CDateTime(MakeDate(2024, 5, 3), CTimeOfDay()));
  // An end exactly at midnight belongs to the day before.
  EXPECT_EQ(Day(2024, 5, 10), std::vector<int32_t>{late});
  EXPECT_TRUE(Day(2024, 5, 11).empty());
  EXPECT_TRUE(Day(2024, 4, 30).empty());
  EXPECT_EQ(Day(2024, 5, 1), std::vector<int32_t>{days});
  EXPECT_EQ(Day(2024, 5, 3), std::vector<int32_t>{days});
  EXPECT_TRUE(Day(2024, 5, 4).empty());

  // Another zone text at the same offset converts, and the end of 3 May
  // stays on 3 May.
  SetZones("UTC0", "GMT0");
  EXPECT_EQ(Day(2024, 5, 3), std::vector<int32_t>{days});
  EXPECT_TRUE(Day(2024, 5, 4).empty());
  EXPECT_EQ(Day(2024, 5, 10), std::vector<int32_t>{late});
  EXPECT_TRUE(Day(2024, 5, 11).empty());

  // A viewer nine hours ahead sees a late evening on the next day; a
  // banner event keeps its stored dates.
  SetZones("UTC0", "JST-9");
  // 23:00 UTC plus nine hours is 08:00 on 4 June for the viewer, so the evening leaves the list of
  // 3 June.
  const int32_t evening = AddSpan(MakeDateTime(2024, 6, 3, 23, 0), MakeDateTime(2024, 6, 3, 23, 30));
  // Same times as the evening, with only the flag differing, so the two lists below separate the
  // banner rule from the conversion.
  const int32_t banner =
      AddSpan(MakeDateTime(2024, 6, 3, 23, 0), MakeDateTime(2024, 6, 3, 23, 30), true);
  EXPECT_EQ(Day(2024, 6, 3), std::vector<int32_t>{banner});
  EXPECT_EQ(Day(2024, 6, 4), std::vector<int32_t>{evening});
  EXPECT_TRUE(calendar_->Contains(DateValue(2024, 6, 4), evening));
  EXPECT_FALSE(calendar_->Contains(DateValue(2024, 6, 3), evening));
  // Days without a time are the same dates there: 1 to 3 May, never 4 May;
  // the evening that ends at the server's midnight ends at 09:00 there.
  EXPECT_TRUE(calendar_->Contains(DateValue(2024, 5, 1), days));
  EXPECT_TRUE(calendar_->Contains(DateValue(2024, 5, 3), days));
  EXPECT_FALSE(calendar_->Contains(DateValue(2024, 5, 4), days));
  // This span starts at 22:00 UTC on 10 May, which is 07:00 on 11 May for the viewer.
  EXPECT_TRUE(calendar_->Contains(DateValue(2024, 5, 11), late));

  // Zones two days apart move the evening two days on.
  SetZones("AAA24", "BBB-24");
  EXPECT_EQ(Day(2024, 6, 5), std::vector<int32_t>{evening});
  EXPECT_TRUE(Day(2024, 6, 4).empty());
}

// Events are added out of order and must come back sorted by start, then by end. A span without
// times sorts before the timed ones of its date, and one begun the day before comes first.
TEST_F(CalendarMapTest, DayListsFollowEntryOrder) {
  const int32_t nine_ten = Add(Keys().Date(2024, 5, 6).Time(9, 0).Time(10, 0));
  const int32_t eight = Add(Keys().Date(2024, 5, 6).Time(8, 0).Time(12, 0));
  const int32_t nine_half = Add(Keys().Date(2024, 5, 6).Time(9, 0).Time(9, 30));
  const int32_t before = AddSpan(MakeDateTime(2024, 5, 5, 20, 0), MakeDateTime(2024, 5, 6, 8, 0));
  const int32_t untimed =
      AddSpan(CDateTime(MakeDate(2024, 5, 6), CTimeOfDay()), CDateTime(MakeDate(2024, 5, 6), CTimeOfDay()));
  // Must stay out of the list for 6 May; it is also the single event that the row set of 7 May
  // holds below.
  Add(Keys().Date(2024, 5, 7).Time(9, 0).Time(10, 0));
  const std::vector<int32_t> expected = {before, untimed, eight, nine_half, nine_ten};
  EXPECT_EQ(Day(2024, 5, 6), expected);
  Reopen();
  EXPECT_EQ(Day(2024, 5, 6), expected);
  // The row-set place of the index opens a day, for date and date-time
  // values; anything else opens nothing.
  CMapIndex* index = static_cast<CMapIndex*>(calendar_->GetInterface(kInterfaceMapIndex));
  CValue moment;
  // Noon lies outside the event's 09:00 to 10:00, so finding one event proves that the time part
  // is ignored and the whole day is opened.
  moment.SetDateTime(MakeDateTime(2024, 5, 7, 12, 0));
  EXPECT_EQ(index->OpenRowSet(moment), &calendar_->GetEventList());
  EXPECT_EQ(calendar_->GetEventList().GetCount(), 1);
  CValue text;
  text.SetText("2024/5/7");
  EXPECT_EQ(index->OpenRowSet(text), nullptr);
  EXPECT_EQ(index->OpenRowSet(CValue::Null), nullptr);
}

// Walks the generic index interface over one calendar. The steps build on each other: the two
// events found by the lookups are the ones removed at the end, and the pointers taken in the
// middle are read after their entries are gone.
TEST_F(CalendarMapTest, IndexAnswersByDateAndMember) {
  CMapIndex* index = static_cast<CMapIndex*>(calendar_->GetInterface(kInterfaceMapIndex));
  EXPECT_EQ(GetCalendarIndex(calendar_), static_cast<CCalendarIndex*>(calendar_));
  // A map inside the calendar is no calendar index itself, and asking gives null rather than a
  // wrong cast.
  EXPECT_EQ(GetCalendarIndex(&calendar_->GetSpotMap()), nullptr);
  EXPECT_EQ(calendar_->GetInterface(kInterfaceStoredObject), static_cast<CPersistentObject*>(calendar_));
  EXPECT_EQ(calendar_->GetObject("spot"), &calendar_->GetSpotMap());
  EXPECT_EQ(calendar_->GetObject("Regular"), &calendar_->GetRegularMap());

  CStoreObject* first_event = NewEvent();
  first_event->SetPropertyText("Event", "Review");
  // A date alone is a key of one value, so Add indexes nothing and answers 0. The next line
  // supplies the times.
  ASSERT_EQ(index->Add(DateValue(2024, 5, 6), first_event), 0);
  ASSERT_EQ(calendar_->InsertByKey(Keys().Date(2024, 5, 6).Time(9, 0).Time(10, 0), first_event), 1);
  const int32_t first = first_event->GetId();
  const int32_t second = Add(Keys().DateTime(2024, 5, 6, 11, 0).DateTime(2024, 5, 8, 12, 0));

  // A date alone is never enough to be found: events exist on 6 May, yet ContainsKey says no until
  // a member is named.
  EXPECT_FALSE(index->ContainsKey(DateValue(2024, 5, 6)));
  EXPECT_TRUE(index->Contains(DateValue(2024, 5, 6), first));
  EXPECT_FALSE(index->Contains(DateValue(2024, 5, 7), first));
  EXPECT_TRUE(index->Contains(DateValue(2024, 5, 7), second));
  // Id 0 belongs to events not yet stored, so it must match nothing, in the index as well as in
  // the spot map.
  EXPECT_FALSE(index->Contains(DateValue(2024, 5, 6), 0));
  EXPECT_EQ(calendar_->GetSpotMap().FindCovering(MakeDate(2024, 5, 6), 0), nullptr);

  // One view, re-pointed by every lookup.
  CScriptObject* view = index->GetMember(DateValue(2024, 5, 6), first);
  ASSERT_EQ(view, &calendar_->GetEventView());
  EXPECT_EQ(view->GetId(), first);
  EXPECT_STREQ(view->GetProperty("Event").AsText(), "Review");
  EXPECT_EQ(view->GetObject("Inner"), first_event);
  EXPECT_EQ(index->GetMember(DateValue(2024, 5, 8), second), view);
  EXPECT_EQ(view->GetId(), second);
  // No title was set on the second event, so Null shows that nothing of the first one lingers in
  // the view.
  EXPECT_EQ(view->GetProperty("Event").GetType(), CValue::kNull);
  EXPECT_EQ(index->GetMember(DateValue(2024, 5, 9), second), nullptr);
  // The spot map answers with the calendar's own view, so a lookup there re-points the view just
  // as one on the calendar does.
  EXPECT_EQ(calendar_->GetSpotMap().GetMember(DateValue(2024, 5, 6), first), view);
  EXPECT_EQ(view->GetId(), first);

  // The list and the view hold copies of entries, which outlive the
  // entries in the tree (checked below, after the removals).
  EXPECT_EQ(Day(2024, 5, 6), (std::vector<int32_t>{first, second}));
  index->GetMember(DateValue(2024, 5, 7), second);
  // Position 1 is the second event, as the list was just filled for 6 May. Calling Day or
  // GetMember below this point could change what these two pointers show.
  const CSpotEntry* listed = calendar_->GetEventList().GetEntry(1);
  const CSpotEntry* viewed = calendar_->GetEventView().GetEntry();
  EXPECT_NE(listed, viewed);
  EXPECT_EQ(CSpotEntry::Compare(*listed, *viewed), 0);

  // Already indexed on that day: not again.
  EXPECT_EQ(calendar_->IndexExisting(Keys().Date(2024, 5, 6).Time(13, 0).Time(14, 0), first_event), 0);
  EXPECT_THROW(index->StartIteration(), int);

  // Removing the member's entry keeps the record; removing by date deletes it.
  EXPECT_EQ(index->RemoveMember(DateValue(2000, 1, 1), first_event), 1);
  EXPECT_FALSE(index->Contains(DateValue(2024, 5, 6), first));
  EXPECT_EQ(db_.LoadObject(first), first_event);
  EXPECT_EQ(index->Remove(DateValue(2024, 5, 9), second), 0);
  // A day in the middle of the span of 6 to 8 May is as good as its first one.
  EXPECT_EQ(index->Remove(DateValue(2024, 5, 7), second), 1);
  EXPECT_EQ(db_.LoadObject(second), nullptr);
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 0);
  // The root node stays in place with no entries, so code that loads it must cope with an empty
  // node.
  EXPECT_EQ(calendar_->GetSpotMap().LoadSpotRoot()->GetEntryCount(), 0);
  EXPECT_EQ(listed->GetObjectId(), second);
  EXPECT_EQ(listed->end.date.day, 8);
  EXPECT_EQ(viewed->GetObjectId(), second);
}

// Tries the moves that must fail before the one that succeeds, all on one event, so that any trace
// left by a failed move would show in the later lists and counts.
TEST_F(CalendarMapTest, ChangeKeyMovesOrLeavesTheEvent) {
  const int32_t event = Add(Keys().Date(2024, 5, 6).Time(9, 0).Time(10, 0));
  // A key of the wrong kind, or no entry on that day: nothing moves.
  EXPECT_EQ(calendar_->ChangeKey(DateValue(2024, 5, 6), event, Keys().Date(2024, 5, 7)), 0);
  EXPECT_EQ(calendar_->ChangeKey(DateValue(2024, 5, 7), event,
                                 Keys().Date(2024, 5, 8).Time(9, 0).Time(10, 0)),
            0);
  // A refused span leaves the event on its old day.
  try {
    calendar_->ChangeKey(DateValue(2024, 5, 6), event, Keys().Date(2024, 5, 8).Time(11, 0).Time(10, 0));
    ADD_FAILURE();
  } catch (int code) {
    // 10411 is the code InsertSpot throws for an end before its start. The move must leave the
    // event findable on 6 May after that refusal.
    EXPECT_EQ(code, 10411);
  }
  EXPECT_EQ(Day(2024, 5, 6), std::vector<int32_t>{event});
  EXPECT_TRUE(Day(2024, 5, 8).empty());
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 1);
  // A type error is found before anything moves.
  EXPECT_THROW(calendar_->ChangeKey(DateValue(2024, 5, 6), event,
                                    Keys().Date(2024, 5, 8).Time(11, 0).Int(12)),
               int);
  // Both the two-value and the three-value form can move a spot. This one reaches past midnight,
  // so the event is found on 8 May and on 9 May.
  EXPECT_EQ(calendar_->ChangeKey(DateValue(2024, 5, 6), event,
                                 Keys().DateTime(2024, 5, 8, 11, 0).DateTime(2024, 5, 9, 1, 0)),
            1);
  EXPECT_TRUE(Day(2024, 5, 6).empty());
  EXPECT_EQ(Day(2024, 5, 9), std::vector<int32_t>{event});
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 1);
  Reopen();
  EXPECT_EQ(Day(2024, 5, 8), std::vector<int32_t>{event});
}

// The cut date itself is kept: a span ending on 1 May survives a purge before 1 May, one ending on
// 30 April does not.
TEST_F(CalendarMapTest, PurgeRemovesWhatEndedBeforeTheCut) {
  const int32_t ended = AddSpan(MakeDateTime(2024, 3, 1, 9, 0), MakeDateTime(2024, 4, 30, 10, 0));
  const int32_t on_cut = AddSpan(MakeDateTime(2024, 4, 29, 9, 0), MakeDateTime(2024, 5, 1, 10, 0));
  const int32_t later = AddSpan(MakeDateTime(2024, 5, 2, 9, 0), MakeDateTime(2024, 5, 2, 10, 0));
  const int32_t long_ago =
      AddSpan(CDateTime(MakeDate(2014, 1, 1), CTimeOfDay()), CDateTime(MakeDate(2014, 1, 2), CTimeOfDay()));
  EXPECT_EQ(calendar_->PurgeBefore(CDate::Null()), 0);
  // The answer is 1 although two events go, so it tells that something was removed and is not a
  // count.
  EXPECT_EQ(calendar_->PurgeBefore(MakeDate(2024, 5, 1)), 1);
  EXPECT_EQ(db_.LoadObject(ended), nullptr);
  EXPECT_EQ(db_.LoadObject(long_ago), nullptr);
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 2);
  EXPECT_EQ(Day(2024, 4, 30), std::vector<int32_t>{on_cut});
  EXPECT_EQ(Day(2024, 5, 2), std::vector<int32_t>{later});
  Reopen();
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 2);
  EXPECT_EQ(Day(2024, 5, 1), std::vector<int32_t>{on_cut});
}

// A calendar whose hooks keep one member from the purge, refuse to delete
// removed members and refuse moves with a clash, as a derived calendar may.
class HookedCalendar : public CCalendarMap {
 public:
  using CCalendarMap::CCalendarMap;
  const char* GetClassName() override { return "TestHookedCalendar"; }
  // Notes each day it is asked about, whatever the answer; 1 keeps the member and 0 lets it go.
  int32_t KeepMember(const CValue& date, int32_t member_id) override {
    kept_days.push_back(date.AsDate());
    return member_id == keep ? 1 : 0;
  }
  // With 0 the entry still leaves the map, but the member's record stays in the database.
  int32_t MayReleaseMember(CPersistentObject*) override { return 0; }
  int32_t MayChangeKey(const CDate&, const CDateTime& start, const CDateTime&,
                       CPersistentObject*) override {
    // Both ways to refuse a move, picked by the day of the new start: a throw on the 20th and the
    // answer 0 on the 21st. They leave the calendar in different states, as the test below shows.
    if (start.date.day == 20) throw 14312;
    return start.date.day == 21 ? 0 : 1;
  }

  // Stored members never have id 0 in these tests, so the default keeps nobody.
  int32_t keep = 0;
  std::vector<CDate> kept_days;
};

// Registers the class under its name so that the database can create it again on loading. The text
// must equal what GetClassName returns and what the fixture asks for.
TClassFactory<HookedCalendar> hooked_factory("TestHookedCalendar");

class HookedCalendarTest : public CalendarFixture {
 protected:
  // The body of this constructor runs after the base constructor and before SetUp, so the name is
  // in place when SetUp runs.
  HookedCalendarTest() { calendar_class_ = "TestHookedCalendar"; }
  // Casts calendar_ anew on each call, so the result follows the calendar after Reopen. It is
  // valid only for a fixture that sets the hooked class name.
  HookedCalendar* Hooked() { return static_cast<HookedCalendar*>(calendar_); }
};

TEST_F(HookedCalendarTest, HooksDecideKeepingReleasingAndMoving) {
  const int32_t event = Add(Keys().Date(2024, 5, 6).Time(9, 0).Time(10, 0));
  // A clash thrown by the hook puts the old entry back; a caller that
  // passes over it can commit the calendar as it was.
  EXPECT_THROW(calendar_->ChangeKey(DateValue(2024, 5, 6), event,
                                    Keys().Date(2024, 5, 20).Time(9, 0).Time(10, 0)),
               int);
  Reopen();
  EXPECT_EQ(Day(2024, 5, 6), std::vector<int32_t>{event});
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 1);
  // A move the hook answers 0 to leaves the event out of the map, and the
  // release hook keeps its record.
  EXPECT_EQ(calendar_->ChangeKey(DateValue(2024, 5, 6), event,
                                 Keys().Date(2024, 5, 21).Time(9, 0).Time(10, 0)),
            0);
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 0);
  EXPECT_NE(db_.LoadObject(event), nullptr);

  // The keep hook is asked day by day until it lets the event go.
  const int32_t kept = AddSpan(MakeDateTime(2024, 4, 1, 9, 0), MakeDateTime(2024, 4, 3, 9, 0));
  const int32_t gone = AddSpan(MakeDateTime(2024, 4, 2, 9, 0), MakeDateTime(2024, 4, 2, 9, 30));
  // Set after the last Reopen, because the field lives only in the object and is not stored.
  Hooked()->keep = kept;
  EXPECT_EQ(calendar_->PurgeBefore(MakeDate(2024, 5, 1)), 1);
  // Four questions: 1, 2 and 3 April for the kept event and 2 April for the other.
  EXPECT_EQ(Hooked()->kept_days.size(), 4u);
  EXPECT_EQ(Day(2024, 4, 2), std::vector<int32_t>{kept});
  // The purge took the entry out, but the release hook answered 0, so the record is still there.
  EXPECT_NE(db_.LoadObject(gone), nullptr);
}

}  // namespace
