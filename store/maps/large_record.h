// CLargeRecord ("LargeRecord"): a record whose numbered fields live in a
// tree of separately stored "LargeRecordNode" objects, so that a record
// with thousands of fields is never read or written whole. The tree is an
// ordered map over the field numbers (CLargeRecordTree, kept inside the
// record and never stored on its own): nodes of at most 100 entries, split
// at 50, loaded where an operation passes.
//
// Unlike a "Record", setting a null value keeps the field (with a null
// value) and counts it. Object references are refused, as no record stores
// them. The emptiness test answers true when there are no fields.
//
// Only the field count and the root node id are stored: properties,
// children and relations set on a large record live in memory only and are
// gone when it is loaded again. The flags "Reverse" (on after
// construction), "CanIterate" and "CanDeactivate" of the field tree are
// properties of the record, not stored. Deleting the record deletes its
// whole tree. A node that cannot be loaded or created throws the integer
// error 1.
//
// Stored form after the record header: int32 field count, int32 root id.
#ifndef STORE_MAPS_LARGE_RECORD_H_
#define STORE_MAPS_LARGE_RECORD_H_

#include <cstdint>
#include <memory>

#include "store/maps/object_map.h"
#include "store/records/record.h"

class CLargeRecord;
class CLargeRecordEntry;

// The field tree of a large record: field numbers (integer values only) as
// keys, entries without members. Its changes mark the record.
class CLargeRecordTree : public CObjectMap {
 public:
  CLargeRecordTree(CObjectDatabase* database, CLargeRecord* record);

  using CObjectMap::CreateNode;

  const char* GetClassName() override { return "LargeRecord"; }
  bool AcceptsKey(const CValue& key) override;
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  void SetEntryKey(CObjectRef* entry, const CValue& key) override;
  CObjectMapNode* CreateNode() override;
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override;
  // Fields have no member to release.
  int32_t ReleaseMember(CPersistentObject* member) override;
  void MarkMapModified() override;

  // The entry of field `number`, its leaf through `node`; nullptr when
  // there is none.
  CLargeRecordEntry* FindField(int32_t number, CObjectMapNode** node = nullptr);
  // Counts and inserts a new field (there is none of that number yet).
  void InsertField(int32_t number, const CValue& value);
  // Deletes the tree when its root can be loaded; count and root id 0.
  void Clear();

 private:
  CLargeRecord* record_;
};

class CLargeRecord : public CRecord {
 public:
  explicit CLargeRecord(CObjectDatabase* database);
  ~CLargeRecord() override;

  const char* GetClassName() override { return "LargeRecord"; }
  // "Count": the field count in CValue::Result; other names as the generic
  // object.
  const CValue& GetProperty(const char* name) override;
  // "Reverse", "CanIterate", "CanDeactivate" set the tree's flags; other
  // names as the generic object (not stored).
  void SetProperty(const char* name, const CValue& value) override;
  // Deletes the field tree, then the record.
  bool Delete() override;
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t SerializedSize() override;

  int32_t GetFieldCount() override;
  bool IsEmpty() override;
  // An existing field takes a copy of the value, even a null one; a new
  // field is counted and inserted. 0 only for an object reference.
  int32_t SetField(int32_t number, const CValue& value) override;
  int32_t RemoveField(int32_t number) override;
  void RemoveAllFields() override;
  const CValue& GetField(int32_t number) override;

  // The entry of field `number` and its leaf, or nullptr.
  CLargeRecordEntry* FindField(int32_t number, CObjectMapNode** node = nullptr);
  // The map operations over the fields (find, walk, iterate).
  CLargeRecordTree& GetFieldTree() { return tree_; }

 private:
  CLargeRecordTree tree_;
};

#endif  // STORE_MAPS_LARGE_RECORD_H_
