// CRecord ("Record"): a generic stored object (CStoreObject) that also
// keeps numbered fields, values addressed by an int32 field number, offered
// as the record interface (interface kind 4, the record itself).
//
// Fields stand in the order in which they were first set, and a number
// occurs at most once. Setting a null value removes a field (and is refused
// for a field that does not exist); object references are never stored.
// Every change marks the record modified.
//
// Stored form after the record header: the three lists of the generic
// object, then the field list: int32 count, then per field its int32
// number and its value's stored form.
#ifndef STORE_RECORDS_RECORD_H_
#define STORE_RECORDS_RECORD_H_

#include <cstdint>

#include "store/objects/store_object.h"
#include "store/objects/stored_list.h"
#include "store/objects/value.h"

// One numbered field: int32 number, then the value.
class CFieldEntry {
 public:
  // The number and a null value's type code.
  static constexpr int32_t kMinStoredSize = 8;

  void Read(CObjectStream& stream);
  void Write(CObjectStream& stream);
  int32_t GetStoredSize() { return 4 + value.GetStoredSize(); }

  int32_t number = 0;
  CValue value;
};

using CFieldList = TStoredList<CFieldEntry, CFieldEntry::kMinStoredSize>;

class CRecord : public CStoreObject {
 public:
  explicit CRecord(CObjectDatabase* database);
  ~CRecord() override;

  const char* GetClassName() override { return "Record"; }
  // Kind 4 is the record interface (this record); other kinds as the
  // generic object.
  void* GetInterface(int32_t kind) override;
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t SerializedSize() override;

  // The record interface.
  virtual int32_t GetFieldCount();
  // True when the record has no fields.
  virtual bool IsEmpty();
  // 1 when set (or, for a null value, removed); 0 for an object reference
  // and for a null value on a field that does not exist.
  virtual int32_t SetField(int32_t number, const CValue& value);
  // 1 when the field was there.
  virtual int32_t RemoveField(int32_t number);
  virtual void RemoveAllFields();
  // The field's value, or CValue::Null.
  virtual const CValue& GetField(int32_t number);

  const CFieldList& fields() const { return fields_; }

 private:
  CFieldEntry* FindField(int32_t number, int32_t* index = nullptr);

  CFieldList fields_;
};

// The record interface of an object, or nullptr when it offers none.
CRecord* AsRecord(CScriptObject* object);

#endif  // STORE_RECORDS_RECORD_H_
