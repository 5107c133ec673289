// CStoreObject (class name "Object"): the generic stored record.
//
// Three named lists: Properties (name to value), Objects (name to a child
// object the record owns) and Relations (name to another object, with the
// name of the matching relation on the other side, a relation kind and,
// for kind 5, the key under which this object sits in the other side's
// index). Names are compared without regard to ASCII case, and one name is
// used by at most one entry across the three lists. Children and relations
// may not be named "", "Properties", "Objects" or "Relations".
//
// Relation kinds, and what the other side holds:
//   0  a link to another generic object; it links back with kind 0
//   1  a link to the owner of a collection; its kind-2 relation holds us
//   2  owns a collection (a relation object); each member links back, kind 1
//   3  owns a collection; each member's own kind-3 relation holds us
//   4  owns a keyed index; each member links back with kind 5 and its key
//   5  a member of another object's kind-4 index
// Every operation keeps both sides consistent: making, removing and
// deleting undo or make the other side as well. Relation objects (kinds 2
// to 4) belong to their owner: inserted with the relation, deleted with it.
//
// A child that KeepsChildInside accepts (an embeddable class) is kept
// inside the record rather than as a record of its own: it has no id, is
// written and read with the record, and goes with it.
//
// Stored form after the record header: the Properties, Objects and
// Relations lists in this order (see the entry classes for their forms).
#ifndef STORE_OBJECTS_STORE_OBJECT_H_
#define STORE_OBJECTS_STORE_OBJECT_H_

#include <cstdint>
#include <string>

#include "store/objects/object_ref.h"
#include "store/objects/persistent_object.h"
#include "store/objects/property_list.h"
#include "store/objects/stored_list.h"
#include "store/objects/value.h"

class CRelationLink;

// A child entry: name as text, then the child's int32 id; in a record that
// keeps children inside it, a form number between them, and for a child
// kept inside (no id) the child's class name and stored form in place of
// the id (CObjectStream).
class CObjectEntry : public CObjectRef {
 public:
  static constexpr int32_t kMinStoredSize = 8;

  // The child kept inside the record, or null.
  CPersistentObject* GetEmbedded() const;

  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override;

  std::string name;
};

// A relation entry: name as text, int32 object id, partner name as text,
// int32 kind, key value.
class CRelationEntry : public CObjectRef {
 public:
  static constexpr int32_t kMinStoredSize = 20;

  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override;

  std::string name;
  std::string partner_name;
  int32_t kind = 0;
  CValue key;
};

using CObjectList = TStoredList<CObjectEntry, CObjectEntry::kMinStoredSize>;
using CRelationList = TStoredList<CRelationEntry, CRelationEntry::kMinStoredSize>;

class CStoreObject : public CPersistentObject {
 public:
  explicit CStoreObject(CObjectDatabase* database);
  ~CStoreObject() override;

  // Script-object operations.
  void* GetInterface(int32_t kind) override;
  const CValue& GetProperty(const char* name) override;
  void SetPropertyChars(const char* name, const char* text, int32_t length) override;
  void SetPropertyDateTime(const char* name, const CDateTime& value) override;
  void SetPropertyTime(const char* name, const CTimeOfDay& value) override;
  void SetPropertyDate(const char* name, const CDate& value) override;
  void SetPropertyTimeStamp(const char* name, int32_t seconds) override;
  void SetPropertyDouble(const char* name, double value) override;
  void SetPropertyInt(const char* name, int32_t value) override;
  void SetPropertyUString(const char* name, const CUString& value) override;
  void SetPropertyUTF16(const char* name, const char16_t* value) override;
  void SetPropertyCString(const char* name, const std::string& value) override;
  // A null text stores the empty text.
  void SetPropertyText(const char* name, const char* text) override;
  // An empty value removes the property; an object reference is refused.
  void SetProperty(const char* name, const CValue& value) override;
  void ResetProperty(const char* name) override { RemoveProperty(name); }
  CScriptObject* GetObject(const char* name) override;
  // Takes a new object of this database as the child of that name; an old
  // child of the name is deleted.
  int32_t SetObject(const char* name, CScriptObject* object) override;
  int32_t RemoveObject(const char* name) override;

  // Persistence.
  const char* GetClassName() override { return "Object"; }
  // Whether a child set under a name is kept inside this record; the
  // generic record keeps every child as a record of its own.
  virtual bool KeepsChildInside(CPersistentObject*) { return false; }
  // Takes the loaded children it would now keep inside, that earlier
  // commits stored as records of their own, into the record.
  void PrepareForStore() override;
  void Insert() override;
  bool Delete() override;
  bool IsClean() override;
  bool Unload() override;
  bool IsStowable() override { return !walking_; }
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t SerializedSize() override;

  // Operations of the generic object, in their table order.
  virtual CPersistentObject* GetRelationOfKind(const char* name, int32_t kind,
                                               CRelationEntry** entry = nullptr);
  virtual CPersistentObject* GetRelation(const char* name);
  virtual bool AddRelation(const char* name, CScriptObject* object, const char* partner_name,
                           int32_t kind);
  virtual bool RemoveRelation(const char* name);
  // The pair of that name, appended with a null value when missing; the
  // object is marked changed either way. nullptr for an empty name or one
  // taken by a child or a relation.
  virtual CNameValuePair* FindOrAddProperty(const char* name);

  // Non-zero when set; an empty value removes instead.
  int32_t SetPropertyValue(const char* name, const CValue& value);
  bool RemoveProperty(const char* name);

  // What the other side of a relation and the relation objects call.
  bool AddRelationEntry(const char* name, CPersistentObject* object, const char* partner_name,
                        int32_t kind, const CValue* key);
  bool AddToRelation(const char* name, CPersistentObject* object, const char* partner_name,
                     int32_t kind);
  bool RemoveRelationEntry(const char* name, CPersistentObject* owner, const char* partner_name,
                           int32_t kind);
  bool RemoveFromRelation(const char* name, CPersistentObject* object, const char* partner_name,
                          int32_t kind);
  bool RemoveFromIndex(const char* name, CPersistentObject* owner, const char* partner_name,
                       const CValue& key);
  bool UpdateRelationValue(const char* name, CPersistentObject* owner,
                           const char* partner_name, const CValue& key);

  // The lists themselves, for tools and derived classes.
  CPropertyList& properties() { return properties_; }
  CObjectList& objects() { return objects_; }
  CRelationList& relations() { return relations_; }
  CObjectEntry* FindObjectEntry(const char* name, int32_t* index = nullptr);
  CRelationEntry* FindRelationEntry(const char* name, int32_t* index = nullptr);

  // Whether `target` is among the children in memory below `owner`.
  static bool OwnsInMemory(CPersistentObject* owner, const CPersistentObject* target);

 private:
  static constexpr size_t kMaxOwnershipWalk = 100000;
  class WalkGuard;

  bool IsNameTaken(const char* name, bool properties, bool objects, bool relations);
  // Deletes a child, or destroys one kept inside.
  void DropChild(CPersistentObject* child);
  CPersistentObject* LoadRelationTarget(CRelationEntry& entry);
  bool LinkObject(const char* name, CPersistentObject* other, const char* partner_name,
                  int32_t kind);
  bool MakeReverseLink(CStoreObject& other, const char* name, const char* partner_name,
                       int32_t kind);
  bool AttachRelationObject(const char* name, CPersistentObject* object,
                            const char* partner_name, int32_t kind);
  void DetachRelation(CRelationEntry& entry);
  void RemoveRelationAt(int32_t index);
  // The relation object of a kind-2..4 entry with its link, checked against
  // the partner name and the interface kind it must answer.
  CRelationLink* RelationLinkFor(const char* name, int32_t kind, const char* partner_name,
                                 int32_t interface_kind, void** interface);

  CPropertyList properties_;
  CObjectList objects_;
  CRelationList relations_;
  bool walking_ = false;  // a walk over the children is running
};

// Whether a name may name a child or a relation.
bool IsValidEntryName(const char* name);

#endif  // STORE_OBJECTS_STORE_OBJECT_H_
