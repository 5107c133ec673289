/*
 * Supplies the inert defaults of the collection and enumerator bases, and fetches the collection
 * interface of a script object.
 */
#include "store/values/value_collection.h"

#include "store/objects/script_object.h"

bool CValueEnumerator::HasNext() { return false; }
const CValue& CValueEnumerator::Next() { return CValue::Null; }

int32_t CValueCollection::GetCount() const { return 0; }
bool CValueCollection::IsEmpty() const { return true; }
int32_t CValueCollection::InsertAt(int32_t, const CValue&) { return 0; }
int32_t CValueCollection::Add(const CValue&) { return 0; }
int32_t CValueCollection::SetAt(int32_t, const CValue&) { return 0; }
int32_t CValueCollection::RemoveAt(int32_t) { return 0; }
// With no result to return, this refusal looks the same to the caller as success.
void CValueCollection::RemoveValue(const CValue&) {}
void CValueCollection::RemoveAll() {}
bool CValueCollection::Contains(const CValue&) const { return false; }
int32_t CValueCollection::Find(const CValue&) const { return -1; }
const CValue& CValueCollection::GetAt(int32_t) const { return CValue::Null; }

CValueCollection* GetValueCollection(CScriptObject* object) {
  if (object == nullptr) return nullptr;
  // The cast checks nothing at run time: what an object returns for this kind must point to its
  // CValueCollection part.
  return static_cast<CValueCollection*>(object->GetInterface(kInterfaceValueCollection));
}
