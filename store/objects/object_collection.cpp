/*
 * Supplies the do-nothing answers of the collection bases, the lookup of an object's collection
 * interface, and the bounds-checked walk over a pointer list.
 */
#include "store/objects/object_collection.h"

bool CObjectEnumerator::HasNext() { return false; }
CScriptObject* CObjectEnumerator::Next() { throw kErrorMissingNode; }

// These defaults do not call one another: a collection that overrides only Add still reports a
// count of 0 and IsEmpty() as true.
int32_t CObjectCollection::GetCount() { return 0; }
bool CObjectCollection::IsEmpty() { return true; }
int32_t CObjectCollection::Add(CScriptObject*) { return 0; }
int32_t CObjectCollection::AddHead(CScriptObject*) { return 0; }
int32_t CObjectCollection::AddTail(CScriptObject*) { return 0; }
int32_t CObjectCollection::Remove(int32_t) { return 0; }
int32_t CObjectCollection::RemoveObject(CScriptObject*) { return 0; }
int32_t CObjectCollection::RemoveHead() { return 0; }
int32_t CObjectCollection::RemoveTail() { return 0; }
void CObjectCollection::RemoveAll() {}
bool CObjectCollection::Contains(int32_t) { return false; }
bool CObjectCollection::ContainsObject(CScriptObject*) { return false; }
CScriptObject* CObjectCollection::Get(int32_t) { return nullptr; }
CScriptObject* CObjectCollection::GetHead() { return nullptr; }
CScriptObject* CObjectCollection::GetTail() { return nullptr; }
int32_t CObjectCollection::OrderUp(int32_t) { return 0; }
int32_t CObjectCollection::OrderDown(int32_t) { return 0; }
int32_t CObjectCollection::OrderTop(int32_t) { return 0; }
int32_t CObjectCollection::OrderBottom(int32_t) { return 0; }
int32_t CObjectCollection::AddWithoutStoring(CScriptObject*) { return 0; }
int32_t CObjectCollection::RemoveWithoutReleasing(CScriptObject*) { return 0; }

CObjectCollection* GetObjectCollection(CScriptObject* object) {
  if (object == nullptr) return nullptr;
  // The cast is unchecked, so GetInterface must return a CObjectCollection pointer for this kind.
  return static_cast<CObjectCollection*>(object->GetInterface(kInterfaceObjectCollection));
}

// Before Start the list is null and the walk counts as empty.
bool CPtrEnumerator::HasNext() { return list_ != nullptr && position_ < list_->size(); }

CScriptObject* CPtrEnumerator::Next() {
  // Guards the index: with two elements, the third call finds position 2 and throws.
  if (!HasNext()) throw kErrorMissingNode;
  return (*list_)[position_++];
}
