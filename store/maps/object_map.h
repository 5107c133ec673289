// CObjectMap: the ordered map of the object store, a persistent object that
// keeps references to member objects of its own database sorted by a key.
//
// The map stores only its member count and the id of its root node; the
// entries live in a tree of CObjectMapNode objects below it, loaded one by
// one where an operation passes. The map is written once over an abstract
// key: each key family (text, Unicode text, numbers, dates, timestamps)
// derives an abstract class that supplies the key operations (AcceptsKey,
// CompareKey, SetEntryKey, NewEntry) and a node factory (CreateNode), and
// the registered map classes derive from that. Module classes derive their
// own maps the same way and may replace the member hooks (StoreMember,
// ReleaseMember, AcceptKeyChange), the lookups (Find, FindKey), the entry's
// member (GetEntryObject) and the map index operations; a map whose entries
// carry more than a key (a span of days) brings its own entry and node
// classes and inserts through InsertEntry.
//
// The map offers itself three ways: as a script object (property "Count",
// flags "Reverse", "CanIterate", "CanDeactivate", child "RowSet"), through
// the map index (interface kind 7), and as its own iterator.
//
// Owning maps store a member when it is added (StoreMember inserts it into
// the database) and delete it when its entry is removed (ReleaseMember);
// relation forms refer to stored members and only keep back references.
// Refusals are answers (0 or nullptr) that change nothing; error 1 is thrown
// when a node cannot be loaded or created and when an iteration's member is
// asked for without a running iteration.
//
// The flags are not stored: every load starts with the constructor's values
// (Reverse on; the text families turn it off). One map has one walk at a
// time: a seek, an iteration and a row set move the same node cursors.
//
// Rules for derived classes:
// - CompareKey must be a total order, consistent between the map and its
//   nodes (nodes compare with their own CompareKey, the map with its own),
//   and SetEntryKey must give an entry exactly the key CompareKey then sees.
// - CreateNode must make nodes of a class derived from the family's node
//   class, using the family's entry type; NewEntry makes that entry type.
// - StoreMember answers 0 to refuse, and then nothing has changed; a map
//   that owns its members inserts them into its database there.
// - ReleaseMember is called after the entry is gone and must accept
//   nullptr (a member that could not be loaded).
// - A map kept inside another object's record overrides MarkMapModified to
//   mark that record too.
// - The nodes' FindDate and RemoveDate are for maps whose lookups name a day
//   (CCalendarFamilyMap); the generic code never calls them.
//
// Stored form after the record header: int32 count, int32 root node id.
#ifndef STORE_MAPS_OBJECT_MAP_H_
#define STORE_MAPS_OBJECT_MAP_H_

#include <cstdint>
#include <memory>

#include "store/maps/map_node_owner.h"
#include "store/objects/map_index.h"
#include "store/objects/object_ref.h"
#include "store/objects/persistent_object.h"

class CObjectMapNode;
class CRowSet;
class CValue;

class CObjectMap : public CPersistentObject,
                   public CMapIndex,
                   public CMapIterator,
                   public CMapNodeOwner {
 public:
  explicit CObjectMap(CObjectDatabase* database);
  ~CObjectMap() override;

  // Kind 7 is the map index; other kinds as the persistent base.
  void* GetInterface(int32_t kind) override;
  // "Count": the member count in CValue::Result; other names CValue::Null.
  const CValue& GetProperty(const char* name) override;
  // "Reverse", "CanIterate", "CanDeactivate": on when the value's integer is
  // not 0. Other names change nothing.
  void SetProperty(const char* name, const CValue& value) override;
  // "RowSet": GetRowSet.
  CScriptObject* GetObject(const char* name) override;
  // Deletes the tree with its members (through ReleaseMember) when the root
  // can be loaded, then the map.
  bool Delete() override;
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t SerializedSize() override;

  // The map operations.
  // The map's row set; none for a map that has none. Every map of the five
  // key families embeds one.
  virtual CRowSet* GetRowSet();
  // The member an entry stands for: its object if loaded, without loading.
  virtual CScriptObject* GetEntryObject(CObjectRef* entry);
  // Whether the cursors, walked against the map's direction, stand on an
  // entry.
  virtual bool HasCurrent();
  // The entry with the key and member id (FindKey: any member, the one added
  // last), its leaf through `node`; nullptr when the key is refused, the map
  // is empty or nothing matches.
  virtual CObjectRef* Find(const CValue& key, int32_t member_id, CObjectMapNode** node = nullptr);
  virtual CObjectRef* FindKey(const CValue& key, CObjectMapNode** node = nullptr);
  virtual bool AcceptsKey(const CValue& key);
  virtual int CompareKey(CObjectRef* entry, const CValue& key);
  virtual void SetEntryKey(CObjectRef* entry, const CValue& key) = 0;
  // False when the map is empty (root id 0); loads the root on first use.
  // Error 1 when the root id names no loadable node.
  virtual bool LoadRoot();
  // Before a member is added: 0 refuses (a member with an id); otherwise the
  // member is inserted into the map's database and the answer is 1.
  virtual int32_t StoreMember(CPersistentObject* member, const CValue& key);
  // After a member's entry was removed: deletes the member when there is
  // one; answers 1.
  int32_t ReleaseMember(CPersistentObject* member) override;
  // Asked by ChangeKey before an entry is inserted again under a new key.
  virtual int32_t AcceptKeyChange(CObjectRef* entry, const CValue& key);
  // An empty node of the family's node class in the map's database, not yet
  // inserted; nullptr when it cannot be created.
  virtual CObjectMapNode* CreateNode() = 0;
  // A new leaf entry of the family for the member: its id and pointer and
  // the family's empty key.
  virtual std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) = 0;
  // Positions the node cursors at the first entry, in the map's direction,
  // not before (key, member id); false for an empty map or when nothing
  // qualifies.
  virtual bool Seek(const CValue& key, int32_t member_id);
  // Marks the map's stored state (count, root id) as changed. A map kept
  // inside another object's record forwards this to that object.
  virtual void MarkMapModified();
  // The key value as the nodes compare it. A family may convert it once per
  // operation here instead of once per comparison; the answer is `key` or
  // `scratch`.
  virtual const CValue& PrepareKey(const CValue& key, CValue& scratch);

  // The child node of a link in this map's database, with its map set;
  // error 1 when it cannot be loaded or is no node. (A class that overrides
  // the factory CreateNode() brings this one back with a using-declaration.)
  CObjectMapNode* CreateNode(CObjectRef* link);
  CObjectMapNode* LoadChildNode(CObjectRef* link) override { return CreateNode(link); }
  // The root's FirstEntry and LastEntry; error 1 when no root is loaded.
  CObjectRef* GetFirstEntry(CObjectMapNode** node = nullptr);
  CObjectRef* GetLastEntry(CObjectMapNode** node = nullptr);
  // Puts an entry into the tree: creates the root leaf when the map is
  // empty, places the entry in the leaf or through the inner nodes, and
  // grows a new root over a full one. Count and member hooks are the
  // caller's. Error 1 when a node cannot be created.
  void InsertEntry(std::unique_ptr<CObjectRef> entry);
  // The loaded root, or nullptr.
  CObjectMapNode* GetRoot();
  // The root, loaded on first use; nullptr for an empty map. Error 1 when
  // the root id names no loadable node.
  CObjectMapNode* LoadRootNode();

  int32_t GetCount() const { return count_; }
  void SetCount(int32_t count) { count_ = count; }
  int32_t GetRootId() const { return root_.GetObjectId(); }
  void SetReverse(bool on) { reverse_ = on; }
  void SetCanDeactivate(bool on) { can_deactivate_ = on; }
  bool CanIterate() const { return can_iterate_; }
  void SetCanIterate(bool on) { can_iterate_ = on; }
  bool IsIterating() const { return iterating_; }
  void SetEmptyKeyStarts(bool on) { empty_key_starts_ = on; }
  // Stored and of this map's database.
  bool IsStored() { return GetId() != 0; }
  bool IsOwnDatabase(const CPersistentObject* object) const;

  // The map index (interface kind 7).
  int32_t Add(const CValue& key, CScriptObject* member) override;
  int32_t Remove(const CValue& key, int32_t member_id) override;
  void RemoveAll() override;
  bool Contains(const CValue& key, int32_t member_id) override;
  bool ContainsKey(const CValue& key) override;
  CScriptObject* GetMember(const CValue& key, int32_t member_id) override;
  // The row set, reset to list every member with exactly this key.
  CScriptObject* OpenRowSet(const CValue& key) override;
  int32_t ChangeKey(const CValue& old_key, int32_t member_id, const CValue& new_key) override;
  CMapIterator* StartIteration() override;
  int32_t AddMember(const CValue& key, CScriptObject* member) override;
  int32_t RemoveMember(const CValue& key, CScriptObject* member) override;

  // The iterator.
  bool Next() override;
  CScriptObject* Current() override;

 protected:
  // The persistent object behind a script object, or nullptr.
  static CPersistentObject* AsPersistent(CScriptObject* object);
  // Whether this map offers the relation interface (kind 6).
  bool IsRelationForm() { return GetInterface(kInterfaceRelation) != nullptr; }
  // The common tail of Add: count, mark, entry, insertion.
  void CountAndInsert(CPersistentObject* member, const CValue& key);
  // For maps with one member per key: removes (and releases) the member
  // stored under the key, and the member stored under the key, loaded.
  int32_t RemoveByKey(const CValue& key);
  CScriptObject* MemberByKey(const CValue& key);
  // Forgets the tree without deleting it (the caller deleted it or found it
  // unloadable): count 0, root id 0; marks the map.
  void DropTree();

 private:
  // A node of the family at `level`, inserted into the database.
  CObjectMapNode* NewNode(int32_t level);

  int32_t count_ = 0;
  // The root node: its id is the stored root id; the pointer is a cache.
  CObjectRef root_;
  bool can_iterate_ = false;
  bool iterating_ = false;
};

#endif  // STORE_MAPS_OBJECT_MAP_H_
