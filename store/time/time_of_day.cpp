/*
 * Stores and checks the time fields and steps the hour around midnight, reporting a day change
 * through a flag.
 */
#include "store/time/time_of_day.h"

bool CTimeOfDay::Set(int h, int m, int s, int hs) {
  hour = static_cast<int8_t>(h);
  minute = static_cast<int8_t>(m);
  second = static_cast<int8_t>(s);
  hundredths = static_cast<int8_t>(hs);
  return IsValid();
}

void CTimeOfDay::NextHour(bool* carry) {
  *carry = false;
  if (!IsValid()) return;
  // 24:00:00.00 is valid too and goes to hour 0 with carry, just as 23 does.
  if (hour + 1 > 23) {
    hour = 0;
    *carry = true;
  } else {
    hour = static_cast<int8_t>(hour + 1);
  }
}

void CTimeOfDay::PrevHour(bool* borrow) {
  *borrow = false;
  if (!IsValid()) return;
  if (hour - 1 < 0) {
    hour = 23;
    *borrow = true;
  } else {
    hour = static_cast<int8_t>(hour - 1);
  }
}
