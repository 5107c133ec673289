#include "store/maps/dword_node.h"

#include <new>

#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CDWordNode> factory("DWordNode");

CDWordEntry* AsEntry(CObjectRef* entry) { return static_cast<CDWordEntry*>(entry); }

}  // namespace

void CDWordEntry::Read(CObjectStream& stream) {
  CObjectRef::Read(stream);
  key = stream.ReadInt32();
}

void CDWordEntry::Write(CObjectStream& stream) {
  CObjectRef::Write(stream);
  stream.WriteInt32(key);
}

int CDWordNode::CompareKey(CObjectRef* entry, const CValue& key) {
  return CompareSigned(AsEntry(entry)->key, key.AsInt());
}

int CDWordNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  return CompareSigned(AsEntry(a)->key, AsEntry(b)->key);
}

std::unique_ptr<CObjectRef> CDWordNode::NewEmptyEntry() {
  auto* entry = new (std::nothrow) CDWordEntry;
  if (!entry) throw kErrorOutOfMemory;
  return std::unique_ptr<CObjectRef>(entry);
}

std::unique_ptr<CObjectRef> CDWordNode::NewEntry(CPersistentObject* member) {
  auto* entry = new (std::nothrow) CDWordEntry;
  if (!entry) throw kErrorOutOfMemory;
  entry->Set(member);
  return std::unique_ptr<CObjectRef>(entry);
}

void CDWordNode::CopyKey(CObjectRef* to, CObjectRef* from) { AsEntry(to)->key = AsEntry(from)->key; }

std::string CDWordNode::DescribeKey(CObjectRef* entry) { return std::to_string(AsEntry(entry)->key); }
