#include "store/maps/date_node.h"

#include <cstdio>
#include <new>

#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CDateNode> factory("DateNode");

CDateEntry* AsEntry(CObjectRef* entry) { return static_cast<CDateEntry*>(entry); }

}  // namespace

void CDateEntry::Read(CObjectStream& stream) {
  CObjectRef::Read(stream);
  key.year = stream.ReadInt16();
  key.month = stream.ReadInt8();
  key.day = stream.ReadInt8();
}

void CDateEntry::Write(CObjectStream& stream) {
  CObjectRef::Write(stream);
  stream.WriteInt16(key.year);
  stream.WriteInt8(key.month);
  stream.WriteInt8(key.day);
}

int CDateNode::CompareKey(CObjectRef* entry, const CValue& key) {
  return AsEntry(entry)->key.Compare(key.AsDate());
}

int CDateNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  return AsEntry(a)->key.Compare(AsEntry(b)->key);
}

std::unique_ptr<CObjectRef> CDateNode::NewEmptyEntry() {
  auto* entry = new (std::nothrow) CDateEntry;
  if (!entry) throw kErrorOutOfMemory;
  return std::unique_ptr<CObjectRef>(entry);
}

std::unique_ptr<CObjectRef> CDateNode::NewEntry(CPersistentObject* member) {
  auto* entry = new (std::nothrow) CDateEntry;
  if (!entry) throw kErrorOutOfMemory;
  entry->Set(member);
  return std::unique_ptr<CObjectRef>(entry);
}

void CDateNode::CopyKey(CObjectRef* to, CObjectRef* from) { AsEntry(to)->key = AsEntry(from)->key; }

std::string CDateNode::DescribeKey(CObjectRef* entry) {
  const CDate& date = AsEntry(entry)->key;
  char text[32];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", date.year, date.month, date.day);
  return text;
}
