#include "store/time/time_of_day.h"

bool CTimeOfDay::Set(int h, int m, int s, int hs) {
  hour = static_cast<int8_t>(h);
  minute = static_cast<int8_t>(m);
  second = static_cast<int8_t>(s);
  hundredths = static_cast<int8_t>(hs);
  return IsValid();
}

bool CTimeOfDay::IsValidHour() const {
  if (hour >= 0 && hour <= 23) return true;
  return hour == 24 && minute == 0 && second == 0 && hundredths == 0;
}

bool CTimeOfDay::IsValid() const {
  return IsValidHour() && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
         hundredths >= 0 && hundredths <= 99;
}

int CTimeOfDay::Compare(const CTimeOfDay& other) const {
  if (hour != other.hour) return hour < other.hour ? -1 : 1;
  if (minute != other.minute) return minute < other.minute ? -1 : 1;
  if (second != other.second) return second < other.second ? -1 : 1;
  if (hundredths != other.hundredths) return hundredths < other.hundredths ? -1 : 1;
  return 0;
}

void CTimeOfDay::NextHour(bool* carry) {
  *carry = false;
  if (!IsValid()) return;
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
