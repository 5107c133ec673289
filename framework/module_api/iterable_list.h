// CIterableList: an object collection over an in-memory list of objects it
// does not own, with a "reverse" flag that makes the walk run from the tail
// to the head. Command objects fill one with the objects a page should
// list (the user administration's sorted users) and hand it out.
//
// Add and AddHead insert at the head, AddTail appends. The objects must
// outlive their time in the list; removing one never deletes it.
#ifndef FRAMEWORK_MODULE_API_ITERABLE_LIST_H_
#define FRAMEWORK_MODULE_API_ITERABLE_LIST_H_

#include <cstdint>
#include <vector>

#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"

class CIterableList : public CScriptObject, public CObjectCollection, public CObjectEnumerator {
 public:
  using CObjectCollection::RemoveObject;
  using CScriptObject::RemoveObject;

  CIterableList() { objects_.reserve(10); }

  // Kind 5: the collection; nothing for any other kind.
  void* GetInterface(int32_t kind) override;

  int32_t GetCount() override { return static_cast<int32_t>(objects_.size()); }
  bool IsEmpty() override { return objects_.empty(); }
  int32_t Add(CScriptObject* object) override { return AddHead(object); }
  int32_t AddHead(CScriptObject* object) override;
  int32_t AddTail(CScriptObject* object) override;
  // 1, or 0 for an empty list.
  int32_t RemoveHead() override;
  int32_t RemoveTail() override;
  void RemoveAll() override { objects_.clear(); }
  // Null for an empty list.
  CScriptObject* GetHead() override;
  CScriptObject* GetTail() override;
  // Starts at the tail when reversed, else at the head.
  CObjectEnumerator* GetEnumerator() override;

  bool HasNext() override;
  // The object at the position; the position moves on. Past the end it
  // throws the integer error 1, as every enumerator does.
  CScriptObject* Next() override;

  void SetReverse(int32_t reverse) { reverse_ = reverse; }
  int32_t IsReverse() const { return reverse_; }

 private:
  std::vector<CScriptObject*> objects_;
  int32_t reverse_ = 0;
  // The index of the next object; -1 is past the head of a reversed walk.
  int64_t position_ = 0;
};

#endif  // FRAMEWORK_MODULE_API_ITERABLE_LIST_H_
