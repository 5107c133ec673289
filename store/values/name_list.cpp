/*
 * Finds an entry by a linear scan; a null name matches nothing.
 */
#include "store/values/name_list.h"

#include <strings.h>

CNameListEntry* CNameList::Find(const char* name) {
  if (!name) return nullptr;
  for (auto& entry : entries()) {
    if (strcasecmp(entry->name.c_str(), name) == 0) return entry.get();
  }
  return nullptr;
}
