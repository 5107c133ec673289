// CSearchItemList ("SearchItems"): what a text search looks into, as a
// value collection (interface kind 3) that templates fill with Add: an
// integer value names a numbered field of a record, any other value the
// name of a property (its text in the locale's encoding).
//
// Items are only ever added; the list is emptied only by its destruction.
// The count is that of the property names. Every other collection
// operation keeps the base answer (nothing changes; 0, -1 or CValue::Null),
// and its enumerator yields nothing.
#ifndef STORE_VALUES_SEARCH_ITEM_LIST_H_
#define STORE_VALUES_SEARCH_ITEM_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/objects/script_object.h"
#include "store/values/value_collection.h"

class CSearchItemList : public CScriptObject, public CValueCollection {
 public:
  CSearchItemList() = default;
  ~CSearchItemList() override;

  // Kind 3 is the value collection; nothing else.
  void* GetInterface(int32_t kind) override;

  int32_t GetCount() const override { return static_cast<int32_t>(names_.size()); }
  bool IsEmpty() const override { return names_.empty(); }
  // An integer value adds a field number, any other value a property name;
  // answers 1.
  int32_t Add(const CValue& value) override;
  int32_t Find(const CValue& /*value*/) const override { return -1; }
  CValueEnumerator* GetEnumerator() override { return &enumerator_; }

  const std::vector<std::string>& GetPropertyNames() const { return names_; }
  const std::vector<int32_t>& GetFieldNumbers() const { return numbers_; }
  // Whether anything at all is to be searched.
  bool HasItems() const { return !names_.empty() || !numbers_.empty(); }

 private:
  std::vector<std::string> names_;
  std::vector<int32_t> numbers_;
  CValueEnumerator enumerator_;
};

#endif  // STORE_VALUES_SEARCH_ITEM_LIST_H_
