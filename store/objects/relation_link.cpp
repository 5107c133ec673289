#include "store/objects/relation_link.h"

#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"

namespace {

CStoreObject* AsStoreObject(CPersistentObject* object) {
  if (!object) return nullptr;
  return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
}

}  // namespace

void CRelationLink::Revalidate() {
  if (!owner_ || epoch_ == CObjectDatabase::GetDestroyEpoch()) return;
  bool bound = database_->GetLoadedObject(owner_id_) == owner_;
  if (bound) {
    // An owner reloaded since may sit at the very address of the instance
    // the link was bound to; its entry, found again by name, tells them
    // apart. No entry of the name means the bound owner is taking its
    // relations apart itself, and keeps the entry alive while it does.
    const CRelationEntry* found = owner_->FindRelationEntry(entry_name_.c_str());
    bound = !found || found == entry_;
  }
  if (!bound) {
    owner_ = nullptr;
    entry_ = nullptr;
  }
  epoch_ = CObjectDatabase::GetDestroyEpoch();
}

CStoreObject* CRelationLink::GetOwner() {
  Revalidate();
  return owner_;
}

CRelationEntry* CRelationLink::GetEntry() {
  Revalidate();
  return entry_;
}

bool CRelationLink::Attach(CStoreObject* owner, CRelationEntry* entry) {
  CStoreObject* bound = GetOwner();
  // The owner itself may bind again: it knows its current entry.
  if ((bound && bound != owner) || !owner || !entry) return false;
  owner_ = owner;
  entry_ = entry;
  entry_name_ = entry->name;
  database_ = owner->GetDatabase();
  owner_id_ = owner->GetId();
  epoch_ = CObjectDatabase::GetDestroyEpoch();
  return true;
}

bool CRelationLink::OnAdd(CPersistentObject* member, const CValue& key) {
  CStoreObject* owner = GetOwner();
  if (!owner || !entry_ || !member || member->GetId() == 0) return false;
  if (!back_references_) return true;
  CStoreObject* other = AsStoreObject(member);
  if (!other) return false;
  const char* partner = entry_->partner_name.c_str();
  const char* name = entry_->name.c_str();
  switch (entry_->kind) {
    case 2:
      return other->AddRelationEntry(partner, owner, name, 1, nullptr);
    case 3:
      return other->AddToRelation(partner, owner, name, 3);
    case 4:
      return other->AddRelationEntry(partner, owner, name, 5, &key);
    default:
      return false;
  }
}

bool CRelationLink::OnRemove(CPersistentObject* member) {
  CStoreObject* owner = GetOwner();
  if (!owner || !entry_ || !member) return false;
  CStoreObject* other = AsStoreObject(member);
  if (!other) return false;
  if (!back_references_) return true;
  const char* partner = entry_->partner_name.c_str();
  const char* name = entry_->name.c_str();
  switch (entry_->kind) {
    case 2:
      return other->RemoveRelationEntry(partner, owner, name, 1);
    case 3:
      return other->RemoveFromRelation(partner, owner, name, 3);
    case 4:
      return other->RemoveRelationEntry(partner, owner, name, 5);
    default:
      return false;
  }
}

bool CRelationLink::OnKeyChange(CObjectRef& member, const CValue& key) {
  CStoreObject* owner = GetOwner();
  if (!owner || !entry_) return false;
  CStoreObject* other = AsStoreObject(member.GetObject(owner->GetDatabase()));
  if (!other) return false;
  if (!back_references_) return true;
  if (entry_->kind != 4) return false;
  return other->UpdateRelationValue(entry_->partner_name.c_str(), owner, entry_->name.c_str(),
                                    key);
}
