// CItems ("Items"): a stored, ordered list of values, offered as a value
// collection (interface kind 3). Module records hang such lists under names
// in their Objects lists, and the row sets' text search looks into them.
//
// Null values and object references are refused; a narrow text is kept as
// wide text (CValue::Assign). Every change marks the object modified.
// The object is its own enumerator: GetEnumerator restarts at the first
// value.
//
// Nothing refers to a list of values by id, so an owner may keep one inside
// its own record (IsEmbeddable).
//
// Stored form after the record header: the value list (int32 count, then
// each value's stored form).
#ifndef STORE_VALUES_ITEMS_H_
#define STORE_VALUES_ITEMS_H_

#include <cstdint>

#include "store/objects/persistent_object.h"
#include "store/values/stored_value_list.h"
#include "store/values/value_collection.h"

class CItems : public CPersistentObject, public CValueCollection, public CValueEnumerator {
 public:
  explicit CItems(CObjectDatabase* database);

  const char* GetClassName() override { return "Items"; }
  // Kind 3 is the value collection; other kinds as the persistent base.
  void* GetInterface(int32_t kind) override;
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t SerializedSize() override;
  bool IsEmbeddable() override { return true; }

  int32_t GetCount() const override { return values_.GetCount(); }
  bool IsEmpty() const override { return values_.IsEmpty(); }
  // A copy of the value before the element at the index; an index outside
  // the list appends. 0 for a null value or an object reference; error 2
  // when memory runs out.
  int32_t InsertAt(int32_t index, const CValue& value) override;
  int32_t Add(const CValue& value) override { return InsertAt(-1, value); }
  // 0 for a null value, an object reference or an index outside the list.
  int32_t SetAt(int32_t index, const CValue& value) override;
  int32_t RemoveAt(int32_t index) override;
  // Removes every element equal to the value (CValue::Compare).
  void RemoveValue(const CValue& value) override;
  // Marks the object modified even when it was empty.
  void RemoveAll() override;
  bool Contains(const CValue& value) const override { return Find(value) >= 0; }
  int32_t Find(const CValue& value) const override;
  const CValue& GetAt(int32_t index) const override;
  CValueEnumerator* GetEnumerator() override;

  bool HasNext() override;
  const CValue& Next() override;

 private:
  static bool Storable(const CValue& value);

  CStoredValueList values_;
  int32_t position_ = 0;
};

#endif  // STORE_VALUES_ITEMS_H_
