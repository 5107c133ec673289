// CIdList: the read-only "IDs" value collection of the access lists. A walk
// takes the ids its owner lists at that moment and yields each one, in
// order, as an integer in the shared result value; its count reads 0 and
// nothing can be inserted or removed, as the pages expect.
#ifndef FRAMEWORK_OFFICE_ID_LIST_H_
#define FRAMEWORK_OFFICE_ID_LIST_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "store/objects/script_object.h"
#include "store/values/value_collection.h"

class CIdList : public CScriptObject, public CValueCollection, public CValueEnumerator {
 public:
  using Source = std::function<void(std::vector<int32_t>&)>;
  explicit CIdList(Source source) : source_(std::move(source)) {}

  // Kind 3 is the value collection.
  void* GetInterface(int32_t kind) override;
  int32_t GetCount() const override { return 0; }
  bool IsEmpty() const override { return true; }
  CValueEnumerator* GetEnumerator() override;
  bool HasNext() override { return position_ < ids_.size(); }
  const CValue& Next() override;

 private:
  Source source_;
  std::vector<int32_t> ids_;
  size_t position_ = 0;
};

#endif  // FRAMEWORK_OFFICE_ID_LIST_H_
