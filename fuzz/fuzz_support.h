// Helpers shared by the fuzz targets: cutting one input into the fields a
// surface reads, handing bytes to code that reads standard input, and a
// scratch directory that lives as long as the fuzzing process.
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace fuzz {

// The input cut at `separator` into at most `count` fields; the last field
// takes the rest, separators included. Missing fields are empty.
inline std::vector<std::string_view> Split(const uint8_t* data, size_t size, char separator,
                                           size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    size_t at = rest.find(separator);
    if (at == std::string_view::npos) break;
    fields.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  fields.push_back(rest);
  fields.resize(count);
  return fields;
}

// The text up to its first NUL, as an environment variable or a C string
// holds it.
inline std::string CText(std::string_view field) {
  return std::string(field.substr(0, field.find('\0')));
}

// Standard input delivers exactly these bytes until the next call.
inline void SetStandardInput(std::string_view bytes) {
  static int memory = ::memfd_create("fuzz-stdin", 0);
  if (memory < 0 || ::ftruncate(memory, 0) != 0 || ::lseek(memory, 0, SEEK_SET) != 0 ||
      !platform::WriteAll(memory, bytes.data(), bytes.size()) ||
      ::lseek(memory, 0, SEEK_SET) != 0 || ::dup2(memory, STDIN_FILENO) != STDIN_FILENO) {
    std::abort();
  }
}

}  // namespace fuzz

#endif  // FUZZ_FUZZ_SUPPORT_H_
