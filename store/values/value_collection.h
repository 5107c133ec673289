// CValueCollection (interface kind 3) and CValueEnumerator: a collection of
// values and its walk. The bases answer as an empty collection that refuses
// every change; a collection overrides what it supports and always supplies
// its enumerator. GetEnumerator restarts the walk at the first element.
#ifndef STORE_VALUES_VALUE_COLLECTION_H_
#define STORE_VALUES_VALUE_COLLECTION_H_

#include <cstdint>

#include "store/base/owning_ptr_list.h"
#include "store/objects/value.h"

class CValueEnumerator {
 public:
  virtual ~CValueEnumerator() = default;
  virtual bool HasNext();
  // The value at the position; the position moves on. CValue::Null past
  // the end.
  virtual const CValue& Next();
};

class CValueCollection {
 public:
  virtual ~CValueCollection() = default;
  virtual int32_t GetCount() const;
  virtual bool IsEmpty() const;
  // Non-zero on success.
  virtual int32_t InsertAt(int32_t position, const CValue& value);
  virtual int32_t Add(const CValue& value);
  virtual int32_t SetAt(int32_t index, const CValue& value);
  virtual int32_t RemoveAt(int32_t index);
  virtual void RemoveValue(const CValue& value);
  virtual void RemoveAll();
  virtual bool Contains(const CValue& value) const;
  // Index of the value, -1 when absent.
  virtual int32_t Find(const CValue& value) const;
  // CValue::Null for an index outside the collection.
  virtual const CValue& GetAt(int32_t index) const;
  virtual const CValue& Item(int32_t index) const { return GetAt(index); }
  virtual CValueEnumerator* GetEnumerator() = 0;
};

// The owning list of values that value lists are made of.
using CValuePtrList = COwningPtrList<CValue>;

// The value interface of an object, or null when it offers none.
class CScriptObject;
CValueCollection* GetValueCollection(CScriptObject* object);

#endif  // STORE_VALUES_VALUE_COLLECTION_H_
