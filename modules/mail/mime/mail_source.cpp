#include "modules/mail/mime/mail_source.h"

#include "platform/files/file.h"

CMailSource CMailSource::Borrow(std::string_view bytes) {
  CMailSource source;
  source.bytes_ = bytes;
  return source;
}

CMailSource& CMailSource::operator=(CMailSource&& other) noexcept {
  if (this == &other) return *this;
  // A view of the other's own text must follow the text: a short text
  // lives inside the string object and moves with its bytes copied.
  bool owns = other.bytes_.data() == other.owned_.data();
  owned_ = std::move(other.owned_);
  bytes_ = owns ? std::string_view(owned_) : other.bytes_;
  other.owned_.clear();
  other.bytes_ = {};
  return *this;
}

bool CMailSource::ReadFile(const std::string& path, platform::FileError* error) {
  owned_.clear();
  bytes_ = {};
  platform::File file;
  if (!file.Open(path, platform::FileOpenMode{}, error)) return false;
  try {
    std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
    file.ReadExact(bytes.data(), bytes.size());
    file.Close();
    owned_ = std::move(bytes);
  } catch (const platform::FileError& failure) {
    if (error != nullptr) *error = failure;
    return false;
  }
  bytes_ = owned_;
  return true;
}
