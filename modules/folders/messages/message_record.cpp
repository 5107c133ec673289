/*
 * Answers the few names that a message computes or keeps in memory and passes the others to
 * CStoreObject. "GID" and "FID" live in plain fields on both the reading and the writing side, so
 * they never reach the stored record.
 */
#include "modules/folders/messages/message_record.h"

#include "store/file/class_registry.h"
#include "store/maps/tree_set.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CMessage> message_factory("Message");

}  // namespace

const CValue& CMessage::GetProperty(const char* name) {
  if (NameEquals(name, "FileAttached")) {
    CObjectCollection* files = GetObjectCollection(CStoreObject::GetObject("Files"));
    return files && !files->IsEmpty() ? CValue::True : CValue::Null;
  }
  if (NameEquals(name, "GID") || NameEquals(name, "FID")) {
    // The answer sits in the shared CValue::Result, so reading "FID" after "GID" overwrites the
    // first; copy a value that must last.
    CValue::Result.SetInt(NameEquals(name, "GID") ? group_id_ : folder_id_);
    return CValue::Result;
  }
  return CStoreObject::GetProperty(name);
}

void CMessage::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "GID")) {
    group_id_ = value.AsInt();
  } else if (NameEquals(name, "FID")) {
    folder_id_ = value.AsInt();
  } else {
    CStoreObject::SetProperty(name, value);
  }
}

void CMessage::SetPropertyInt(const char* name, int32_t value) {
  if (NameEquals(name, "GID") || NameEquals(name, "FID")) {
    SetProperty(name, CValue(value));
  } else {
    CStoreObject::SetPropertyInt(name, value);
  }
}

CScriptObject* CMessage::GetObject(const char* name) {
  if (NameEquals(name, "LastFollow")) return NewestFollow(this);
  return CStoreObject::GetObject(name);
}

CScriptObject* NewestFollow(CScriptObject* message) {
  // Asks for "Follows", not "LastFollow", which would lead back here.
  auto* follows = dynamic_cast<CTreeSet*>(message->GetObject("Follows"));
  if (!follows || follows->GetCount() == 0) return nullptr;
  // A page may have turned the set around to list the oldest first.
  const bool reverse = follows->IsReverse();
  follows->SetReverse(true);
  follows->SetCanIterate(true);
  CScriptObject* newest = nullptr;
  CMapIterator* walk = follows->StartIteration();
  // Steps past entries that yield no object: if the highest id gives none, the next lower one is
  // the answer.
  while (walk->Next()) {
    newest = walk->Current();
    if (newest) break;
  }
  follows->SetReverse(reverse);
  return newest;
}
