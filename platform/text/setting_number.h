// The one reading of a number an administrator typed into a settings file
// (zws.ini, qrv4.ini): the whole value or nothing. "63640x", "635 40",
// "2k", "10MB" and "abc" are refused rather than read as their leading
// digits (or as 0), so a typo never turns into another value without a
// word; and the refusal's text names the file, the line, the key and the
// value, so that the operator can find and mend it.
#ifndef PLATFORM_TEXT_SETTING_NUMBER_H_
#define PLATFORM_TEXT_SETTING_NUMBER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The decimal number that is the whole of `text` (an optional "-" when
// `least` is below 0, then digits only) and lies from `least` to `most`.
// False with `why` ("is not a whole number from 1 to 65535") otherwise.
bool ReadSettingNumber(std::string_view text, int64_t least, int64_t most, int64_t* number,
                       std::string* why);

// "FILE line N: KEY=VALUE WHY", the line counted from 1.
std::string SettingProblemText(std::string_view file, size_t line, std::string_view key,
                               std::string_view value, std::string_view why);

}  // namespace platform

#endif  // PLATFORM_TEXT_SETTING_NUMBER_H_
