/*
 * Gathers stored objects as references paired with their database and resolves them again during
 * each walk. Add fills the entries, and GetEnumerator rewinds the one enumerator the list owns, so
 * two walks of the same list cannot overlap.
 */
#include "modules/projects/project_unread_list.h"

#include "store/objects/persistent_object.h"

void* CProjectUnreadList::GetInterface(int32_t kind) {
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  return nullptr;
}

int32_t CProjectUnreadList::Add(CScriptObject* object) {
  auto* stored = object
                     ? static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject))
                     : nullptr;
  if (!stored || !stored->GetDatabase()) return 0;
  Entry entry;
  entry.ref.Set(stored);
  entry.database = stored->GetDatabase();
  entries_.push_back(entry);
  return 1;
}

CObjectEnumerator* CProjectUnreadList::GetEnumerator() {
  enumerator_.Restart();
  return &enumerator_;
}

bool CProjectUnreadList::Enumerator::HasNext() {
  auto& entries = list_->entries_;
  while (position_ < entries.size()) {
    // Entries passed over stay in the list, so GetCount can exceed the number of members a walk
    // delivers.
    Entry& entry = entries[position_];
    if (entry.ref.GetObject(entry.database)) return true;
    ++position_;
  }
  return false;
}

CScriptObject* CProjectUnreadList::Enumerator::Next() {
  if (!HasNext()) throw kErrorMissingNode;  // past the end, as every enumerator of the store
  Entry& entry = list_->entries_[position_++];
  return entry.ref.GetObject(entry.database);
}
