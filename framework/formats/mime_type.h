// CMimeType: a content type guessed from a file name's extension, for
// downloads, stored files and mail attachments.
//
// The table is the system's own, looked up without regard to case in its
// order; an unknown or missing extension gives "application/octet-stream"
// with an empty extension, and an empty name leaves the type unset.
#ifndef FRAMEWORK_FORMATS_MIME_TYPE_H_
#define FRAMEWORK_FORMATS_MIME_TYPE_H_

#include <cstdint>
#include <string>

struct CMimeType {
  int32_t set = 0;
  std::string main_type;
  std::string subtype;
  // The table's spelling of the extension that matched.
  std::string extension;

  void Reset();
  void FromFileName(const char* file_name);
};

#endif  // FRAMEWORK_FORMATS_MIME_TYPE_H_
