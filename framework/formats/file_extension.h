// What a file name's extension says: the extension itself, and whether the
// name is one of the picture files a page may show inline (menu pictures,
// logos, address card photos).
#ifndef FRAMEWORK_FORMATS_FILE_EXTENSION_H_
#define FRAMEWORK_FORMATS_FILE_EXTENSION_H_

#include <cstdint>

class CUString;

// 1 and the text after the last "." when there is one with something after
// it; 0 with `extension` unchanged otherwise.
int GetExtension(const char* file_name, CUString& extension);
// 1 when the extension is gif, png, jpg, jpeg, jpe or pjpeg in any case.
int32_t IsImageFileName(const char* file_name);
// As IsImageFileName, but throws 14002 instead of answering 0.
int32_t RequireImageFileName(const char* file_name);

#endif  // FRAMEWORK_FORMATS_FILE_EXTENSION_H_
