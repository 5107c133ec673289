// What the calendar tests share: a fresh database in a scratch directory
// holding one calendar map, event records, typed key lists and day lists.
#ifndef MODULES_SCHEDULE_MAPS_CALENDAR_TEST_SUPPORT_H_
#define MODULES_SCHEDULE_MAPS_CALENDAR_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/schedule/maps/calendar_map.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"

// A key list whose values are built in place, so that a narrow text stays
// narrow (copying a value would widen it).
class Keys : public CValueCollection {
 public:
  Keys() = default;
  // Rebuilds the list value by value. A value of type kText goes back in through SetNarrowText
  // with its own length, and the rest go through Assign, so a copied key list keeps the same value
  // types in the same positions.
  Keys(const Keys& other) {
    for (const auto& value : other.values_) {
      if (value->GetType() == CValue::kText) {
        New().SetNarrowText(value->AsText(), static_cast<int32_t>(value->AsCString().size()));
      } else {
        New().Assign(*value);
      }
    }
  }
  // Copies are made only through the constructor above, which holds the narrow text rule.
  Keys& operator=(const Keys&) = delete;

  // Like the other builder methods, appends one value and returns the list, so the order of the
  // chained calls is the order of the keys.
  Keys& Date(int year, int month, int day) {
    CDate date;
    date.Set(year, month, day);
    New().SetDate(date);
    return *this;
  }
  Keys& Time(int hour, int minute) {
    CTimeOfDay time;
    time.Set(hour, minute, 0, 0);
    New().SetTime(time);
    return *this;
  }
  Keys& DateTime(int year, int month, int day, int hour, int minute) {
    CDateTime moment;
    moment.Set(year, month, day, hour, minute, 0, 0);
    New().SetDateTime(moment);
    return *this;
  }
  Keys& Text(const char* text) {
    New().SetText(text);
    return *this;
  }
  Keys& Narrow(const char* text) {
    New().SetNarrowText(text, static_cast<int32_t>(std::char_traits<char>::length(text)));
    return *this;
  }
  Keys& Int(int32_t value) {
    New().SetInt(value);
    return *this;
  }
  // Appends a value and sets nothing on it. It still takes up a position, so the keys after it
  // keep their places.
  Keys& Null() {
    New();
    return *this;
  }

  int32_t GetCount() const override { return static_cast<int32_t>(values_.size()); }
  // An index outside the list answers the shared CValue::Null: with three keys, GetAt(3) and
  // GetAt(-1) both do. A reference to a key in range lives as long as the list.
  const CValue& GetAt(int32_t index) const override {
    if (index < 0 || index >= GetCount()) return CValue::Null;
    return *values_[static_cast<size_t>(index)];
  }
  // There is no enumerator; the keys can be read through GetCount and GetAt only.
  CValueEnumerator* GetEnumerator() override { return nullptr; }

 private:
  // Each value has its own heap allocation, so the reference returned here and those from GetAt
  // stay good when the vector grows.
  CValue& New() {
    values_.push_back(std::make_unique<CValue>());
    return *values_.back();
  }
  std::vector<std::unique_ptr<CValue>> values_;
};

inline CDate MakeDate(int year, int month, int day) {
  CDate date;
  date.Set(year, month, day);
  return date;
}

inline CValue DateValue(int year, int month, int day) {
  CValue value;
  value.SetDate(MakeDate(year, month, day));
  return value;
}

inline CDateTime MakeDateTime(int year, int month, int day, int hour, int minute) {
  CDateTime moment;
  moment.Set(year, month, day, hour, minute, 0, 0);
  return moment;
}

// Every test gets its own database file with one calendar stored as the root object "Calendar".
// Add and AddSpan fill the calendar, Day reads one day back, and Reopen checks what survives on
// disk.
class CalendarFixture : public ::testing::Test {
 protected:
  static constexpr int32_t kReadWrite = 3;

  // The locale is fixed before the database is made, so texts don't depend on the machine. A
  // failed assertion here keeps the test body from running.
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    ASSERT_TRUE(db_.Create(path_, kReadWrite));
    calendar_ = dynamic_cast<CCalendarMap*>(db_.CreateObject(calendar_class_));
    ASSERT_NE(calendar_, nullptr);
    ASSERT_TRUE(db_.SetRootObject("Calendar", calendar_));
  }
  // SetZones works through free functions and not on fixture members, so both zones are set back
  // here before the next test.
  void TearDown() override {
    SetSessionTimeZone("");
    SetServerTimeZone("");
  }

  void SetZones(const char* server, const char* session) {
    SetServerTimeZone(server);
    SetSessionTimeZone(session);
  }
  // A new event record, not yet stored.
  CStoreObject* NewEvent(bool banner = false) {
    auto* event = static_cast<CStoreObject*>(db_.CreateObject("Object"));
    if (banner) event->SetPropertyInt("Banner", 1);
    return event;
  }
  // A new event stored under the key list; its id.
  int32_t Add(const Keys& keys, bool banner = false) {
    CStoreObject* event = NewEvent(banner);
    // Takes the event without a prior Insert, unlike AddSpan. The check is an EXPECT because
    // ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(calendar_->InsertByKey(keys, event), 1);
    return event->GetId();
  }
  int32_t AddSpan(const CDateTime& start, const CDateTime& end, bool banner = false) {
    CStoreObject* event = NewEvent(banner);
    // The event is inserted into the database first, and only then placed in the calendar.
    event->Insert();
    EXPECT_NE(calendar_->InsertSpot(start, end, event), nullptr);
    return event->GetId();
  }
  // The member ids of the day's list, in list order.
  std::vector<int32_t> Day(int year, int month, int day) {
    std::vector<int32_t> ids;
    CScriptObject* list = calendar_->OpenDay(DateValue(year, month, day));
    // OpenDay answers the calendar's own list object, so opening another day refills the same
    // list. The ids are copied out for that reason.
    EXPECT_EQ(list, &calendar_->GetEventList());
    for (int32_t i = 0; i < calendar_->GetEventList().GetCount(); ++i) {
      ids.push_back(calendar_->GetEventList().GetEntry(i)->GetObjectId());
    }
    return ids;
  }
  void Reopen() {
    ASSERT_TRUE(db_.Commit(true));
    db_.Close();
    ASSERT_TRUE(db_.Open(path_, kReadWrite));
    // The old pointer belongs to the database that was closed, so the calendar is fetched again by
    // its root name.
    calendar_ = dynamic_cast<CCalendarMap*>(db_.GetRootObject("Calendar"));
    ASSERT_NE(calendar_, nullptr);
  }

  // Read in SetUp, so a derived fixture can name another class in its constructor.
  const char* calendar_class_ = "CalendarMap";
  // The order of these members matters: path_ is built from dir_, and db_ is destroyed before the
  // directory that holds its file.
  ScratchDir dir_;
  std::string path_ = dir_.Path("calendar.odb");
  CObjectDatabase db_;
  CCalendarMap* calendar_ = nullptr;
};

#endif  // MODULES_SCHEDULE_MAPS_CALENDAR_TEST_SUPPORT_H_
