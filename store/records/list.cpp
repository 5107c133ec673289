/*
 * Keeps an ordered set of member ids and routes members in and out through two virtual hooks.
 * InsertAt checks the object, runs StoreMember and then creates the entry; RemoveAtIndex runs
 * ReleaseMember before it drops the entry. Lookups by id go through IndexOf, and MemberAt turns an
 * index into a loaded object or nullptr. Enumeration uses one cursor, position_, held in the list
 * itself, so a second GetEnumerator call restarts an enumeration already under way.
 */
#include "store/records/list.h"

#include <memory>
#include <new>
#include <vector>

#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CList> factory("List");

}  // namespace

CList::CList(CObjectDatabase* database) : CPersistentObject(database) {}

void* CList::GetInterface(int32_t kind) {
  // The cast is needed because the collection base sits at its own address within the object, and
  // a void pointer loses the type that would adjust it.
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  return CPersistentObject::GetInterface(kind);
}

void CList::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Reverse")) reverse_ = value.AsInt() != 0;
}

void CList::SetPropertyInt(const char* name, int32_t value) {
  if (NameEquals(name, "Reverse")) reverse_ = value != 0;
}

bool CList::Delete() {
  if (GetId() == 0) return false;
  // Members go first, while the list still has its id and its entries; an unstored list has
  // returned before this and touches nothing.
  ReleaseAll();
  return CPersistentObject::Delete();
}

void CList::Read(CObjectStream& stream) { entries_.Read(stream); }

void CList::Write(CObjectStream& stream) { entries_.Write(stream); }

int32_t CList::SerializedSize() { return GetHeaderSize() + entries_.GetStoredSize(); }

// --- hooks -------------------------------------------------------------------

int32_t CList::StoreMember(CPersistentObject* member) {
  if (!member || member->GetId() != 0) return 0;
  member->Insert();
  // The id is read again because Insert returns nothing: a member still at 0 was not stored, and
  // InsertAt then adds no entry.
  return member->GetId() != 0 ? 1 : 0;
}

int32_t CList::ReleaseMember(CPersistentObject* member) {
  if (member) member->Delete();
  // A nullptr member also answers 1, so an entry whose member can't be loaded can still be
  // removed.
  return 1;
}

// --- entries -------------------------------------------------------------------

CPersistentObject* CList::OwnMember(CScriptObject* object) {
  if (!object) return nullptr;
  auto* member = static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
  // Ids are compared without their database elsewhere in the list, so an object of another
  // database must be turned away here.
  return member && member->GetDatabase() == GetDatabase() ? member : nullptr;
}

int32_t CList::IndexOf(int32_t id) const {
  // 0 is the id of an object not yet stored, so a new object is never taken for a duplicate.
  if (id == 0) return -1;
  for (int32_t i = 0; i < entries_.GetCount(); ++i) {
    if (entries_.GetAt(i)->GetObjectId() == id) return i;
  }
  return -1;
}

CPersistentObject* CList::MemberAt(int32_t index) {
  if (index < 0 || index >= entries_.GetCount()) return nullptr;
  return entries_.GetAt(index)->GetObject(GetDatabase());
}

int32_t CList::InsertAt(int32_t position, CScriptObject* object) {
  if (GetId() == 0) return 0;
  CPersistentObject* member = OwnMember(object);
  if (!member || IndexOf(member->GetId()) >= 0) return 0;
  // The hook runs before the entry is made because a new member has no id until it is stored.
  if (!StoreMember(member)) return 0;
  std::unique_ptr<CObjectRef> entry(new (std::nothrow) CObjectRef);
  if (!entry) throw kErrorOutOfMemory;
  entry->Set(member);
  auto& entries = entries_.entries();
  // The range is checked after the hook, against the count as it is now. With three entries, -1
  // and 7 both become 3, which appends.
  if (position < 0 || position > entries_.GetCount()) position = entries_.GetCount();
  entries.insert(entries.begin() + position, std::move(entry));
  SetModified();
  return 1;
}

int32_t CList::RemoveAtIndex(int32_t index) {
  if (index < 0 || index >= entries_.GetCount()) return 0;
  // The id is saved because the index may be out of date once the hook has run. If the hook
  // removed the entry itself, the second IndexOf gives -1 and the removal still answers 1.
  const int32_t id = entries_.GetAt(index)->GetObjectId();
  if (!ReleaseMember(MemberAt(index))) return 0;
  // The hook may have run code that changed the list: find the entry again.
  index = IndexOf(id);
  if (index >= 0) entries_.RemoveAt(index);
  SetModified();
  return 1;
}

int32_t CList::Remove(int32_t id) { return RemoveAtIndex(IndexOf(id)); }

int32_t CList::RemoveObject(CScriptObject* object) {
  CPersistentObject* member = OwnMember(object);
  return member ? Remove(member->GetId()) : 0;
}

int32_t CList::RemoveHead() { return RemoveAtIndex(0); }

// On an empty list this passes -1, which RemoveAtIndex refuses.
int32_t CList::RemoveTail() { return RemoveAtIndex(entries_.GetCount() - 1); }

void CList::ReleaseAll() {
  // By id, so that whatever a release does to the list cannot pull entries
  // from under the loop.
  std::vector<int32_t> ids;
  ids.reserve(static_cast<size_t>(entries_.GetCount()));
  for (auto& entry : entries_.entries()) ids.push_back(entry->GetObjectId());
  for (int32_t id : ids) {
    const int32_t index = IndexOf(id);
    ReleaseMember(index >= 0 ? MemberAt(index) : nullptr);
  }
}

void CList::RemoveAll() {
  ReleaseAll();
  // Unlike RemoveAtIndex, this drops the entries even when a hook answered 0.
  entries_.RemoveAll();
  // With the cursor at -1, HasNext answers false until GetEnumerator is called again.
  position_ = -1;
  SetModified();
}

bool CList::ContainsObject(CScriptObject* object) {
  CPersistentObject* member = OwnMember(object);
  return member && Contains(member->GetId());
}

CScriptObject* CList::Get(int32_t id) { return MemberAt(IndexOf(id)); }

CScriptObject* CList::GetHead() { return MemberAt(0); }

CScriptObject* CList::GetTail() { return MemberAt(entries_.GetCount() - 1); }

int32_t CList::MoveEntry(int32_t from, int32_t to) {
  const int32_t count = entries_.GetCount();
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) return 0;
  auto& entries = entries_.entries();
  std::unique_ptr<CObjectRef> entry = std::move(entries[static_cast<size_t>(from)]);
  entries.erase(entries.begin() + from);
  // Erasing first makes `to` the final index: moving 0 to 2 in a, b, c leaves b, c and then gives
  // b, c, a.
  entries.insert(entries.begin() + to, std::move(entry));
  SetModified();
  return 1;
}

int32_t CList::OrderUp(int32_t id) {
  const int32_t index = IndexOf(id);
  // For the first entry the target is -1, which MoveEntry refuses, so the answer is 0.
  return index < 0 ? 0 : MoveEntry(index, index - 1);
}

int32_t CList::OrderDown(int32_t id) {
  const int32_t index = IndexOf(id);
  return index < 0 ? 0 : MoveEntry(index, index + 1);
}

int32_t CList::OrderTop(int32_t id) {
  const int32_t index = IndexOf(id);
  return index < 0 ? 0 : MoveEntry(index, 0);
}

int32_t CList::OrderBottom(int32_t id) {
  const int32_t index = IndexOf(id);
  return index < 0 ? 0 : MoveEntry(index, entries_.GetCount() - 1);
}

int32_t CList::AddWithoutStoring(CScriptObject* object) {
  if (GetId() == 0) return 0;
  CPersistentObject* member = OwnMember(object);
  if (!member || member->GetId() == 0 || IndexOf(member->GetId()) >= 0) return 0;
  std::unique_ptr<CObjectRef> entry(new (std::nothrow) CObjectRef);
  if (!entry) throw kErrorOutOfMemory;
  entry->Set(member);
  entries_.entries().push_back(std::move(entry));
  SetModified();
  return 1;
}

int32_t CList::RemoveWithoutReleasing(CScriptObject* object) {
  CPersistentObject* member = OwnMember(object);
  const int32_t index = member ? IndexOf(member->GetId()) : -1;
  if (index < 0) return 0;
  entries_.RemoveAt(index);
  SetModified();
  return 1;
}

// --- enumeration -------------------------------------------------------------------

CObjectEnumerator* CList::GetEnumerator() {
  position_ = reverse_ ? entries_.GetCount() - 1 : 0;
  return this;
}

bool CList::HasNext() {
  const int32_t step = reverse_ ? -1 : 1;
  while (position_ >= 0 && position_ < entries_.GetCount()) {
    if (MemberAt(position_)) return true;
    // The cursor moves only past members that don't load, so calling HasNext repeatedly does not
    // skip a usable one.
    position_ += step;
  }
  return false;
}

CScriptObject* CList::Next() {
  // Past the end, as every enumerator of the store.
  if (!HasNext()) throw kErrorMissingNode;
  // HasNext has left the cursor on a member that loads. In reverse, three entries are read at 2, 1
  // and 0, and the cursor ends at -1.
  CScriptObject* member = MemberAt(position_);
  position_ += reverse_ ? -1 : 1;
  return member;
}

int32_t CList::GetIdAt(int32_t index) {
  if (index < 0 || index >= entries_.GetCount()) return 0;
  return entries_.GetAt(index)->GetObjectId();
}
