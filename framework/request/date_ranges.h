// The date ranges that calendar pages walk with "for each": "Week" (seven
// days), "Month" (the first day of each calendar row of a month) and
// "Year" (the first of each month, or every day, of a run of months or up
// to an end date). The request context owns one of each; templates set
// their properties and loop over them.
//
// Each is a script object offering a value collection (kind 3) that is its
// own enumerator: GetEnumerator fixes the start and restarts the walk,
// HasNext and Next walk it. The start is the object's "Date" property when
// it holds a valid date, else the request parameter "Date" when it is a
// date (a date-time too, except for "Year"), else the request date.
// Properties keep their values between loops.
//
// Values are built in the object's own value member ("Week", "Month") or
// in CValue::Result ("Year"); the loop copies each one.
#ifndef FRAMEWORK_REQUEST_DATE_RANGES_H_
#define FRAMEWORK_REQUEST_DATE_RANGES_H_

#include <cstdint>

#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/time/date.h"
#include "store/values/value_collection.h"

class CTemplateRoot;

// What the three ranges share: the start rule and the script-object faces.
class CDateRange : public CScriptObject, public CValueCollection, public CValueEnumerator {
 public:
  // `root` gives the request date; null means today's date.
  explicit CDateRange(CTemplateRoot* root) : root_(root) {}

  // Kind 3: the collection; nothing else.
  void* GetInterface(int32_t kind) override;
  // "Date": the date set by the template (null when none was).
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  CValueEnumerator* GetEnumerator() override;

 protected:
  // Restarts the walk at `start`.
  virtual void Start(const CDate& start) = 0;
  // Whether a date-time "Date" parameter gives the start.
  virtual bool StartsAtDateTime() const { return true; }
  CDate FindStart() const;
  CDate RequestDate() const;

  CTemplateRoot* root_;
  CDate date_;
  CValue value_;
  int32_t count_ = 0;
};

class CWeekIterator : public CDateRange {
 public:
  using CDateRange::CDateRange;

  // 7; GetAt(0..6) gives the locale's weekday names, Sunday first.
  int32_t GetCount() const override { return 7; }
  const CValue& GetAt(int32_t index) const override;
  bool HasNext() override { return count_ < 7; }
  // A date-time: the day with the request's time of day in the session zone.
  const CValue& Next() override;

 private:
  void Start(const CDate& start) override;

  CDate current_;
};

class CMonthIterator : public CDateRange {
 public:
  using CDateRange::CDateRange;

  // Also "Day": the weekday a row starts on (0 Sunday .. 6).
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  int32_t GetCount() const override { return 0; }
  // At least four rows, then while a row still starts in the month.
  bool HasNext() override;
  // The first day of the next row, as a date.
  const CValue& Next() override;

  int32_t GetWeekStart() const { return week_start_; }

 private:
  void Start(const CDate& start) override;

  int32_t week_start_ = 0;
  CDate current_;
};

class CYearIterator : public CDateRange {
 public:
  static constexpr int32_t kMaxMonths = 100;

  using CDateRange::CDateRange;

  // Also "SetDate" (as "Date"), "EndDate" (walk up to that date), "Months"
  // (a run of that many months, at most 100; leaves end-date mode), "Step"
  // ("Day" walks every day) and "Top" (a non-zero integer starts in January).
  void SetProperty(const char* name, const CValue& value) override;
  int32_t GetCount() const override { return 0; }
  bool HasNext() override;
  // The current date as a date in CValue::Result; then steps.
  const CValue& Next() override;

 private:
  void Start(const CDate& start) override;
  bool StartsAtDateTime() const override { return false; }

  CDate end_date_;
  int32_t months_ = 12;  // -1 in end-date mode
  int32_t step_day_ = 0;
  int32_t top_ = 0;
  CDate current_;
};

#endif  // FRAMEWORK_REQUEST_DATE_RANGES_H_
