// The one byte range of a "Range" request header that a file's answer
// gives, the program's stored-file downloads and zws's own files alike (RFC 9110, section 14): "bytes=FIRST-LAST",
// "bytes=FIRST-" or "bytes=-SUFFIX". Several ranges, another unit or a
// header that does not read as one of those forms are answered with the
// whole file, as a server that ignores the header would; a range that
// begins at or past the file's end cannot be satisfied (416).
#ifndef PLATFORM_FILES_BYTE_RANGE_H_
#define PLATFORM_FILES_BYTE_RANGE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct ByteRange {
  enum class Kind { kWhole, kPartial, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  uint64_t first = 0;  // of kPartial, inclusive
  uint64_t last = 0;   // of kPartial, inclusive
};

// The range `header` asks of a file of `size` bytes.
ByteRange ParseByteRange(std::string_view header, uint64_t size);
// "bytes FIRST-LAST/SIZE", or "bytes */SIZE" for kUnsatisfiable.
std::string ContentRangeValue(const ByteRange& range, uint64_t size);
// The range a request asks of a file of `size` bytes whose validators are
// `tag` (empty: none) and `modified` (its Last-Modified text): `range` the
// "Range" header and `condition` the "If-Range" header, each null when
// absent. A condition that is neither validator means the client's part
// came from another version of the file, so the whole file goes.
ByteRange RequestedRange(const char* range, const char* condition, uint64_t size,
                         std::string_view tag, std::string_view modified);

}  // namespace platform

#endif  // PLATFORM_FILES_BYTE_RANGE_H_
