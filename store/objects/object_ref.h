// CObjectRef: a stored reference to another object of the same database,
// kept as its id and loaded on first use. Entries of stored lists, relation
// entries and map nodes derive from it and extend its stored form.
//
// The loaded pointer is trusted only while no database has destroyed an
// object since it was taken (CObjectDatabase::GetDestroyEpoch); after that
// it is looked up again, so an unloaded or deleted object never leaves a
// dangling pointer behind. A reference to an object without an id (a new
// object not yet inserted) keeps its pointer: new objects are only
// destroyed together with everything that refers to them.
#ifndef STORE_OBJECTS_OBJECT_REF_H_
#define STORE_OBJECTS_OBJECT_REF_H_

#include <cstdint>

#include "store/base/small_blocks.h"
#include "store/objects/object_stream.h"

class CObjectDatabase;
class CPersistentObject;

class CObjectRef {
 public:
  STORE_SMALL_BLOCK_ALLOCATED

  CObjectRef() = default;
  virtual ~CObjectRef() = default;

  // Inline: a node reads past each of its entries when it is loaded.
  virtual void Read(CObjectStream& stream) { object_id_ = stream.ReadInt32(); }
  // Reads past one stored entry, failing where Read would, and keeping of
  // it no more than a kind chooses (a node checks the entries it keeps in
  // their stored form with it).
  virtual void Skip(CObjectStream& stream) { Read(stream); }
  virtual void Write(CObjectStream& stream);
  virtual int32_t GetStoredSize() { return 4; }
  // The referenced object, loaded from the database the first time; nullptr
  // when the id cannot be loaded (and the next call tries again).
  CPersistentObject* GetObject(CObjectDatabase* database);

  int32_t GetObjectId() const { return object_id_; }
  void SetObjectId(int32_t id) { object_id_ = id; }
  // The object if it is in memory, without reading it; nullptr otherwise.
  // Inline while nothing was destroyed: a walk asks it at every level of
  // the tree for every member.
  CPersistentObject* FindLoaded(CObjectDatabase* database) {
    if (object_id_ == 0 || epoch_ == destroy_epoch_) return object_;
    return LookUpLoaded(database);
  }
  // Asks the processor for the object the pointer last held, ahead of a
  // walk's visit; only a hint, so a pointer gone stale does no harm.
  void PrefetchLoaded() const {
    if (object_) __builtin_prefetch(object_);
  }
  // The pointer as last taken, unchecked (an embedded child's, whose
  // reference has no id).
  CPersistentObject* GetLoadedPointer() const { return object_; }
  // Keeps the pointer without touching the id.
  void SetLoadedObject(CPersistentObject* object);
  // The object and its current id.
  void Set(CPersistentObject* object);

 private:
  friend class CObjectDatabase;
  // FindLoaded after something was destroyed: asks the database.
  CPersistentObject* LookUpLoaded(CObjectDatabase* database);

  // Advances whenever any database destroys an object
  // (CObjectDatabase::GetDestroyEpoch reads it).
  static inline uint32_t destroy_epoch_ = 0;

  // The two 32-bit fields side by side: a map holds one entry per member.
  int32_t object_id_ = 0;
  uint32_t epoch_ = 0;
  CPersistentObject* object_ = nullptr;
};

#endif  // STORE_OBJECTS_OBJECT_REF_H_
