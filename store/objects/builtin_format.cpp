// The settings of the built-in locale, compiled in: what every locale
// answers when no catalog of its chain is open.
#include <strings.h>

#include <cstring>

#include "store/objects/locale.h"

namespace {

// A key whose format depends on the time notation: the form without a
// notation, the 12-hour form and the 24-hour form. `suffixed` says whether
// the key followed by "12" or "24" names those forms directly.
struct NotationFormat {
  // Compared without regard to case, here and in the other tables.
  const char* key;
  const char* plain;
  const char* hour12;
  const char* hour24;
  bool suffixed;
};

// The values are strftime patterns. In each row the plain form equals the 12-hour one, so with no
// notation set the built-in locale shows 12-hour times.
constexpr NotationFormat kNotationFormats[] = {
    {"DateTimeShortFormat", "%m/%e %I:%M %p", "%m/%e %I:%M %p", "%m/%e %H:%M", true},
    {"DateTimeMiddleFormat", "%m/%e/%y %I:%M %p", "%m/%e/%y %I:%M %p", "%m/%e/%y %H:%M", true},
    {"DateTimeLongFormat", "%a, %b %d, %Y %I:%M %p", "%a, %b %d, %Y %I:%M %p",
     "%a, %b %d, %Y %H:%M", true},
    {"DateTimeFullFormat", "%A, %B %d, %Y %I:%M %p", "%A, %B %d, %Y %I:%M %p",
     "%A, %B %d, %Y %H:%M", true},
    {"TimeHourAndAmpmFormat", "%I %p", "%I %p", "%H", true},
    {"TimeShortFormat", "%I:%M %p", "%I:%M %p", "%H:%M", true},
    {"TimeMiddleFormat", "%I:%M %p", "%I:%M %p", "%H:%M", true},
    {"TimeLongFormat", "%I:%M:%S %p", "%I:%M:%S %p", "%H:%M:%S", true},
    // Only catalogs know "Hour12" and the like.
    {"Hour", "%I", "%I", "%H", false},
    {"HourZeroPadded", "%I", "%I", "%H", false},
};

struct PlainFormat {
  const char* key;
  const char* value;
};

// Searched last and only for a negative index, after the notation keys and their suffixed names.
constexpr PlainFormat kPlainFormats[] = {
    {"DateShortFormat", "%m/%e"},
    {"DateMiddleFormat", "%m/%e/%y"},
    {"DateLongFormat", "%a, %b %d, %Y"},
    {"DateFullFormat", "%A, %B %d, %Y"},
    {"DateYearMonthShortFormat", "%m/%y"},
    {"DateYearMonthMiddleFormat", "%m/%Y"},
    {"DateYearMonthLongFormat", "%b, %Y"},
    {"DateYearMonthFullFormat", "%B, %Y"},
    {"AM", "AM"},
    {"PM", "PM"},
    {"radix", "."},
    {"thousep", ","},
    {"group", "3"},
    {"cryncy", ""},
    {"otherLangMsg", ""},
    {"TimeNotation", "am/pm"},
};

// Position is the index callers pass, starting with Sunday at 0 as in tm_wday; the months below
// start with January at 0 as in tm_mon.
constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
constexpr const char* kAbDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
constexpr const char* kAbMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct IndexedFormat {
  const char* key;
  const char* const* values;
  // Must match the length of the array behind values, since it is the only bound checked before
  // indexing.
  int32_t count;
};

constexpr IndexedFormat kIndexedFormats[] = {
    {"Day", kDays, 7},
    {"AbDay", kAbDays, 7},
    {"Month", kMonths, 12},
    {"AbMonth", kAbMonths, 12},
};

bool Equals(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The 12- or 24-hour form named by a suffixed key ("TimeShortFormat24").
const char* SuffixedFormat(const char* key) {
  const size_t length = std::strlen(key);
  // A shorter key has no room for a suffix, and the pointer below would start before the text.
  if (length < 2) return nullptr;
  const char* suffix = key + length - 2;
  const bool is12 = std::strcmp(suffix, "12") == 0;
  if (!is12 && std::strcmp(suffix, "24") != 0) return nullptr;
  for (const NotationFormat& f : kNotationFormats) {
    // The lengths must agree because strncasecmp looks only at the first length - 2 characters:
    // "TimeShort24" would otherwise match "TimeShortFormat". "TimeShortFormat24" has 17
    // characters, leaves 15 and matches that row, giving "%H:%M".
    if (f.suffixed && std::strlen(f.key) == length - 2 &&
        strncasecmp(f.key, key, length - 2) == 0) {
      return is12 ? f.hour12 : f.hour24;
    }
  }
  return nullptr;
}

}  // namespace

// Only the bare keys count. "TimeShortFormat24" answers false, as its form is fixed by the suffix
// and does not follow the notation.
bool IsTimeNotationKey(const char* key) {
  if (key == nullptr) return false;
  for (const NotationFormat& f : kNotationFormats) {
    if (Equals(f.key, key)) return true;
  }
  return false;
}

// Answers an empty text, never nullptr, for a null key, an unknown key or an index that does not
// fit.
const char* GetBuiltinFormat(const char* key, int32_t index) {
  if (key == nullptr) return "";
  for (const IndexedFormat& f : kIndexedFormats) {
    // A name key is settled here even when the index is bad: "Day" with 0 gives "Sunday", while 7
    // or -1 gives an empty text without trying the other tables.
    if (Equals(f.key, key)) return index >= 0 && index < f.count ? f.values[index] : "";
  }
  // The remaining keys have a single value each, so they are found only with a negative index.
  if (index >= 0) return "";
  for (const NotationFormat& f : kNotationFormats) {
    if (!Equals(f.key, key)) continue;
    // The notation is asked for at each call, so the same key can give another form once the
    // notation changes.
    if (IsTimeNotation12()) return f.hour12;
    if (IsTimeNotation24()) return f.hour24;
    return f.plain;
  }
  // "Hour12" finds nothing here, because its row is not suffixed, and ends as an empty text.
  if (const char* suffixed = SuffixedFormat(key)) return suffixed;
  for (const PlainFormat& f : kPlainFormats) {
    if (Equals(f.key, key)) return f.value;
  }
  return "";
}
