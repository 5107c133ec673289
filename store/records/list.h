// CList ("List"): a stored, ordered list of member objects of its own
// database, offered as an object collection (interface kind 5), which owns
// its members: adding stores a new object in the database, removing deletes
// it, and deleting the list deletes every member.
//
// What a list does with a member that enters or leaves is in two hooks,
// StoreMember and ReleaseMember; CRelation ("Relation") replaces them to
// refer to stored members instead. An id occurs at most once in a list.
// The list owns its entries (object references holding the member's id and,
// once loaded, the member), never the members themselves: a removed entry
// is freed whatever the release hook did.
//
// The property "Reverse" (not stored) makes enumeration run from the last
// entry to the first. The list is its own enumerator; members that can no
// longer be loaded are passed over. Every change marks the list modified.
//
// Stored form after the record header: int32 count, then each member's
// int32 id in list order.
#ifndef STORE_RECORDS_LIST_H_
#define STORE_RECORDS_LIST_H_

#include <cstdint>

#include "store/objects/object_collection.h"
#include "store/objects/object_ref.h"
#include "store/objects/persistent_object.h"
#include "store/objects/stored_list.h"

class CList : public CPersistentObject, public CObjectCollection, public CObjectEnumerator {
 public:
  explicit CList(CObjectDatabase* database);

  using CObjectCollection::RemoveObject;
  using CPersistentObject::RemoveObject;

  const char* GetClassName() override { return "List"; }
  // Kind 5 is the object collection; other kinds as the persistent base.
  void* GetInterface(int32_t kind) override;
  // "Reverse": enumeration from the last entry when the integer is not 0.
  void SetProperty(const char* name, const CValue& value) override;
  void SetPropertyInt(const char* name, int32_t value) override;
  // Releases every member (a "List" deletes them), then deletes the list.
  bool Delete() override;
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t SerializedSize() override;

  // Before a member enters: a "List" inserts a new object into the database
  // (1) and refuses one that already has an id (0).
  virtual int32_t StoreMember(CPersistentObject* member);
  // After a member's entry is chosen for removal (the member may be
  // nullptr): a "List" deletes the member and answers 1.
  virtual int32_t ReleaseMember(CPersistentObject* member);

  // Inserts before the entry at `position` (a position outside the list
  // appends). 0 when the list is not stored yet, the object is of another
  // database or already an entry, or the store hook refuses; error 2 when
  // memory runs out.
  int32_t InsertAt(int32_t position, CScriptObject* object);

  int32_t GetCount() override { return entries_.GetCount(); }
  bool IsEmpty() override { return entries_.GetCount() == 0; }
  int32_t Add(CScriptObject* object) override { return AddTail(object); }
  int32_t AddHead(CScriptObject* object) override { return InsertAt(0, object); }
  int32_t AddTail(CScriptObject* object) override { return InsertAt(-1, object); }
  // Runs the release hook; the entry goes only when the hook answers 1.
  int32_t Remove(int32_t id) override;
  int32_t RemoveObject(CScriptObject* object) override;
  int32_t RemoveHead() override;
  int32_t RemoveTail() override;
  // Runs the release hook for every member, then empties the list.
  void RemoveAll() override;
  bool Contains(int32_t id) override { return IndexOf(id) >= 0; }
  bool ContainsObject(CScriptObject* object) override;
  CScriptObject* Get(int32_t id) override;
  CScriptObject* GetHead() override;
  CScriptObject* GetTail() override;
  int32_t OrderUp(int32_t id) override;
  int32_t OrderDown(int32_t id) override;
  int32_t OrderTop(int32_t id) override;
  int32_t OrderBottom(int32_t id) override;
  CObjectEnumerator* GetEnumerator() override;
  // A stored object of this database as a new last entry, without the
  // store hook; and removal of an object's entry without the release hook.
  int32_t AddWithoutStoring(CScriptObject* object) override;
  int32_t RemoveWithoutReleasing(CScriptObject* object) override;

  bool HasNext() override;
  CScriptObject* Next() override;

  bool IsReverse() const { return reverse_; }
  // The member id of the entry at the index, without loading the member;
  // 0 outside the list.
  int32_t GetIdAt(int32_t index);

 protected:
  // The member's persistent object when it belongs to this database.
  CPersistentObject* OwnMember(CScriptObject* object);
  int32_t IndexOf(int32_t id) const;

 private:
  using EntryList = TStoredList<CObjectRef, 4>;

  CPersistentObject* MemberAt(int32_t index);
  int32_t RemoveAtIndex(int32_t index);
  // Moves the entry at `from` to stand at `to`; 0 when either lies outside
  // the list or they are the same place.
  int32_t MoveEntry(int32_t from, int32_t to);
  void ReleaseAll();

  EntryList entries_;
  int32_t position_ = -1;
  bool reverse_ = false;
};

#endif  // STORE_RECORDS_LIST_H_
