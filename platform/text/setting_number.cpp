/*
 * Parses a bounded decimal setting strictly and words the complaint when it is refused.
 * ReadSettingNumber checks the form first, then the size, then both limits; it writes the number
 * only on success and the reason only on failure. SettingProblemText puts such a reason after the
 * place and the setting it concerns.
 */
#include "platform/text/setting_number.h"

namespace platform {

namespace {

std::string RangeText(int64_t least, int64_t most) {
  return std::to_string(least) + " to " + std::to_string(most);
}

}  // namespace

bool ReadSettingNumber(std::string_view text, int64_t least, int64_t most, int64_t* number,
                       std::string* why) {
  const std::string range = RangeText(least, most);
  std::string_view digits = text;
  // With a least of 0 or more the minus stays in the digits, so "-5" is refused as not a whole
  // number, not as below the least.
  const bool negative = !digits.empty() && digits.front() == '-' && least < 0;
  if (negative) digits.remove_prefix(1);
  const bool all_digits =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  // Past 18 digits the value cannot lie in any range that fits int64_t,
  // and adding them up would overflow.
  if (!all_digits || digits.size() > 18) {
    *why = all_digits ? "is out of range (" + range + ")" : "is not a whole number (" + range + ")";
    return false;
  }
  int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  if (negative) value = -value;
  if (value < least) {
    *why = "is below the least allowed, " + std::to_string(least) + " (" + range + ")";
    return false;
  }
  if (value > most) {
    *why = "is above the most allowed, " + std::to_string(most) + " (" + range + ")";
    return false;
  }
  *number = value;
  return true;
}

std::string SettingProblemText(std::string_view file, size_t line, std::string_view key,
                               std::string_view value, std::string_view why) {
  std::string text(file);
  text += " line " + std::to_string(line) + ": ";
  text += key;
  text += '=';
  text += value;
  text += ' ';
  text += why;
  return text;
}

}  // namespace platform
