// CObjectCollection (interface kind 5) and CObjectEnumerator: a collection
// of script objects (members are addressed by their object ids) and its
// walk. The bases answer as an empty collection that refuses every change;
// a collection overrides what it supports and always supplies its
// enumerator, which GetEnumerator restarts at the first element.
//
// CPtrEnumerator is the shared enumerator over a list of object pointers,
// and CObjectPtrList the owning list of script objects.
#ifndef STORE_OBJECTS_OBJECT_COLLECTION_H_
#define STORE_OBJECTS_OBJECT_COLLECTION_H_

#include <cstdint>
#include <vector>

#include "store/base/owning_ptr_list.h"
#include "store/objects/script_object.h"

class CObjectEnumerator {
 public:
  virtual ~CObjectEnumerator() = default;
  virtual bool HasNext();
  // The object at the position; the position moves on. The base, which has
  // no elements, throws the integer error 1.
  virtual CScriptObject* Next();
};

class CObjectCollection {
 public:
  virtual ~CObjectCollection() = default;
  virtual int32_t GetCount();
  virtual bool IsEmpty();
  // Non-zero on success.
  virtual int32_t Add(CScriptObject* object);
  virtual int32_t AddHead(CScriptObject* object);
  virtual int32_t AddTail(CScriptObject* object);
  virtual int32_t Remove(int32_t id);
  virtual int32_t RemoveObject(CScriptObject* object);
  virtual int32_t RemoveHead();
  virtual int32_t RemoveTail();
  virtual void RemoveAll();
  virtual bool Contains(int32_t id);
  virtual bool ContainsObject(CScriptObject* object);
  virtual CScriptObject* Get(int32_t id);
  virtual CScriptObject* GetHead();
  virtual CScriptObject* GetTail();
  // One place toward the head or the tail, or to the head or the tail.
  virtual int32_t OrderUp(int32_t id);
  virtual int32_t OrderDown(int32_t id);
  virtual int32_t OrderTop(int32_t id);
  virtual int32_t OrderBottom(int32_t id);
  virtual CObjectEnumerator* GetEnumerator() = 0;
  // Appends an object without storing it anew, and takes one out without
  // releasing (deleting) it; only an owning stored list offers these.
  virtual int32_t AddWithoutStoring(CScriptObject* object);
  virtual int32_t RemoveWithoutReleasing(CScriptObject* object);
};

// The object interface of an object, or null when it offers none.
CObjectCollection* GetObjectCollection(CScriptObject* object);

// Walks a list of object pointers that it does not own; the list must stay
// unchanged and alive while the walk runs.
class CPtrEnumerator : public CObjectEnumerator {
 public:
  void Start(const COwningPtrList<CScriptObject>::Items& list) {
    list_ = &list;
    position_ = 0;
  }
  bool HasNext() override;
  // Past the end it throws the integer error 1, as the base.
  CScriptObject* Next() override;

 private:
  const COwningPtrList<CScriptObject>::Items* list_ = nullptr;
  size_t position_ = 0;
};

// The owning list of script objects: removing one deletes it.
using CObjectPtrList = COwningPtrList<CScriptObject>;

#endif  // STORE_OBJECTS_OBJECT_COLLECTION_H_
