/*
 * Keeps a record's numbered fields in an ordered tree of separately stored nodes. The record
 * forwards field access, reading and writing to its embedded tree, and the tree marks the record
 * when the count or root changes, since only the record is stored with them. Setting a field looks
 * it up first: a hit changes the leaf in place, a miss inserts a new entry.
 */
#include "store/maps/large_record.h"

#include <new>

#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/maps/dword_node.h"
#include "store/maps/large_record_node.h"
#include "store/objects/object_database.h"

namespace {

TClassFactory<CLargeRecord> factory("LargeRecord");

}  // namespace

// --- the field tree ------------------------------------------------------------

CLargeRecordTree::CLargeRecordTree(CObjectDatabase* database, CLargeRecord* record)
    : CObjectMap(database), record_(record) {}

bool CLargeRecordTree::AcceptsKey(const CValue& key) { return key.GetType() == CValue::kInt; }

// Compares without subtracting, so field numbers at opposite ends of the int32 range still order
// correctly.
int CLargeRecordTree::CompareKey(CObjectRef* entry, const CValue& key) {
  return CompareSigned(static_cast<CLargeRecordEntry*>(entry)->key, key.AsInt());
}

void CLargeRecordTree::SetEntryKey(CObjectRef* entry, const CValue& key) {
  static_cast<CLargeRecordEntry*>(entry)->key = key.AsInt();
}

// The cast gives nullptr when the created object is not a large record node.
CObjectMapNode* CLargeRecordTree::CreateNode() {
  return dynamic_cast<CLargeRecordNode*>(GetDatabase()->CreateObject("LargeRecordNode"));
}

std::unique_ptr<CObjectRef> CLargeRecordTree::NewEntry(CPersistentObject* member) {
  auto* entry = new (std::nothrow) CLargeRecordEntry;
  if (!entry) throw kErrorOutOfMemory;
  entry->Set(member);
  return std::unique_ptr<CObjectRef>(entry);
}

int32_t CLargeRecordTree::ReleaseMember(CPersistentObject* /*member*/) { return 1; }

// The tree has no stored object of its own; its count and root id are written by the record, so
// the record must be marked.
void CLargeRecordTree::MarkMapModified() { record_->SetModified(); }

CLargeRecordEntry* CLargeRecordTree::FindField(int32_t number, CObjectMapNode** node) {
  return static_cast<CLargeRecordEntry*>(FindKey(CValue(number), node));
}

// The count goes up without a lookup, so callers must first make sure the number is free:
// inserting field 7 twice would count 2.
void CLargeRecordTree::InsertField(int32_t number, const CValue& value) {
  SetCount(GetCount() + 1);
  MarkMapModified();
  std::unique_ptr<CObjectRef> entry = NewEntry(nullptr);
  auto* field = static_cast<CLargeRecordEntry*>(entry.get());
  field->key = number;
  field->value.Assign(value);
  InsertEntry(std::move(entry));
}

void CLargeRecordTree::Clear() {
  // The map's own deletion deletes the tree when the root loads; the tree
  // itself has no id, so nothing else is deleted.
  Delete();
  DropTree();
}

// --- the record ----------------------------------------------------------------

CLargeRecord::CLargeRecord(CObjectDatabase* database)
    : CRecord(database), tree_(database, this) {}

CLargeRecord::~CLargeRecord() = default;

// "Count" is returned in the shared CValue::Result, which the next such call overwrites; copy it
// to keep it.
const CValue& CLargeRecord::GetProperty(const char* name) {
  if (!NameEquals(name, "Count")) return CRecord::GetProperty(name);
  CValue::Result.SetInt(tree_.GetCount());
  return CValue::Result;
}

// These three flags steer the tree's iteration, so they must reach the tree; kept as plain
// properties of the record they would have no effect on it.
void CLargeRecord::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Reverse") || NameEquals(name, "CanIterate") ||
      NameEquals(name, "CanDeactivate")) {
    tree_.SetProperty(name, value);
    return;
  }
  CRecord::SetProperty(name, value);
}

// A record without an id returns false with its tree untouched. Otherwise the tree goes first,
// while the record still holds its root id.
bool CLargeRecord::Delete() {
  if (GetId() == 0) return false;
  tree_.Delete();
  return CRecord::Delete();
}

void CLargeRecord::Read(CObjectStream& stream) { tree_.Read(stream); }

void CLargeRecord::Write(CObjectStream& stream) { tree_.Write(stream); }

// The 8 bytes are the int32 field count and the int32 root id; the fields themselves are stored in
// the nodes.
int32_t CLargeRecord::SerializedSize() { return GetHeaderSize() + 8; }

int32_t CLargeRecord::GetFieldCount() { return tree_.GetCount(); }

bool CLargeRecord::IsEmpty() { return tree_.GetCount() == 0; }

CLargeRecordEntry* CLargeRecord::FindField(int32_t number, CObjectMapNode** node) {
  return tree_.FindField(number, node);
}

int32_t CLargeRecord::SetField(int32_t number, const CValue& value) {
  if (value.GetType() == CValue::kObjectRef) return 0;
  CObjectMapNode* node = nullptr;
  if (CLargeRecordEntry* field = FindField(number, &node)) {
    field->value.Assign(value);
    // Only the leaf is marked: overwriting a field changes neither the count nor the root id, so
    // the record need not be written again.
    node->SetModified();
    return 1;
  }
  tree_.InsertField(number, value);
  return 1;
}

// Field entries have no member, hence the object id 0.
int32_t CLargeRecord::RemoveField(int32_t number) { return tree_.Remove(CValue(number), 0); }

void CLargeRecord::RemoveAllFields() {
  tree_.Clear();
  // Marks the record so that the zeroed count and root id get stored; otherwise the stored record
  // would still name the deleted root.
  SetModified();
}

// A missing field and a field holding null both read as null; use FindField to tell them apart.
// The reference points into the entry, so copy the value before changing the record.
const CValue& CLargeRecord::GetField(int32_t number) {
  CLargeRecordEntry* field = FindField(number);
  return field ? field->value : CValue::Null;
}
