// CRelation ("Relation"): a "List" that refers to its members instead of
// owning them. It carries the relation interface (interface kind 6) of the
// owner's Relations entry that holds it, and its member hooks go through
// that interface: a member enters only when the link makes the other side
// (the member must be stored and the relation attached to its owner), and
// leaving or deleting the relation only undoes the other side. A relation
// never stores or deletes a member, and it does not offer the two
// operations that add or remove entries without the hooks.
#ifndef STORE_RECORDS_RELATION_H_
#define STORE_RECORDS_RELATION_H_

#include <cstdint>

#include "store/objects/relation_link.h"
#include "store/records/list.h"

class CRelation : public CList, public CRelationLink {
 public:
  explicit CRelation(CObjectDatabase* database);
  ~CRelation() override;

  const char* GetClassName() override { return "Relation"; }
  // Kind 6 is the relation interface, kind 5 the object collection.
  void* GetInterface(int32_t kind) override;
  int32_t StoreMember(CPersistentObject* member) override;
  // 0 for a member that cannot be loaded (nullptr).
  int32_t ReleaseMember(CPersistentObject* member) override;
  int32_t AddWithoutStoring(CScriptObject* object) override;
  int32_t RemoveWithoutReleasing(CScriptObject* object) override;
};

#endif  // STORE_RECORDS_RELATION_H_
