// The stored form of event records: the value lists an event holds
// ("Users", "Facilities", "TempEvents", "Exception") are kept inside its
// record, beside children that stay records of their own ("Files"), and an
// event of an earlier file, whose lists were records of their own, reads
// as it was and takes the new form when it changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "modules/schedule/maps/calendar_event.h"
#include "modules/schedule/maps/calendar_test_support.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/values/value_collection.h"

#ifndef CALENDAR_TESTDATA
#error "CALENDAR_TESTDATA must name the directory of the stored files"
#endif

namespace {

// Written by the release before value lists moved into the event records
// (its lists records of their own, generation 3), from AddSampleEvents.
const char* const kEarlierFile = CALENDAR_TESTDATA "/events_separate_lists.odb";

std::vector<std::string> Values(CScriptObject* event, const char* name) {
  std::vector<std::string> texts;
  CValueCollection* values = GetValueCollection(event->GetObject(name));
  if (!values) return {"(none)"};
  for (int32_t i = 0; i < values->GetCount(); ++i) {
    const CValue& value = values->GetAt(i);
    texts.push_back(value.GetType() == CValue::kDate ? "date " + value.AsCString()
                                                     : value.AsCString());
  }
  return texts;
}

CScriptObject* AddList(CObjectDatabase& db, CScriptObject* event, const char* name,
                       const std::vector<CValue>& values) {
  CPersistentObject* items = db.CreateObject("Items");
  EXPECT_EQ(event->SetObject(name, items), 1) << name;
  for (const CValue& value : values) GetValueCollection(items)->Add(value);
  return items;
}

CCalendarEvent* NewCalendarEvent(CObjectDatabase& db) {
  return static_cast<CCalendarEvent*>(db.CreateObject("CalendarEvent"));
}

// A timed meeting with files, a banner without facilities, a series with
// exception dates and a candidate of a temporary event; their ids are the
// root's "E1" to "E4".
void AddSampleEvents(CObjectDatabase& db, CCalendarMap& calendar) {
  CStoreObject* root = db.GetRoot();
  CCalendarEvent* meeting = NewCalendarEvent(db);
  meeting->SetPropertyText("CreatorLocalZone", "JST-9");
  meeting->SetPropertyText("Event", "Review <a>");
  meeting->SetPropertyText("Detail", "Room 3");
  meeting->SetPropertyText("Memo", "one\r\ntwo");
  meeting->SetPropertyInt("Private", 1);
  meeting->SetPropertyTimeStamp("CTime", 1900000000);
  meeting->SetPropertyInt("UID", 2);
  AddList(db, meeting, "Users", {CValue(2), CValue(3)});
  AddList(db, meeting, "Facilities", {CValue(1001)});
  meeting->Insert();
  ASSERT_NE(calendar.InsertSpot(MakeDateTime(2030, 5, 3, 10, 0), MakeDateTime(2030, 5, 3, 11, 0),
                                meeting),
            nullptr);
  auto* files = dynamic_cast<CObjectCollection*>(db.CreateObject("List"));
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(meeting->SetObject("Files", dynamic_cast<CScriptObject*>(files)), 1);
  CPersistentObject* file = db.CreateObject("Object");
  ASSERT_TRUE(files->Add(file));
  file->SetPropertyText("FileName", "a.txt");
  root->SetPropertyInt("E1", meeting->GetId());

  CCalendarEvent* banner = NewCalendarEvent(db);
  banner->SetPropertyInt("Banner", 1);
  banner->SetPropertyText("Event", "Trip");
  AddList(db, banner, "Users", {CValue(4)});
  AddList(db, banner, "Facilities", {});
  banner->Insert();
  root->SetPropertyInt("E2", banner->GetId());

  CCalendarEvent* series = NewCalendarEvent(db);
  series->Insert();
  AddList(db, series, "Users", {CValue(5)});
  AddList(db, series, "Exception", {DateValue(2030, 5, 13), DateValue(2030, 5, 20)});
  root->SetPropertyInt("E3", series->GetId());

  CCalendarEvent* candidate = NewCalendarEvent(db);
  candidate->Insert();
  candidate->SetPropertyInt("Temporary", 1);
  AddList(db, candidate, "Users", {CValue(2)});
  AddList(db, candidate, "TempEvents", {CValue(candidate->GetId()), CValue(candidate->GetId() + 1)});
  root->SetPropertyInt("E4", candidate->GetId());
}

CScriptObject* Event(CObjectDatabase& db, const char* name) {
  const int32_t id = db.GetRoot()->GetProperty(name).AsInt();
  return id != 0 ? db.LoadObject(id) : nullptr;
}

void ExpectSampleEvents(CObjectDatabase& db) {
  CScriptObject* meeting = Event(db, "E1");
  ASSERT_NE(meeting, nullptr);
  EXPECT_STREQ(meeting->GetProperty("Title").AsCString().c_str(), "Review &lt;a&gt;:Room 3");
  EXPECT_STREQ(meeting->GetProperty("Memo").AsCString().c_str(), "one\r\ntwo");
  EXPECT_STREQ(meeting->GetProperty("CreatorLocalZone").AsCString().c_str(), "JST-9");
  EXPECT_EQ(meeting->GetProperty("Private").AsInt(), 1);
  EXPECT_EQ(meeting->GetProperty("CTime").AsTimeStamp(), 1900000000);
  EXPECT_EQ(Values(meeting, "Users"), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(Values(meeting, "Facilities"), (std::vector<std::string>{"1001"}));
  EXPECT_EQ(meeting->GetProperty("MembersCount").AsInt(), 3);
  CObjectCollection* files = GetObjectCollection(meeting->GetObject("Files"));
  ASSERT_NE(files, nullptr);
  ASSERT_EQ(files->GetCount(), 1);

  CScriptObject* banner = Event(db, "E2");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(Values(banner, "Users"), (std::vector<std::string>{"4"}));
  EXPECT_EQ(Values(banner, "Facilities"), std::vector<std::string>{});
  EXPECT_EQ(banner->GetProperty("Shared").GetType(), CValue::kNull);

  CScriptObject* series = Event(db, "E3");
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(Values(series, "Exception"),
            (std::vector<std::string>{"date " + DateValue(2030, 5, 13).AsCString(),
                                      "date " + DateValue(2030, 5, 20).AsCString()}));

  CScriptObject* candidate = Event(db, "E4");
  ASSERT_NE(candidate, nullptr);
  const int32_t id = candidate->GetId();
  EXPECT_EQ(Values(candidate, "TempEvents"),
            (std::vector<std::string>{std::to_string(id), std::to_string(id + 1)}));
}

// The classes of the objects the file's table holds, with their counts.
std::map<std::string, int> StoredClasses(CObjectDatabase& db) {
  std::map<std::string, int> classes;
  db.table().ForEach([&](int32_t id, int32_t handle) {
    if (handle <= 0) return;
    if (CPersistentObject* object = db.LoadObject(id)) ++classes[object->GetClassName()];
  });
  return classes;
}

class EventRecordTest : public CalendarFixture {
 protected:
  void ReopenReadOnly() {
    db_.Close();
    ASSERT_TRUE(db_.Open(path_, CObjectDatabase::kModeReadOnly));
  }
};

TEST_F(EventRecordTest, ValueListsLiveInsideTheEventAndReadBackWhole) {
  AddSampleEvents(db_, *calendar_);
  ASSERT_FALSE(HasFatalFailure());
  Reopen();
  ReopenReadOnly();
  ExpectSampleEvents(db_);
  const std::map<std::string, int> classes = StoredClasses(db_);
  EXPECT_EQ(classes.count("Items"), 0u) << "no list is a record of its own";
  EXPECT_EQ(classes.at("CalendarEvent"), 4);
  EXPECT_EQ(classes.at("List"), 1) << "the files stay a record of their own";
  CScriptObject* meeting = Event(db_, "E1");
  auto* users = static_cast<CPersistentObject*>(
      meeting->GetObject("Users")->GetInterface(kInterfaceStoredObject));
  EXPECT_EQ(users->GetId(), 0);
  EXPECT_TRUE(users->IsEmbedded());
}

TEST_F(EventRecordTest, AChangedListIsStoredWithItsEvent) {
  AddSampleEvents(db_, *calendar_);
  ASSERT_FALSE(HasFatalFailure());
  Reopen();
  // The event is clean once stored: it unloads with its lists and loads
  // again from its record.
  auto* meeting = static_cast<CCalendarEvent*>(Event(db_, "E1"));
  ASSERT_NE(meeting->GetObject("Users"), nullptr);
  EXPECT_TRUE(meeting->Unload());
  meeting = static_cast<CCalendarEvent*>(Event(db_, "E1"));
  GetValueCollection(meeting->GetObject("Users"))->Add(CValue(6));
  EXPECT_FALSE(meeting->IsClean()) << "a change of its list is a change of the event";
  EXPECT_EQ(meeting->RemoveObject("Facilities"), 1);
  // A change of the list alone must reach the file with the event.
  GetValueCollection(Event(db_, "E3")->GetObject("Exception"))->Add(DateValue(2030, 6, 3));
  // A list set anew replaces the old one.
  CScriptObject* banner = Event(db_, "E2");
  AddList(db_, banner, "Users", {CValue(7)});
  // A list kept inside one event is no other record's child, nor a record
  // of its own.
  CScriptObject* users = meeting->GetObject("Users");
  EXPECT_EQ(Event(db_, "E4")->SetObject("Users", users), 0);
  auto* stored = static_cast<CPersistentObject*>(users->GetInterface(kInterfaceStoredObject));
  stored->Insert();
  EXPECT_EQ(stored->GetId(), 0);
  Reopen();
  ReopenReadOnly();
  meeting = static_cast<CCalendarEvent*>(Event(db_, "E1"));
  EXPECT_EQ(Values(meeting, "Users"), (std::vector<std::string>{"2", "3", "6"}));
  EXPECT_EQ(Values(meeting, "Facilities"), std::vector<std::string>{"(none)"});
  EXPECT_EQ(Values(Event(db_, "E3"), "Exception"),
            (std::vector<std::string>{"date " + DateValue(2030, 5, 13).AsCString(),
                                      "date " + DateValue(2030, 5, 20).AsCString(),
                                      "date " + DateValue(2030, 6, 3).AsCString()}));
  EXPECT_EQ(Values(Event(db_, "E2"), "Users"), (std::vector<std::string>{"7"}));
  EXPECT_EQ(Values(Event(db_, "E4"), "Users"), (std::vector<std::string>{"2"}));
}

TEST_F(EventRecordTest, EarlierFileReadsAndItsEventsTakeTheNewFormAsTheyChange) {
  // QRV_WRITE_EARLIER_FORM=1 under a build of the earlier release writes the file.
  const char* write = std::getenv("QRV_WRITE_EARLIER_FORM");
  if (write && std::string(write) == "1") {
    CObjectDatabase db(0);
    const std::string fresh = dir_.Path("fresh.odb");
    ASSERT_TRUE(db.Create(fresh, kReadWrite));
    auto* calendar = dynamic_cast<CCalendarMap*>(db.CreateObject("CalendarMap"));
    ASSERT_TRUE(db.SetRootObject("Calendar", calendar));
    AddSampleEvents(db, *calendar);
    ASSERT_TRUE(db.Commit(false));
    db.Close();
    std::filesystem::copy_file(fresh, kEarlierFile,
                               std::filesystem::copy_options::overwrite_existing);
  }
  db_.Close();
  std::filesystem::remove(path_);
  std::filesystem::copy_file(kEarlierFile, path_);
  ASSERT_TRUE(db_.Open(path_, CObjectDatabase::kModeReadOnly));
  EXPECT_EQ(StoredClasses(db_).at("Items"), 8) << "the earlier form, read as it is";
  ExpectSampleEvents(db_);
  db_.Close();

  ASSERT_TRUE(db_.Open(path_, kReadWrite));
  // Two events change, with their lists in memory; the others stay as
  // they were written.
  for (const char* name : {"E1", "E3"}) {
    CScriptObject* event = Event(db_, name);
    for (const char* list : {"Users", "Facilities", "Exception"}) event->GetObject(list);
    event->SetPropertyText("Memo", "one\r\ntwo");
  }
  ASSERT_TRUE(db_.Commit(false));
  ReopenReadOnly();
  ExpectSampleEvents(db_);
  EXPECT_EQ(StoredClasses(db_).at("Items"), 4) << "the banner's two and the candidate's";
  EXPECT_EQ(static_cast<CPersistentObject*>(
                Event(db_, "E3")->GetObject("Exception")->GetInterface(kInterfaceStoredObject))
                ->GetId(),
            0);
  db_.Close();
  // The flag word's last byte names the stored form's generation.
  EXPECT_EQ(static_cast<uint8_t>(ScratchDir::ReadAll(path_)[3]), CObjectDatabase::kStoredGeneration);
}

}  // namespace
