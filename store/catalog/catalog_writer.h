// WriteCatalog: turns a catalog source into the locale's "lc.odb".
//
// The database holds, under its root, "LocaleInfo" (a generic object whose
// properties are the settings, when the source has a settings block) and
// "MessageCatalog" (when it has message sections): a "UUniqueStringMap"
// from section names to maps of the same class from message keys to
// generic objects whose "Message" holds the text. Every text is stored as
// Unicode, so one file serves every charset of its language.
//
// The file is built under a temporary name beside the target and renamed
// over it only when complete: a failed build leaves no partial catalog, and
// a process that has the old one open keeps reading it whole.
#ifndef STORE_CATALOG_CATALOG_WRITER_H_
#define STORE_CATALOG_CATALOG_WRITER_H_

#include <string>

class CCatalogSource;

// False with a message when the file cannot be written or two keys collide
// under the maps' collation.
bool WriteCatalog(const CCatalogSource& source, const std::string& path, std::string* error);

#endif  // STORE_CATALOG_CATALOG_WRITER_H_
