// CMailSource: the bytes of a message that MIME parts are read from, held
// whole in memory: a file read at once, a text of its own, or a caller's
// bytes borrowed in place.
//
// Parts keep positions into the source instead of copies of their bodies,
// so a part's raw body is a view of these bytes. The source must outlive
// every part that read it and must not change meanwhile.
#ifndef MODULES_MAIL_MIME_MAIL_SOURCE_H_
#define MODULES_MAIL_MIME_MAIL_SOURCE_H_

#include <string>
#include <string_view>

#include "platform/files/file_error.h"

class CMailSource {
 public:
  // An empty source.
  CMailSource() = default;
  // A source that owns its bytes.
  explicit CMailSource(std::string bytes) : owned_(std::move(bytes)), bytes_(owned_) {}
  // A source over the caller's bytes, which must stay as they are while
  // the source is used.
  static CMailSource Borrow(std::string_view bytes);

  CMailSource(const CMailSource&) = delete;
  CMailSource& operator=(const CMailSource&) = delete;
  CMailSource(CMailSource&& other) noexcept { *this = std::move(other); }
  CMailSource& operator=(CMailSource&& other) noexcept;

  // Reads the whole file at `path` (others may read it meanwhile, not
  // write it). False with the cause in `error` when it cannot be opened or
  // read; the source is then empty.
  bool ReadFile(const std::string& path, platform::FileError* error = nullptr);

  std::string_view bytes() const { return bytes_; }
  int64_t size() const { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::string owned_;
  std::string_view bytes_;
};

#endif  // MODULES_MAIL_MIME_MAIL_SOURCE_H_
