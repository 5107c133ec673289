#include "store/objects/object_ref.h"

#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/persistent_object.h"

void CObjectRef::Write(CObjectStream& stream) { stream.WriteInt32(object_id_); }

CPersistentObject* CObjectRef::LookUpLoaded(CObjectDatabase* database) {
  // Something was destroyed since the pointer was taken: only the database
  // knows whether this object is still in memory.
  SetLoadedObject(database ? database->GetLoadedObject(object_id_) : nullptr);
  return object_;
}

CPersistentObject* CObjectRef::GetObject(CObjectDatabase* database) {
  if (CPersistentObject* loaded = FindLoaded(database)) return loaded;
  if (object_id_ == 0 || !database) return nullptr;
  SetLoadedObject(database->LoadObject(object_id_));
  return object_;
}

void CObjectRef::SetLoadedObject(CPersistentObject* object) {
  object_ = object;
  epoch_ = destroy_epoch_;
}

void CObjectRef::Set(CPersistentObject* object) {
  SetLoadedObject(object);
  object_id_ = object ? object->GetId() : 0;
}
