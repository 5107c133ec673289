// Names that the system treats without regard to case (stored files,
// templates, module switches) on a file system that does not.
//
// A name is resolved one directory at a time: an entry with exactly the
// name wins; otherwise the first entry, in byte order, that equals it
// under ASCII case folding; otherwise the name stays as given (a file or
// directory made under it later keeps the spelling of its first maker).
// Byte order makes the choice independent of the order in which the file
// system happens to list a directory. A name without ASCII letters is its
// only spelling and is answered without looking at the directory.
#ifndef PLATFORM_TEXT_NAME_CASE_H_
#define PLATFORM_TEXT_NAME_CASE_H_

#include <string>

namespace platform {

// The name under which `name` exists in `directory` (see above). A symbolic
// link counts as the entry it is; nothing is followed but `directory`.
std::string ResolveNameCase(const std::string& directory, const std::string& name);

}  // namespace platform

#endif  // PLATFORM_TEXT_NAME_CASE_H_
