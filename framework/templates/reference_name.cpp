/*
 * Finds where a "$" name ends in one forward pass over the bytes, without copying: the return
 * value bounds the name, and *next says where the caller resumes.
 */
#include "framework/templates/reference_name.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsWordByte(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

bool IsReferenceStart(char c) { return IsAsciiLetter(c) || c == '_'; }

size_t ScanReferenceName(const char* text, size_t length, size_t begin, bool after_dot,
                         size_t* next) {
  size_t i = begin;
  while (i < length) {
    char c = text[i];
    if (IsWordByte(c)) {
      ++i;
    } else if (after_dot) {
      break;
    } else if (c == '.') {
      ++i;
    } else if (c == '$' && i > begin && text[i - 1] == '.') {
      // Reached only right after a ".", so the "$" joins the name.
      ++i;
    } else if (c == '$') {
      *next = i + 1;
      return i;
    } else {
      break;
    }
  }
  *next = i;
  return i;
}
