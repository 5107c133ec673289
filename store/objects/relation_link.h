// CRelationLink: the relation interface (interface kind 6) that every
// relation object carries: the "Relation" list and the relation forms of
// the ordered maps.
//
// A relation object belongs to one Relations entry of one generic object,
// its owner (relation kinds 2, 3 and 4). When a member enters or leaves the
// relation object, the link makes or undoes the other side in the member,
// so that both sides always agree. Back references are switched off for
// exactly the length of a call that one side makes into the other side's
// relation object, so a link is made or undone once on each side and never
// loops.
//
// The link keeps pointers to its owner and the owner's entry. They are
// checked against the owner's database whenever any object was destroyed
// since they were set, so an unloaded or deleted owner leaves the link
// unbound instead of dangling (also when the reloaded owner took the old
// instance's address); the owner binds it again when it next reaches the
// relation object.
//
// A relation object derives from CPersistentObject and CRelationLink and
// answers GetInterface(kInterfaceRelation) with
// static_cast<CRelationLink*>(this). Its store hook calls OnAdd, its release
// hook OnRemove and a keyed one OnKeyChange before re-keying a member.
#ifndef STORE_OBJECTS_RELATION_LINK_H_
#define STORE_OBJECTS_RELATION_LINK_H_

#include <cstdint>
#include <string>

class CObjectDatabase;
class CObjectRef;
class CPersistentObject;
class CRelationEntry;
class CStoreObject;
class CValue;

class CRelationLink {
 public:
  virtual ~CRelationLink() = default;

  // Binds the link to its owner and entry; false when it is bound to
  // another owner.
  virtual bool Attach(CStoreObject* owner, CRelationEntry* entry);
  virtual void SetBackReferences(bool on) { back_references_ = on; }
  // Called before a member enters the relation object; it may enter only
  // when this answers true.
  virtual bool OnAdd(CPersistentObject* member, const CValue& key);
  // Called when a member leaves the relation object.
  virtual bool OnRemove(CPersistentObject* member);
  // Called when a member's key changes in a keyed relation object.
  virtual bool OnKeyChange(CObjectRef& member, const CValue& key);

  // The owner and its entry, or nullptr while unbound.
  CStoreObject* GetOwner();
  CRelationEntry* GetEntry();
  bool HasBackReferences() const { return back_references_; }

 private:
  // Drops the binding when the owner is no longer the instance in memory.
  void Revalidate();

  CStoreObject* owner_ = nullptr;
  CRelationEntry* entry_ = nullptr;
  std::string entry_name_;
  CObjectDatabase* database_ = nullptr;
  int32_t owner_id_ = 0;
  uint32_t epoch_ = 0;
  bool back_references_ = true;
};

#endif  // STORE_OBJECTS_RELATION_LINK_H_
