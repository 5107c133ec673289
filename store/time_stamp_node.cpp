/*
 * Gives a map node its own entry type: creating entries, reading and writing them, and comparing,
 * copying and describing their keys. Entries arrive as CObjectRef pointers, and AsEntry casts them
 * back before a key is touched, so a node must hold entries of this type alone.
 */
#include "store/time_stamp_node.h"

#include <new>

#include "store/class_registry.h"
#include "store/dword_node.h"
#include "store/object_stream.h"
#include "store/store_errors.h"
#include "store/value.h"

namespace {

TClassFactory<CTimeStampNode> factory("TimeStampNode");

CTimeStampEntry* AsEntry(CObjectRef* entry) { return static_cast<CTimeStampEntry*>(entry); }

}  // namespace

void CTimeStampEntry::Read(CObjectStream& stream) {
  // The base part goes first and the key second, as in Write; a change of order here needs the
  // same one there.
  CObjectRef::Read(stream);
  key = stream.ReadInt32();
}

void CTimeStampEntry::Write(CObjectStream& stream) {
  CObjectRef::Write(stream);
  stream.WriteInt32(key);
}

int CTimeStampNode::CompareKey(CObjectRef* entry, const CValue& key) {
  return CompareSigned(AsEntry(entry)->key, key.AsTimeStamp());
}

int CTimeStampNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  return CompareSigned(AsEntry(a)->key, AsEntry(b)->key);
}

std::unique_ptr<CObjectRef> CTimeStampNode::NewEmptyEntry() {
  // The nothrow form answers null, so running out of memory leaves as kErrorOutOfMemory and not as
  // std::bad_alloc.
  auto* entry = new (std::nothrow) CTimeStampEntry;
  if (!entry) throw kErrorOutOfMemory;
  return std::unique_ptr<CObjectRef>(entry);
}

std::unique_ptr<CObjectRef> CTimeStampNode::NewEntry(CPersistentObject* member) {
  auto* entry = new (std::nothrow) CTimeStampEntry;
  if (!entry) throw kErrorOutOfMemory;
  entry->Set(member);
  return std::unique_ptr<CObjectRef>(entry);
}

void CTimeStampNode::CopyKey(CObjectRef* to, CObjectRef* from) {
  AsEntry(to)->key = AsEntry(from)->key;
}

std::string CTimeStampNode::DescribeKey(CObjectRef* entry) {
  return std::to_string(AsEntry(entry)->key);
}
