#include "store/maps/u_string_node.h"

#include <new>

#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CUStringNode> factory("UStringNode");

CUStringEntry* AsEntry(CObjectRef* entry) { return static_cast<CUStringEntry*>(entry); }

}  // namespace

void CUStringEntry::Read(CObjectStream& stream) {
  CObjectRef::Read(stream);
  stream.ReadUString(key);
}

void CUStringEntry::Skip(CObjectStream& stream) {
  CObjectRef::Read(stream);
  stream.SkipUString();
}

void CUStringEntry::Write(CObjectStream& stream) {
  CObjectRef::Write(stream);
  stream.WriteUString(key);
}

int32_t CUStringEntry::GetStoredSize() {
  return CObjectRef::GetStoredSize() + StoredUnitsSize(key.GetLength());
}

int CUStringNode::CompareKey(CObjectRef* entry, const CValue& key) {
  return AsEntry(entry)->key.Collate(key.AsUString());
}

int CUStringNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  return AsEntry(a)->key.Collate(AsEntry(b)->key);
}

std::unique_ptr<CObjectRef> CUStringNode::NewEmptyEntry() {
  auto* entry = new (std::nothrow) CUStringEntry;
  if (!entry) throw kErrorOutOfMemory;
  return std::unique_ptr<CObjectRef>(entry);
}

std::unique_ptr<CObjectRef> CUStringNode::NewEntry(CPersistentObject* member) {
  auto* entry = new (std::nothrow) CUStringEntry;
  if (!entry) throw kErrorOutOfMemory;
  entry->Set(member);
  return std::unique_ptr<CObjectRef>(entry);
}

void CUStringNode::CopyKey(CObjectRef* to, CObjectRef* from) {
  AsEntry(to)->key = AsEntry(from)->key;
}

std::string CUStringNode::DescribeKey(CObjectRef* entry) {
  CUString text = AsEntry(entry)->key;
  return text.ToLocal();
}
