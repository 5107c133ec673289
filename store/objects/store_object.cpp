/*
 * Implements an object stored as properties, named children it owns, and relations to other
 * objects. A name belongs to one of these lists only, so adding an entry first checks the others.
 * Ownership runs through the child entries: inserting, deleting, unloading and the clean test
 * follow them down, and the last three are guarded against cycles. A relation is made and undone
 * together with its partner, and back references are switched off for calls into a relation object
 * so that the sides do not answer each other endlessly. A child may also live inside its owner's
 * record, which reading, writing and sizing allow for.
 */
#include "store/objects/store_object.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/files/file.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/relation_link.h"
#include "store/objects/script_object.h"

namespace {

TClassFactory<CStoreObject> factory("Object");

CPersistentObject* AsPersistent(CScriptObject* object) {
  if (!object) return nullptr;
  return static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
}

CStoreObject* AsStoreObject(CScriptObject* object) {
  if (!object) return nullptr;
  return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
}

CRelationLink* AsRelationLink(CScriptObject* object) {
  if (!object) return nullptr;
  return static_cast<CRelationLink*>(object->GetInterface(kInterfaceRelation));
}

bool Answers(CScriptObject* object, int32_t kind) {
  return object && object->GetInterface(kind) != nullptr;
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

// Switches a relation object's back references off for one call into it.
class BackReferencesOff {
 public:
  explicit BackReferencesOff(CRelationLink* link) : link_(link) {
    link_->SetBackReferences(false);
  }
  // Runs on a throw as well, so the link is not left switched off. It switches back references on
  // without restoring an earlier state, so two of these must not overlap on one link.
  ~BackReferencesOff() { link_->SetBackReferences(true); }
  BackReferencesOff(const BackReferencesOff&) = delete;
  BackReferencesOff& operator=(const BackReferencesOff&) = delete;

 private:
  CRelationLink* link_;
};

}  // namespace

// The reserved words are refused in any letter case, so "objects" fails just as "Objects" does.
// Null and empty names fail before strcasecmp could see them.
bool IsValidEntryName(const char* name) {
  if (!name || !*name) return false;
  for (const char* reserved : {"Properties", "Objects", "Relations"}) {
    if (strcasecmp(name, reserved) == 0) return false;
  }
  return true;
}

// --- entries ---------------------------------------------------------------

CPersistentObject* CObjectEntry::GetEmbedded() const {
  CPersistentObject* child = GetLoadedPointer();
  // A new child that waits for its owner to be inserted also has id 0 and a loaded pointer, so the
  // child's own embedded mark has to decide.
  return GetObjectId() == 0 && child && child->IsEmbedded() ? child : nullptr;
}

void CObjectEntry::Read(CObjectStream& stream) {
  stream.ReadName(name);
  CObjectDatabase* database = stream.embedding();
  if (!database) {
    CObjectRef::Read(stream);
    return;
  }
  // With embedding on, a form number precedes what the entry holds: 0 for a plain reference, 1 for
  // a child's class name and stored form. Any other number is treated as a damaged record.
  const int32_t form = stream.ReadCount();
  if (form == 0) {
    CObjectRef::Read(stream);
    return;
  }
  if (form != 1) platform::ThrowFileError(platform::kFileErrorEndOfFile);
  std::string class_name;
  stream.ReadName(class_name);
  std::unique_ptr<CPersistentObject> child(
      CreateObjectByClassName(database, class_name.c_str()));
  // Only an embeddable class is ever written inside a record.
  if (!child || !child->IsEmbeddable()) platform::ThrowFileError(platform::kFileErrorEndOfFile);
  // The unique_ptr still owns the child here, so a throw from a damaged record destroys it; only
  // the release below hands it to the entry.
  child->Read(stream);
  // The owner is set once the whole record is read (CStoreObject::Read).
  child->SetEmbeddingOwner(nullptr);
  // Id 0 together with a loaded pointer is the state GetEmbedded recognises.
  SetObjectId(0);
  SetLoadedObject(child.release());
}

void CObjectEntry::Write(CObjectStream& stream) {
  stream.WriteName(name);
  CPersistentObject* child = GetEmbedded();
  // CStoreObject::Write turns embedding on as soon as one entry holds a child inside, so an entry
  // that takes this plain form has none to lose.
  if (!stream.embedding()) {
    CObjectRef::Write(stream);
    return;
  }
  stream.WriteCount(child ? 1 : 0);
  if (!child) {
    CObjectRef::Write(stream);
    return;
  }
  stream.WriteName(child->GetClassName());
  child->Write(stream);
  // The child has no record of its own, so being written here is its commit and its changed mark
  // must be cleared with it.
  child->StoredWithOwner();
}

int32_t CObjectEntry::GetStoredSize() {
  // A coded name saves at least the 3 bytes a form number takes, and a
  // child's own record (its header the form and class) bounds it inside.
  const int32_t own = 8 + static_cast<int32_t>(name.size());
  CPersistentObject* child = GetEmbedded();
  return child ? own + child->SerializedSize() : own;
}

void CRelationEntry::Read(CObjectStream& stream) {
  stream.ReadName(name);
  CObjectRef::Read(stream);
  stream.ReadName(partner_name);
  kind = stream.ReadInt32();
  key.Read(stream);
}

void CRelationEntry::Write(CObjectStream& stream) {
  stream.WriteName(name);
  CObjectRef::Write(stream);
  stream.WriteName(partner_name);
  stream.WriteInt32(kind);
  key.Write(stream);
}

int32_t CRelationEntry::GetStoredSize() {
  // The 16 covers four 4-byte numbers: two name lengths, the reference and the kind. With the name
  // "Author" and the partner "Books" the entry takes 16 + 6 + 5 = 27 bytes plus the key.
  return 16 + static_cast<int32_t>(name.size() + partner_name.size()) + key.GetStoredSize();
}

// --- construction and lookup -------------------------------------------------

CStoreObject::CStoreObject(CObjectDatabase* database) : CPersistentObject(database) {}

CStoreObject::~CStoreObject() {
  // Children kept inside go with the record (a new child set on a new
  // record stays the database's until it is inserted).
  for (auto& entry : objects_.entries()) {
    // GetEmbedded answers null for a child with its own record, and deleting null does nothing, so
    // such children stay with the database.
    delete entry->GetEmbedded();
  }
}

void* CStoreObject::GetInterface(int32_t kind) {
  if (kind == kInterfaceNamedLists) return static_cast<CStoreObject*>(this);
  return CPersistentObject::GetInterface(kind);
}

// Compares the entries in list order. A null name matches none, and `index` is written only when
// an entry is found, so callers must test the result before using it.
CObjectEntry* CStoreObject::FindObjectEntry(const char* name, int32_t* index) {
  for (int32_t i = 0; i < objects_.GetCount(); ++i) {
    if (NameEquals(objects_.GetAt(i)->name.c_str(), name)) {
      if (index) *index = i;
      return objects_.GetAt(i);
    }
  }
  return nullptr;
}

CRelationEntry* CStoreObject::FindRelationEntry(const char* name, int32_t* index) {
  for (int32_t i = 0; i < relations_.GetCount(); ++i) {
    if (NameEquals(relations_.GetAt(i)->name.c_str(), name)) {
      if (index) *index = i;
      return relations_.GetAt(i);
    }
  }
  return nullptr;
}

// The flags select the lists to search. A caller leaves out the list in which it handles an
// existing name itself: setting a property skips properties, because finding one there means
// replacing its value.
bool CStoreObject::IsNameTaken(const char* name, bool properties, bool objects, bool relations) {
  return (properties && properties_.Find(name)) || (objects && FindObjectEntry(name)) ||
         (relations && FindRelationEntry(name));
}

// --- properties -------------------------------------------------------------

const CValue& CStoreObject::GetProperty(const char* name) {
  const CNameValuePair* pair = properties_.Find(OrEmpty(name));
  return pair ? pair->value : CValue::Null;
}

// Answers null when the name is empty or already names a child or relation. Otherwise the object
// is marked changed before the caller has stored the value, so every successful call must be
// followed by that store.
CNameValuePair* CStoreObject::FindOrAddProperty(const char* name) {
  if (!name || !*name || IsNameTaken(name, false, true, true)) return nullptr;
  CNameValuePair* pair = properties_.Find(name);
  if (!pair) pair = properties_.AddNamed(name);
  // Callers set the value right away.
  SetModified();
  return pair;
}

int32_t CStoreObject::SetPropertyValue(const char* name, const CValue& value) {
  // An empty value means removal, and the answer is 1 even when there was no such property to
  // remove. Object references are refused because objects are held as children or relations, not
  // as properties.
  if (value.IsEmpty()) {
    RemoveProperty(name);
    return 1;
  }
  if (value.GetType() == CValue::kObjectRef) return 0;
  CNameValuePair* pair = FindOrAddProperty(name);
  if (!pair) return 0;
  pair->value.Assign(value);
  return 1;
}

void CStoreObject::SetProperty(const char* name, const CValue& value) {
  SetPropertyValue(name, value);
}

bool CStoreObject::RemoveProperty(const char* name) {
  int32_t position = 0;
  if (!properties_.Find(OrEmpty(name), &position)) return false;
  properties_.RemoveAt(position);
  SetModified();
  return true;
}

// This and the typed setters below drop the value without an error when the name is refused. None
// of them removes the property, as SetPropertyValue does for an empty value.
void CStoreObject::SetPropertyChars(const char* name, const char* text, int32_t length) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetText(text, length);
}

void CStoreObject::SetPropertyDateTime(const char* name, const CDateTime& value) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetDateTime(value);
}

void CStoreObject::SetPropertyTime(const char* name, const CTimeOfDay& value) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetTime(value);
}

void CStoreObject::SetPropertyDate(const char* name, const CDate& value) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetDate(value);
}

void CStoreObject::SetPropertyTimeStamp(const char* name, int32_t seconds) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetTimeStamp(seconds);
}

void CStoreObject::SetPropertyDouble(const char* name, double value) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetDouble(value);
}

void CStoreObject::SetPropertyInt(const char* name, int32_t value) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetInt(value);
}

void CStoreObject::SetPropertyUString(const char* name, const CUString& value) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetUString(value);
}

void CStoreObject::SetPropertyUTF16(const char* name, const char16_t* value) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetUTF16(value);
}

void CStoreObject::SetPropertyCString(const char* name, const std::string& value) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetCString(value);
}

void CStoreObject::SetPropertyText(const char* name, const char* text) {
  if (CNameValuePair* pair = FindOrAddProperty(name)) pair->value.SetText(text ? text : "");
}

// --- child objects ----------------------------------------------------------

bool CStoreObject::OwnsInMemory(CPersistentObject* owner, const CPersistentObject* target) {
  // Only children in memory matter: a stored child cannot own a new object's
  // owner, because children are new when they are set.
  std::vector<CPersistentObject*> pending{owner};
  // The explicit stack keeps a deep tree off the call stack, and the count ends the walk even when
  // children lead round in a circle. The starting object is not itself compared with `target`;
  // SetObject has ruled that case out beforehand.
  size_t visited = 0;
  while (!pending.empty() && visited < kMaxOwnershipWalk) {
    CStoreObject* record = AsStoreObject(pending.back());
    pending.pop_back();
    ++visited;
    if (!record) continue;
    for (auto& entry : std::as_const(record->objects_).entries()) {
      CPersistentObject* child = entry->FindLoaded(record->GetDatabase());
      if (child == target) return true;
      if (child) pending.push_back(child);
    }
  }
  return false;
}

CScriptObject* CStoreObject::GetObject(const char* name) {
  CObjectEntry* entry = FindObjectEntry(name);
  return entry ? entry->GetObject(GetDatabase()) : nullptr;
}

int32_t CStoreObject::SetObject(const char* name, CScriptObject* object) {
  if (!IsValidEntryName(name)) return 0;
  CPersistentObject* child = AsPersistent(object);
  if (!child || child->GetDatabase() != GetDatabase() || child == this) return 0;
  // A relation object belongs to a Relations entry, and an object with an id has already been
  // inserted, so neither can become a child here.
  if (Answers(child, kInterfaceRelation) || child->GetId() != 0) return 0;
  // One kept inside another record belongs to it, as a stored child would.
  if (child->IsEmbedded() && child->GetEmbeddingOwner() != this) return 0;
  // A record that owned one of its owners would delete itself for ever.
  if (OwnsInMemory(child, this)) return 0;
  CObjectEntry* entry = FindObjectEntry(name);
  if (entry) {
    CPersistentObject* old = entry->GetObject(GetDatabase());
    // Setting the child that is already there must not destroy it, so only a different old child
    // is dropped. The entry itself is reused and keeps its place in the list.
    if (old && old != child) DropChild(old);
  } else {
    if (IsNameTaken(name, true, false, true)) return 0;
    entry = objects_.AddNew();
    entry->name = name;
  }
  // A child goes inside this record if it may. Otherwise it is inserted at once when this object
  // has an id, or else stays in memory with id 0 until Insert reaches it.
  if (child->IsEmbedded() || (KeepsChildInside(child) && GetDatabase()->Embed(child, this))) {
    child->SetModified();
  } else if (GetId() != 0) {
    child->Insert();
  }
  entry->Set(child);
  SetModified();
  return 1;
}

int32_t CStoreObject::RemoveObject(const char* name) {
  int32_t index = 0;
  CObjectEntry* entry = FindObjectEntry(name, &index);
  if (!entry) return 0;
  // The child is reached through its entry, so it has to be dropped before the entry is removed.
  if (CPersistentObject* child = entry->GetObject(GetDatabase())) DropChild(child);
  objects_.RemoveAt(index);
  SetModified();
  return 1;
}

void CStoreObject::DropChild(CPersistentObject* child) {
  // An embedded child has no id, and Delete answers false without one, so the database has to
  // destroy it by the other route.
  if (child->IsEmbedded()) {
    GetDatabase()->DestroyEmbedded(child);
  } else {
    child->Delete();
  }
}

// --- relations --------------------------------------------------------------

CPersistentObject* CStoreObject::LoadRelationTarget(CRelationEntry& entry) {
  CPersistentObject* target = entry.GetObject(GetDatabase());
  // Kinds 2 to 4 refer to a relation object of this object's own, which must be bound to it before
  // its hooks can work. The other kinds refer to the partner itself and need no binding.
  if (!target || entry.kind < 2 || entry.kind > 4) return target;
  CRelationLink* link = AsRelationLink(target);
  if (!link) return nullptr;
  // Bound again to this instance whenever its binding was lost.
  if (link->GetOwner() != this || link->GetEntry() != &entry) link->Attach(this, &entry);
  return target;
}

CPersistentObject* CStoreObject::GetRelation(const char* name) {
  CRelationEntry* entry = FindRelationEntry(name);
  return entry ? LoadRelationTarget(*entry) : nullptr;
}

CPersistentObject* CStoreObject::GetRelationOfKind(const char* name, int32_t kind,
                                                   CRelationEntry** out_entry) {
  CRelationEntry* entry = FindRelationEntry(name);
  if (!entry || entry->kind != kind) return nullptr;
  // Set before the target is loaded, so a caller can have the entry and still get null as the
  // answer. With a missing name or another kind it stays untouched.
  if (out_entry) *out_entry = entry;
  return LoadRelationTarget(*entry);
}

// Kinds 0 and 1 link to an existing object, while 2, 3 and 4 take over a new relation object. The
// partner's side of kind 0 is 0, of 1 is 2, of 3 is 3 and of 4 is 5. Kind 5 is refused here
// because it is made only from the index's side, with its key. Both sides refer to each other by
// id, so this object must be inserted first.
bool CStoreObject::AddRelation(const char* name, CScriptObject* object, const char* partner_name,
                               int32_t kind) {
  if (GetId() == 0 || Answers(this, kInterfaceRelation) || !IsValidEntryName(name)) return false;
  CPersistentObject* other = AsPersistent(object);
  if (!other || other->GetDatabase() != GetDatabase()) return false;
  // Existing relations are left out of this test: LinkObject points one at a new partner, and
  // AttachRelationObject refuses one.
  if (!partner_name || !*partner_name || IsNameTaken(name, true, true, false)) return false;
  switch (kind) {
    case 0:
    case 1:
      return LinkObject(name, other, partner_name, kind);
    case 2:
    case 3:
    case 4:
      return AttachRelationObject(name, other, partner_name, kind);
    default:
      return false;
  }
}

// For kind 1 the partner must already hold a kind 2 collection under the partner name. Linking
// "Author" to an object with partner name "Books" puts this object into that object's "Books", and
// fails if there is none.
bool CStoreObject::MakeReverseLink(CStoreObject& other, const char* name,
                                   const char* partner_name, int32_t kind) {
  if (kind == 0) return other.AddRelationEntry(partner_name, this, name, 0, nullptr);
  return other.AddToRelation(partner_name, this, name, 2);
}

bool CStoreObject::LinkObject(const char* name, CPersistentObject* other_object,
                              const char* partner_name, int32_t kind) {
  if (other_object->GetId() == 0 || Answers(other_object, kInterfaceRelation)) return false;
  CStoreObject* other = AsStoreObject(other_object);
  if (!other) return false;
  // A link from a name to itself on one object would need two entries of
  // one name.
  if (other == this && strcasecmp(name, partner_name) == 0) return false;
  int32_t index = 0;
  CRelationEntry* existing = FindRelationEntry(name, &index);
  if (existing) {
    if (existing->kind != kind) return false;
    // The old partner is released before the new link is made. Linking again to the same partner
    // would otherwise fail, since its entry would still occupy the partner name.
    DetachRelation(*existing);
  }
  if (!MakeReverseLink(*other, name, partner_name, kind)) {
    if (existing) {
      // The entry no longer describes a link that exists on the other side.
      FindRelationEntry(name, &index);
      // The index was looked up again just above, because undoing a link between two names of this
      // same object removes an entry and can shift the others.
      relations_.RemoveAt(index);
      SetModified();
    }
    return false;
  }
  // Looked up afresh, because the reverse link may have changed this very list when the partner is
  // this object.
  CRelationEntry* entry = FindRelationEntry(name);
  if (!entry) {
    entry = relations_.AddNew();
    entry->name = name;
    entry->kind = kind;
  }
  entry->partner_name = partner_name;
  entry->Set(other);
  SetModified();
  return true;
}

bool CStoreObject::AttachRelationObject(const char* name, CPersistentObject* object,
                                        const char* partner_name, int32_t kind) {
  if (object->GetId() != 0) return false;
  CRelationLink* link = AsRelationLink(object);
  const int32_t needed = kind == 4 ? kInterfaceMapIndex : kInterfaceObjectCollection;
  if (!link || !Answers(object, needed) || FindRelationEntry(name)) return false;
  auto entry = std::unique_ptr<CRelationEntry>(new (std::nothrow) CRelationEntry());
  if (!entry) throw kErrorOutOfMemory;
  entry->name = name;
  entry->partner_name = partner_name;
  entry->kind = kind;
  // Attach copies the entry's name and keeps its address, so the name is filled in beforehand. The
  // entry joins the list only afterwards, which leaves the list unchanged on refusal; moving the
  // unique_ptr does not move the entry.
  if (!link->Attach(this, entry.get())) return false;
  CRelationEntry* kept = entry.get();
  relations_.entries().push_back(std::move(entry));
  object->Insert();
  // Set after Insert, so that the entry refers to an object that already has its id.
  kept->Set(object);
  SetModified();
  return true;
}

void CStoreObject::RemoveRelationAt(int32_t index) {
  relations_.RemoveAt(index);
  SetModified();
}

bool CStoreObject::RemoveRelation(const char* name) {
  CRelationEntry* entry = FindRelationEntry(name);
  if (!entry) return false;
  // The other side is undone while the entry still exists, because its target, names and key are
  // read from it.
  DetachRelation(*entry);
  // Undoing the other side may have changed the list (a link to itself).
  int32_t index = 0;
  if (FindRelationEntry(name, &index)) RemoveRelationAt(index);
  return true;
}

// Undoes only the far side and leaves this object's own entry to the caller. Kinds 2 to 4 delete
// their relation object, 0 removes the partner's matching entry, and 1 and 5 take this object out
// of the partner's collection or index. A target that cannot be loaded leaves nothing to undo.
void CStoreObject::DetachRelation(CRelationEntry& entry) {
  CPersistentObject* target = LoadRelationTarget(entry);
  if (!target) return;
  // Copied because the calls below can change this object's own relation list when the partner is
  // this object, and their arguments must outlast that.
  const std::string name = entry.name;
  const std::string partner = entry.partner_name;
  switch (entry.kind) {
    case 2:
    case 3:
    case 4:
      target->Delete();
      return;
    case 0:
      if (CStoreObject* other = AsStoreObject(target)) {
        other->RemoveRelationEntry(partner.c_str(), this, name.c_str(), 0);
      }
      return;
    case 1:
      if (CStoreObject* other = AsStoreObject(target)) {
        other->RemoveFromRelation(partner.c_str(), this, name.c_str(), 2);
      }
      return;
    case 5:
      if (CStoreObject* other = AsStoreObject(target)) {
        const CValue key(entry.key);
        other->RemoveFromIndex(partner.c_str(), this, name.c_str(), key);
      }
      return;
    default:
      return;
  }
}

// Writes this side alone and does not call the partner, which is the one asking. An existing
// relation of the name is refused rather than replaced, so the old one must be detached first.
bool CStoreObject::AddRelationEntry(const char* name, CPersistentObject* object,
                                    const char* partner_name, int32_t kind, const CValue* key) {
  if (!IsValidEntryName(name) || IsNameTaken(name, true, true, true)) return false;
  CRelationEntry* entry = relations_.AddNew();
  entry->name = name;
  entry->partner_name = OrEmpty(partner_name);
  entry->kind = kind;
  entry->Set(object);
  if (key && key->GetType() != CValue::kNull) entry->key.Assign(*key);
  SetModified();
  return true;
}

bool CStoreObject::AddToRelation(const char* name, CPersistentObject* object, const char*,
                                 int32_t kind) {
  CPersistentObject* relation = GetRelationOfKind(name, kind);
  CRelationLink* link = AsRelationLink(relation);
  auto* collection =
      relation ? static_cast<CObjectCollection*>(relation->GetInterface(kInterfaceObjectCollection))
               : nullptr;
  if (!link || !collection) return false;
  // With back references on, OnAdd would ask the member for the side that the caller is already
  // making, giving a second entry or an endless exchange.
  BackReferencesOff off(link);
  return collection->Add(object) != 0;
}

bool CStoreObject::RemoveRelationEntry(const char* name, CPersistentObject* owner,
                                       const char* partner_name, int32_t kind) {
  int32_t index = 0;
  CRelationEntry* entry = FindRelationEntry(name, &index);
  if (!entry || entry->kind != kind || !NameEquals(entry->partner_name.c_str(), partner_name)) {
    return false;
  }
  CPersistentObject* target = entry->GetObject(GetDatabase());
  // A target that no longer loads passes, so an entry whose partner is gone can still be removed;
  // a different living partner keeps its entry.
  if (target && target != owner) return false;
  RemoveRelationAt(index);
  return true;
}

// Finds the relation object by name, kind and partner name, and gives the requested interface with
// its link. `interface` may be used only when the answer is not null, and must be cast to the type
// that belongs to `interface_kind`.
CRelationLink* CStoreObject::RelationLinkFor(const char* name, int32_t kind,
                                             const char* partner_name, int32_t interface_kind,
                                             void** interface) {
  CRelationEntry* entry = nullptr;
  CPersistentObject* relation = GetRelationOfKind(name, kind, &entry);
  if (!relation || !NameEquals(entry->partner_name.c_str(), partner_name)) return nullptr;
  CRelationLink* link = AsRelationLink(relation);
  *interface = relation->GetInterface(interface_kind);
  return *interface ? link : nullptr;
}

bool CStoreObject::RemoveFromRelation(const char* name, CPersistentObject* object,
                                      const char* partner_name, int32_t kind) {
  void* interface = nullptr;
  CRelationLink* link =
      RelationLinkFor(name, kind, partner_name, kInterfaceObjectCollection, &interface);
  if (!link) return false;
  BackReferencesOff off(link);
  return static_cast<CObjectCollection*>(interface)->RemoveObject(object) != 0;
}

bool CStoreObject::RemoveFromIndex(const char* name, CPersistentObject* owner,
                                   const char* partner_name, const CValue& key) {
  void* interface = nullptr;
  CRelationLink* link = RelationLinkFor(name, 4, partner_name, kInterfaceMapIndex, &interface);
  if (!link || !owner) return false;
  BackReferencesOff off(link);
  // The index is searched by key and id, so the key kept in the member's kind 5 entry must be the
  // one the index files it under. UpdateRelationValue keeps the two in step when a key changes.
  return static_cast<CMapIndex*>(interface)->Remove(key, owner->GetId()) != 0;
}

// Changes only the member's copy of the key; the index calls this through OnKeyChange and moves
// the member itself. The entry must be of kind 5 and lead back to the calling owner.
bool CStoreObject::UpdateRelationValue(const char* name, CPersistentObject* owner,
                                       const char* partner_name, const CValue& key) {
  CRelationEntry* entry = FindRelationEntry(name);
  if (!entry || entry->kind != 5 || !NameEquals(entry->partner_name.c_str(), partner_name)) {
    return false;
  }
  CPersistentObject* target = entry->GetObject(GetDatabase());
  if (target && target != owner) return false;
  entry->key.Assign(key);
  SetModified();
  return true;
}

// --- persistence ------------------------------------------------------------

void CStoreObject::Insert() {
  CPersistentObject::Insert();
  for (auto& entry : std::as_const(objects_).entries()) {
    if (entry->GetObjectId() != 0) continue;
    CPersistentObject* child = entry->GetObject(GetDatabase());
    if (!child || child->IsEmbedded()) continue;
    if (child->GetId() == 0) child->Insert();
    // Set again because the entry was made while the child still had id 0.
    entry->Set(child);
  }
}

// Marks an object as being walked for the length of a walk over its
// children, so that children that lead back to it (only a damaged file can
// hold such a cycle) end the walk instead of recursing for ever.
class CStoreObject::WalkGuard {
 public:
  // The flag is a plain bool that the destructor clears, so walks over one object must not nest.
  // Delete, IsClean and Unload therefore test `walking_` before they make a guard.
  explicit WalkGuard(CStoreObject& object) : object_(object) { object_.walking_ = true; }
  ~WalkGuard() { object_.walking_ = false; }
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;

 private:
  CStoreObject& object_;
};

bool CStoreObject::Delete() {
  if (GetId() == 0 || walking_) return false;
  {
    WalkGuard guard(*this);
    for (auto& entry : std::as_const(objects_).entries()) {
      // An embedded child has no id and answers false here; it is destroyed with this object
      // instead.
      if (CPersistentObject* child = entry->GetObject(GetDatabase())) child->Delete();
    }
  }
  // Undoing the other sides may reach back into this object (a link to
  // itself, a member of its own collection), so every entry is undone from a
  // list of its own, kept alive until this object is gone.
  CRelationList::Entries relations;
  relations.swap(relations_.entries());
  // With the list now empty, a partner that calls back finds no entry here.
  // CRelationLink::Revalidate takes the missing name as an owner dismantling its relations and
  // keeps the link bound.
  for (auto& entry : relations) DetachRelation(*entry);
  return CPersistentObject::Delete();
}

bool CStoreObject::IsClean() {
  if (!CPersistentObject::IsClean()) return false;
  // Reached when a child leads back to an object already being tested. Answering true leaves the
  // verdict to the outer walk, so a cycle alone does not count as a change.
  if (walking_) return true;
  WalkGuard guard(*this);
  for (auto& entry : std::as_const(objects_).entries()) {
    // Only children in memory are asked: one that is not loaded cannot hold an uncommitted change,
    // and loading it just to test it would be wasted work.
    CPersistentObject* child = entry->FindLoaded(GetDatabase());
    if (child && !child->IsClean()) return false;
  }
  return true;
}

bool CStoreObject::Unload() {
  // IsClean finishes its own walk before the guard below is made, so it cannot clear the flag
  // during the unloading.
  if (walking_ || !IsClean()) return false;
  {
    WalkGuard guard(*this);
    for (auto& entry : std::as_const(objects_).entries()) {
      CPersistentObject* child = entry->FindLoaded(GetDatabase());
      // One kept inside goes with this object.
      if (!child || child->IsEmbedded()) continue;
      if (!child->Unload()) return false;
      // Cleared as soon as the child is gone, so that the entry holds no dangling pointer if a
      // later child refuses and this object stays in memory.
      entry->SetLoadedObject(nullptr);
    }
  }
  return CPersistentObject::Unload();
}

void CStoreObject::Read(CObjectStream& stream) {
  properties_.Read(stream);
  objects_.Read(stream);
  for (auto& entry : objects_.entries()) {
    if (CPersistentObject* child = entry->GetEmbedded()) child->SetEmbeddingOwner(this);
  }
  // The children's entries alone carry forms.
  CObjectDatabase* embedding = stream.embedding();
  stream.set_embedding(nullptr);
  relations_.Read(stream);
  // Put back so that whoever passed the stream in finds its setting unchanged.
  stream.set_embedding(embedding);
}

void CStoreObject::Write(CObjectStream& stream) {
  properties_.Write(stream);
  for (auto& entry : std::as_const(objects_).entries()) {
    // One embedded child switches the whole list to entries with form numbers, so this must be
    // settled before the first entry is written. A list without any keeps the plain form.
    if (entry->GetEmbedded()) {
      stream.set_embedding(GetDatabase());
      break;
    }
  }
  objects_.Write(stream);
  relations_.Write(stream);
}

void CStoreObject::PrepareForStore() {
  for (auto& entry : std::as_const(objects_).entries()) {
    // Looks for children that have an id and are already in memory; none is loaded for this. It
    // has to happen before sizing, because a child taken inside adds its own record's size to this
    // one.
    if (entry->GetObjectId() == 0) continue;
    CPersistentObject* child = entry->FindLoaded(GetDatabase());
    if (!child || !KeepsChildInside(child) || !GetDatabase()->Embed(child, this)) continue;
    // Embedding took the child's id away, so the entry is set again to drop the old id;
    // GetEmbedded would not recognise the child otherwise.
    entry->Set(child);
    child->SetModified();
  }
}

// Must cover everything Write puts out. For a class name of 6 letters the header is 12 + 6 = 18
// bytes, and an empty property list adds 4, before children and relations are counted. Embedded
// children are included through their entries.
int32_t CStoreObject::SerializedSize() {
  return GetHeaderSize() + properties_.GetStoredSize() + objects_.GetStoredSize() +
         relations_.GetStoredSize();
}
