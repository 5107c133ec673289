// CValueList: the concrete value collection that carries the arguments of
// every Invoke, and a general list of owned values.
//
// The caller builds one on its stack, adds the arguments in order and
// passes it; the handler reads them with GetCount and Item (0-based), where
// a missing argument reads as CValue::Null. Add keeps a copy (CValue::Assign,
// so a narrow text becomes wide text). The list is also its own enumerator.
#ifndef STORE_VALUES_VALUE_LIST_H_
#define STORE_VALUES_VALUE_LIST_H_

#include <cstdint>

#include "store/values/value_collection.h"

class CValueList : public CValueCollection, public CValueEnumerator {
 public:
  CValueList() = default;
  CValueList(const CValueList&) = delete;
  CValueList& operator=(const CValueList&) = delete;
  ~CValueList() override = default;

  int32_t GetCount() const override { return values_.GetCount(); }
  bool IsEmpty() const override { return values_.IsEmpty(); }
  // Appends a copy; answers 1.
  int32_t Add(const CValue& value) override { return AddCopy(value); }
  int32_t AddCopy(const CValue& value);
  bool Contains(const CValue& value) const override;
  void RemoveAll() override { values_.RemoveAll(); }
  const CValue& GetAt(int32_t index) const override;
  CValueEnumerator* GetEnumerator() override;

  bool HasNext() override;
  const CValue& Next() override;

 private:
  CValuePtrList values_;
  int32_t position_ = 0;
};

#endif  // STORE_VALUES_VALUE_LIST_H_
