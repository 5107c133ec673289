// CNameList: the template engine's list of object variables, in the order
// they were made. Each entry is a name and an object that the list does not
// own; names are found without regard to ASCII case, the first entry of a
// name wins.
//
// The list has the stored-list form without ever being stored: its stored
// form is the entry count alone, and reading it appends that many empty
// entries.
#ifndef STORE_VALUES_NAME_LIST_H_
#define STORE_VALUES_NAME_LIST_H_

#include <cstdint>
#include <string>

#include "store/objects/stored_list.h"

class CScriptObject;

class CNameListEntry {
 public:
  void Read(CObjectStream&) {}
  void Write(CObjectStream&) {}
  int32_t GetStoredSize() { return 0; }

  std::string name;
  CScriptObject* object = nullptr;  // not owned
};

// Entries have no stored bytes; a count is still only believed as far as
// the bytes left behind it, so a damaged count cannot make millions of them.
class CNameList : public TStoredList<CNameListEntry, 1> {
 public:
  // The first entry of that name, or nullptr.
  CNameListEntry* Find(const char* name);
};

#endif  // STORE_VALUES_NAME_LIST_H_
