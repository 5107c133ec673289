// The rule by which a "$" reference in template text finds the end of its
// name. It is shared by text lines and by the arguments of calls, so that a
// name reads the same wherever it is written.
//
// The name starts after the "$" with an ASCII letter or "_". When the byte
// before the "$" is not a ".", the name takes letters, digits, "_", "." and
// "$"; a "$" right after a "." belongs to the name (a member chosen by a
// variable, as in $user.$field), any other "$" ends the name and is consumed
// as its terminator, so "$price$USD" is the name price followed by USD. When
// the byte before the "$" is a ".", the name takes only letters, digits and
// "_", so in "file.$ext.txt" only ext is a name.
#ifndef FRAMEWORK_TEMPLATES_REFERENCE_NAME_H_
#define FRAMEWORK_TEMPLATES_REFERENCE_NAME_H_

#include <cstddef>

// Whether `c` may follow a "$" to start a reference.
bool IsReferenceStart(char c);

// Scans the name that begins at text[begin] (the byte after the "$") within
// `length` bytes. Returns the position after the name; `*next` becomes the
// position where the caller goes on, which is past a consumed terminator.
size_t ScanReferenceName(const char* text, size_t length, size_t begin, bool after_dot,
                         size_t* next);

#endif  // FRAMEWORK_TEMPLATES_REFERENCE_NAME_H_
