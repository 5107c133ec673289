// The stored form of a value and its text form. Input: one byte choosing
// the default locale (its encoding decodes stored narrow texts) and whether
// reads are bounded by the bytes present, then the stored form, which is
// also parsed as a text form.
//
// A value read back from what it wrote must be the same value and write
// the same bytes again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/file_error.h"
#include "platform/memory_stream.h"
#include "store/locale.h"
#include "store/object_stream.h"
#include "store/time_zone.h"
#include "store/value.h"

namespace {

void Touch(const CValue& value) {
  (void)value.AsInt();
  (void)value.AsDouble();
  (void)value.AsText();
  (void)value.AsCString();
  (void)value.AsDate();
  (void)value.AsTime();
  (void)value.AsDateTime();
  (void)value.AsTimeStamp();
  (void)value.AsUString();
  (void)value.IsEmpty();
  (void)value.GetTrimmedText();
  (void)value.GetStoredSize();
  CValue copy(value);
  copy.ConvertToDouble();
  copy.Trim();
}

std::string Stored(const CValue& value) {
  platform::MemoryStream memory;
  CObjectStream stream(memory);
  value.Write(stream);
  return memory.bytes();
}

bool IsNan(const CValue& value) {
  return value.GetType() == CValue::kDouble && std::isnan(value.AsDouble());
}

void Setup() {
  InitLocaleList(nullptr);
  SetServerTimeZone("UTC0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size < 1) return 0;
  static const char* const kLocales[] = {"en_US.UTF-8", "ja_JP.sjis", "ja_JP.euc-jp", "zh_TW.big5"};
  SetDefaultLocale(kLocales[data[0] & 3]);
  SetCurrentLocaleObject(nullptr);
  const bool bounded = (data[0] & 4) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  CValue value;
  platform::MemoryStream memory(bytes);
  CObjectStream stream(memory, bounded ? static_cast<int64_t>(bytes.size())
                                       : CObjectStream::kNoLimit);
  bool read = true;
  try {
    value.Read(stream);
  } catch (const platform::FileError&) {
    read = false;
  }
  Touch(value);
  if (read) {
    const std::string first = Stored(value);
    if (static_cast<int32_t>(first.size()) != value.GetStoredSize()) std::abort();
    CValue again;
    platform::MemoryStream back(first);
    CObjectStream again_stream(back, static_cast<int64_t>(first.size()));
    again.Read(again_stream);
    if (Stored(again) != first) std::abort();
    if (!IsNan(value) && value.Compare(again) != 0) std::abort();
  }

  CValue parsed;
  parsed.Parse(bytes.c_str(), static_cast<int>(bytes.size()));
  Touch(parsed);
  return 0;
}
