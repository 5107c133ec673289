#include "modules/folders/messages/message_search.h"

#include "store/u_string.h"
#include "store/value.h"
#include "store/value_collection.h"

void CMessageSearch::SetProperty(const char* name, const CValue& value) {
  if (!NameEquals(name, "SearchText")) return;
  SetSearchText(CUString::FromLocal(value.AsText()));
  ParseWords();
}

CScriptObject* CMessageSearch::GetObject(const char* name) {
  return NameEquals(name, "SearchItems") ? &GetItems() : nullptr;
}

const CValue& CMessageSearch::Invoke(const char* name, CValueCollection* arguments) {
  if (!NameEquals(name, "HitTest") || !arguments || arguments->GetCount() < 1) {
    return CValue::Null;
  }
  CScriptObject* object = arguments->GetAt(0).AsObject();
  if (!object || GetSourceText().IsEmpty()) return CValue::Null;
  return Matches(object) ? CValue::True : CValue::Null;
}

CMessageSearch* GetMessageSearch() {
  static CMessageSearch search;
  return &search;
}
