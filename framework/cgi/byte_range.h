// The one byte range of a "Range" request header that a stored file's
// download answers (RFC 9110, section 14): "bytes=FIRST-LAST",
// "bytes=FIRST-" or "bytes=-SUFFIX". Several ranges, another unit or a
// header that does not read as one of those forms are answered with the
// whole file, as a server that ignores the header would; a range that
// begins at or past the file's end cannot be satisfied (416).
#ifndef FRAMEWORK_CGI_BYTE_RANGE_H_
#define FRAMEWORK_CGI_BYTE_RANGE_H_

#include <cstdint>
#include <string>
#include <string_view>

struct CByteRange {
  enum class Kind { kWhole, kPartial, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  uint64_t first = 0;  // of kPartial, inclusive
  uint64_t last = 0;   // of kPartial, inclusive
};

// The range `header` asks of a file of `size` bytes.
CByteRange ParseByteRange(std::string_view header, uint64_t size);
// "bytes FIRST-LAST/SIZE", or "bytes */SIZE" for kUnsatisfiable.
std::string ContentRangeValue(const CByteRange& range, uint64_t size);

#endif  // FRAMEWORK_CGI_BYTE_RANGE_H_
