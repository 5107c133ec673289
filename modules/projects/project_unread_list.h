// CProjectUnreadList: the in-memory list of a project's unread tasks or
// documents that a CProject hands to templates as "TaskNotified" and
// "DocNotified". It is never stored.
//
// Only the object collection (interface kind 5) is offered, and of it
// count, is-empty, add (append), remove all and the enumerator; every other
// operation answers 0 or null. Members are stored objects it does not own;
// it keeps them as references by id, so a member deleted or unloaded after
// the list was filled is looked up again (and passed over when it is gone)
// instead of being touched through a stale pointer.
#ifndef MODULES_PROJECTS_PROJECT_UNREAD_LIST_H_
#define MODULES_PROJECTS_PROJECT_UNREAD_LIST_H_

#include <cstdint>
#include <vector>

#include "store/objects/object_collection.h"
#include "store/objects/object_ref.h"
#include "store/objects/script_object.h"

class CObjectDatabase;

class CProjectUnreadList : public CScriptObject, public CObjectCollection {
 public:
  using CScriptObject::RemoveObject;

  void* GetInterface(int32_t kind) override;

  int32_t GetCount() override { return static_cast<int32_t>(entries_.size()); }
  bool IsEmpty() override { return entries_.empty(); }
  // Appends a stored object (1); anything else is refused (0).
  int32_t Add(CScriptObject* object) override;
  void RemoveAll() override { entries_.clear(); }
  CObjectEnumerator* GetEnumerator() override;

 private:
  struct Entry {
    CObjectRef ref;
    CObjectDatabase* database = nullptr;
  };

  // Walks the entries, passing over members that no longer load.
  class Enumerator : public CObjectEnumerator {
   public:
    explicit Enumerator(CProjectUnreadList* list) : list_(list) {}
    void Restart() { position_ = 0; }
    bool HasNext() override;
    CScriptObject* Next() override;

   private:
    CProjectUnreadList* list_;
    size_t position_ = 0;
  };

  std::vector<Entry> entries_;
  Enumerator enumerator_{this};
};

#endif  // MODULES_PROJECTS_PROJECT_UNREAD_LIST_H_
