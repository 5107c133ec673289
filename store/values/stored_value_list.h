// CStoredValueList: an owning list of values with a stored form, the list
// of an "Items" object. Stored form: int32 count, then each value's stored
// form in list order; reading appends.
#ifndef STORE_VALUES_STORED_VALUE_LIST_H_
#define STORE_VALUES_STORED_VALUE_LIST_H_

#include <cstdint>

#include "store/objects/stored_list.h"
#include "store/values/value_collection.h"

class CStoredValueList : public CStoredList, public CValuePtrList {
 public:
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override;
  // Appends a new null value and answers it; std::bad_alloc when memory
  // runs out.
  CValue* AddNew();
};

#endif  // STORE_VALUES_STORED_VALUE_LIST_H_
