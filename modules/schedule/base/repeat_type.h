// The repeat patterns of a series: an index 0-9 that entries store, a name
// that key lists and templates carry and a one-letter code that the device
// sync service carries. Names and codes are matched without regard to ASCII
// case.
#ifndef MODULES_SCHEDULE_BASE_REPEAT_TYPE_H_
#define MODULES_SCHEDULE_BASE_REPEAT_TYPE_H_

#include <cstdint>

enum RepeatType : int32_t {
  kRepeatDay = 0,       // every date
  kRepeatWeek = 1,      // weekday Day
  kRepeatTwoWeek = 2,   // weekday Day, every other week
  kRepeat1stWeek = 3,   // weekday Day within days 1-7 of the month
  kRepeat2ndWeek = 4,   // ... 8-14
  kRepeat3rdWeek = 5,   // ... 15-21
  kRepeat4thWeek = 6,   // ... 22-28
  kRepeatLastWeek = 7,  // weekday Day within the month's last seven days
  kRepeatMonth = 8,     // day Day of the month (0: its last day)
  kRepeatWeekday = 9,   // Monday to Friday
};

constexpr int32_t kRepeatTypeCount = 10;

// The names and codes in index order.
extern const char* const kRepeatTypeNames[kRepeatTypeCount];
extern const char* const kRepeatTypeCodes[kRepeatTypeCount];

// The index of the first name (code) equal to the text; -1 when none or
// for a null text.
int32_t RepeatTypeFromName(const char* text);
int32_t RepeatTypeFromCode(const char* text);

// Whether Day names a weekday (0 Sunday .. 6) for the pattern.
inline bool RepeatTypeTakesWeekday(int32_t pattern) {
  return pattern >= kRepeatWeek && pattern <= kRepeatLastWeek;
}

#endif  // MODULES_SCHEDULE_BASE_REPEAT_TYPE_H_
