// The stored form of a value and its text form. Input: one byte choosing
// the default locale (its encoding decodes stored narrow texts), whether
// reads are bounded by the bytes present and whether the stored form is the
// fixed or the compact one, then the stored form, which is also parsed as a
// text form.
//
// A value read back from what it wrote, in either form, must be the same
// value and write the same bytes again; its compact form is never longer
// than its fixed one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/files/file_error.h"
#include "platform/files/memory_stream.h"
#include "store/objects/locale.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"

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

bool IsNan(const CValue& value) {
  return value.GetType() == CValue::kDouble && std::isnan(value.AsDouble());
}

std::string Stored(const CValue& value, bool compact) {
  platform::MemoryStream memory;
  CObjectStream stream(memory);
  stream.set_compact(compact);
  value.Write(stream);
  return memory.bytes();
}

// Writes the value in one form, reads it back and checks both.
void CheckForm(const CValue& value, bool compact) {
  const std::string first = Stored(value, compact);
  const int32_t bound = value.GetStoredSize();
  if (compact ? static_cast<int32_t>(first.size()) > bound
              : static_cast<int32_t>(first.size()) != bound) {
    std::abort();
  }
  CValue again;
  platform::MemoryStream back(first);
  CObjectStream again_stream(back, static_cast<int64_t>(first.size()));
  again_stream.set_compact(compact);
  again.Read(again_stream);
  if (Stored(again, compact) != first) std::abort();
  if (!IsNan(value) && value.Compare(again) != 0) std::abort();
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
  const bool compact = (data[0] & 8) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  CValue value;
  platform::MemoryStream memory(bytes);
  CObjectStream stream(memory, bounded ? static_cast<int64_t>(bytes.size())
                                       : CObjectStream::kNoLimit);
  stream.set_compact(compact);
  bool read = true;
  try {
    value.Read(stream);
  } catch (const platform::FileError&) {
    read = false;
  }
  Touch(value);
  if (read) {
    CheckForm(value, false);
    CheckForm(value, true);
  }

  CValue parsed;
  parsed.Parse(bytes.c_str(), static_cast<int>(bytes.size()));
  Touch(parsed);
  return 0;
}
