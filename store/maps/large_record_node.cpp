/*
 * Supplies the operations that the shared map-node code needs to order, create, store and describe
 * entries keyed by a signed number. Entries arrive as plain CObjectRef pointers and are cast back
 * without a check, so a node of this class may hold only CLargeRecordEntry objects, the kind
 * NewEmptyEntry makes.
 */
#include "store/maps/large_record_node.h"

#include <new>

#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/maps/dword_node.h"
#include "store/objects/object_stream.h"

namespace {

TClassFactory<CLargeRecordNode> factory("LargeRecordNode");

CLargeRecordEntry* AsEntry(CObjectRef* entry) { return static_cast<CLargeRecordEntry*>(entry); }

}  // namespace

void CLargeRecordEntry::Read(CObjectStream& stream) {
  CObjectRef::Read(stream);
  key = stream.ReadInt32();
  value.Read(stream);
}

// Must put out the same parts in the same order as Read takes them.
void CLargeRecordEntry::Write(CObjectStream& stream) {
  CObjectRef::Write(stream);
  stream.WriteInt32(key);
  value.Write(stream);
}

int CLargeRecordNode::CompareKey(CObjectRef* entry, const CValue& key) {
  return CompareSigned(AsEntry(entry)->key, key.AsInt());
}

int CLargeRecordNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  return CompareSigned(AsEntry(a)->key, AsEntry(b)->key);
}

std::unique_ptr<CObjectRef> CLargeRecordNode::NewEmptyEntry() {
  auto* entry = new (std::nothrow) CLargeRecordEntry;
  // The nothrow form gives null on failure, which is turned into the store's own error code.
  if (!entry) throw kErrorOutOfMemory;
  return std::unique_ptr<CObjectRef>(entry);
}

void CLargeRecordNode::CopyKey(CObjectRef* to, CObjectRef* from) {
  AsEntry(to)->key = AsEntry(from)->key;
}

std::string CLargeRecordNode::DescribeKey(CObjectRef* entry) {
  return std::to_string(AsEntry(entry)->key);
}
