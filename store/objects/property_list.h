// CPropertyList: a name/value list with a stored form, the Properties list
// of generic stored objects.
//
// Stored form: int32 pair count, then per pair in list order the name as an
// int32 byte count and the bytes, and the value's stored form. Reading
// appends to the pairs the list already holds.
#ifndef STORE_OBJECTS_PROPERTY_LIST_H_
#define STORE_OBJECTS_PROPERTY_LIST_H_

#include <cstdint>

#include "store/objects/name_value_list.h"

class CObjectStream;

class CPropertyList : public CNameValueList {
 public:
  // A negative count is a damaged record: the end-of-file file error.
  void Read(CObjectStream& stream);
  void Write(CObjectStream& stream) const;
  // 4, plus per pair 4 + the name's byte length + the value's stored size.
  int32_t GetStoredSize() const;
};

#endif  // STORE_OBJECTS_PROPERTY_LIST_H_
