/*
 * Gives every scriptable object its fallback behaviour: a class that leaves a method alone answers
 * a template's request quietly instead of failing. The shared CValue::Null lets the reference
 * results stay valid without the object keeping a value. The slow half of the name comparison that
 * overrides use also lives here.
 */
#include "store/objects/script_object.h"

#include "store/objects/value.h"

CScriptObject::~CScriptObject() = default;

void* CScriptObject::GetInterface(int32_t /*kind*/) { return nullptr; }

int32_t CScriptObject::GetId() { return 0; }

const CValue& CScriptObject::GetProperty(const char* /*name*/) { return CValue::Null; }

void CScriptObject::SetPropertyChars(const char*, const char*, int32_t) {}
void CScriptObject::SetPropertyDateTime(const char*, const CDateTime&) {}
void CScriptObject::SetPropertyTime(const char*, const CTimeOfDay&) {}
void CScriptObject::SetPropertyDate(const char*, const CDate&) {}
void CScriptObject::SetPropertyTimeStamp(const char*, int32_t) {}
void CScriptObject::SetPropertyDouble(const char*, double) {}
void CScriptObject::SetPropertyInt(const char*, int32_t) {}
void CScriptObject::SetPropertyUString(const char*, const CUString&) {}
void CScriptObject::SetPropertyUTF16(const char*, const char16_t*) {}
void CScriptObject::SetPropertyCString(const char*, const std::string&) {}
void CScriptObject::SetPropertyText(const char*, const char*) {}
void CScriptObject::SetProperty(const char*, const CValue&) {}
void CScriptObject::ResetProperty(const char*) {}

CScriptObject* CScriptObject::GetObject(const char* /*name*/) { return nullptr; }

int32_t CScriptObject::SetObject(const char* /*name*/, CScriptObject* /*object*/) { return 0; }

int32_t CScriptObject::RemoveObject(const char* /*name*/) { return 0; }

const CValue& CScriptObject::Invoke(const char* /*name*/, CValueCollection* /*arguments*/) {
  return CValue::Null;
}

// Both texts must be non-null. Folding runs only when the raw bytes differ. Testing `*a` alone for
// the end is enough: the bytes match once folded, and only '\0' folds to '\0'.
bool NameEqualsAfterFirst(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a != *b && FoldNameByte(*a) != FoldNameByte(*b)) return false;
    if (*a == '\0') return true;
  }
}
