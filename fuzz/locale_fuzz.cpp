// Message and setting lookups in the built catalogs and the date formatting
// of a locale, with arbitrary keys, sections, indexes, format strings,
// buffer sizes and broken-down times. Input: a locale byte, a time notation
// byte, a buffer size byte, seven int32 time fields (second, minute, hour,
// day, month, year, weekday), an int32 index, then the format string, the
// key and the section, separated by NUL.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "store/objects/locale.h"
#include "store/time/time_zone.h"

namespace {

constexpr size_t kFixedBytes = 3 + 8 * 4;

int32_t Int32At(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (InitLocaleList(CATALOG_ROOT), SetServerTimeZone("UTC0"), true);
  (void)ready;
  if (size < kFixedBytes) return 0;
  static const char* const kLocales[] = {"en_US.UTF-8", "ja_JP.sjis", "ja_JP.UTF-8", "ja.sjis",
                                         "ko_KR.eucKR", "zh_TW.big5", "de_DE.iso-8859-1",
                                         "ja_JP.euc-jp"};
  static const char* const kNotations[] = {nullptr, "am/pm", "24", nullptr};
  CLocale* locale = GetLocale(kLocales[data[0] & 7]);
  if (locale == nullptr) return 0;
  const char* notation = kNotations[data[1] & 3];
  if (notation != nullptr) SetTimeNotation(notation);
  else ClearTimeNotation();
  const int32_t buffer_size = data[2] + 1;

  CBrokenDownTime time;
  int32_t* fields[] = {&time.second, &time.minute, &time.hour, &time.day,
                       &time.month,  &time.year,   &time.weekday};
  for (size_t i = 0; i < 7; ++i) *fields[i] = Int32At(data + 3 + 4 * i);
  const int32_t index = Int32At(data + 3 + 28);

  std::vector<std::string_view> texts = fuzz::Split(data + kFixedBytes, size - kFixedBytes, '\0', 3);
  const std::string format(texts[0]);
  const std::string key(texts[1]);
  const std::string section(texts[2]);

  // Exactly the size given, so a write past it is caught.
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(buffer_size)]);
  try {
    locale->FormatDateTime(buffer.get(), buffer_size, format.c_str(), time);
  } catch (int) {
  }
  (void)locale->GetMessage(key.c_str(), section.c_str());
  (void)locale->GetMessage(key.c_str(), nullptr);
  (void)locale->GetFormat(key.c_str(), index);
  (void)locale->GetFormat(key.c_str());
  (void)GetBuiltinFormat(key.c_str(), index);
  (void)IsTimeNotationKey(key.c_str());
  ClearTimeNotation();
  return 0;
}
