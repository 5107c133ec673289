/*
 * Takes the text after a file name's last dot as its extension and compares it with a fixed list
 * of image extensions, answering 1 or 0, or throwing where an image is required.
 */
#include "framework/formats/file_extension.h"

#include <cstring>

#include "store/base/store_errors.h"
#include "store/objects/u_string.h"

int GetExtension(const char* file_name, CUString& extension) {
  if (file_name == nullptr) return 0;
  const char* dot = std::strrchr(file_name, '.');
  if (dot == nullptr || dot[1] == '\0') return 0;
  extension.AssignLocal(dot + 1);
  return 1;
}

int32_t IsImageFileName(const char* file_name) {
  static constexpr const char16_t* kExtensions[] = {u"gif", u"png", u"jpg",
                                                    u"jpeg", u"jpe", u"pjpeg"};
  CUString extension;
  if (!file_name || !GetExtension(file_name, extension)) return 0;
  for (const char16_t* known : kExtensions) {
    // The whole extension has to match, so "jpgx" is not taken for "jpg".
    if (extension.CompareNoCase(known) == 0) return 1;
  }
  return 0;
}

int32_t RequireImageFileName(const char* file_name) {
  if (IsImageFileName(file_name) != 1) throw kErrorNotImageFileName;
  return 1;
}
