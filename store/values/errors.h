// CErrors, the "Errors" object, and its CErrorItem entries: the errors a
// request collected (the CSV import records one per refused row), which a
// template walks as an object collection (interface kind 5) and reads
// through the items' "Line" and "Code" properties.
//
// The list owns its items. Only the count, emptiness, RemoveAll and the
// enumerator of the collection interface are its own; every other
// collection operation keeps the refusing base behaviour.
#ifndef STORE_VALUES_ERRORS_H_
#define STORE_VALUES_ERRORS_H_

#include <cstdint>

#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"

class CErrorItem : public CScriptObject {
 public:
  // "Line" and "Code" (any case) as integers in CValue::Result; other
  // names CValue::Null.
  const CValue& GetProperty(const char* name) override;
  // "Line" and "Code" take the integer of the value; other names are ignored.
  void SetProperty(const char* name, const CValue& value) override;

  int32_t line() const { return line_; }
  int32_t code() const { return code_; }
  void SetLine(int32_t line) { line_ = line; }
  void SetCode(int32_t code) { code_ = code; }

 private:
  int32_t line_ = 0;
  int32_t code_ = 0;
};

class CErrors : public CScriptObject, public CObjectCollection {
 public:
  using CObjectCollection::RemoveObject;
  using CScriptObject::RemoveObject;

  // Kind 5: the collection; nothing for any other kind.
  void* GetInterface(int32_t kind) override;

  // Appends a new item (Line 0, Code 0) and returns it for the caller to fill.
  CErrorItem* AddNew();

  int32_t GetCount() override { return items_.GetCount(); }
  bool IsEmpty() override { return items_.IsEmpty(); }
  void RemoveAll() override { items_.RemoveAll(); }
  CObjectEnumerator* GetEnumerator() override;

 private:
  CObjectPtrList items_;
  CPtrEnumerator enumerator_;
};

#endif  // STORE_VALUES_ERRORS_H_
