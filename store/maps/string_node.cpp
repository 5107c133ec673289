#include "store/maps/string_node.h"

#include <cstring>
#include <new>

#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CStringNode> factory("StringNode");

CStringEntry* AsEntry(CObjectRef* entry) { return static_cast<CStringEntry*>(entry); }

int Order(const char* a, const char* b) {
  const int order = std::strcmp(a, b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

void CStringEntry::Read(CObjectStream& stream) {
  CObjectRef::Read(stream);
  stream.ReadString(key);
}

void CStringEntry::Skip(CObjectStream& stream) {
  CObjectRef::Read(stream);
  stream.SkipString();
}

void CStringEntry::Write(CObjectStream& stream) {
  CObjectRef::Write(stream);
  stream.WriteString(key);
}

int32_t CStringEntry::GetStoredSize() {
  return CObjectRef::GetStoredSize() + StoredTextSize(static_cast<int32_t>(key.size()));
}

int CStringNode::CompareKey(CObjectRef* entry, const CValue& key) {
  return Order(AsEntry(entry)->key.c_str(), key.AsText());
}

int CStringNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  return Order(AsEntry(a)->key.c_str(), AsEntry(b)->key.c_str());
}

std::unique_ptr<CObjectRef> CStringNode::NewEmptyEntry() {
  auto* entry = new (std::nothrow) CStringEntry;
  if (!entry) throw kErrorOutOfMemory;
  return std::unique_ptr<CObjectRef>(entry);
}

std::unique_ptr<CObjectRef> CStringNode::NewEntry(CPersistentObject* member) {
  auto* entry = new (std::nothrow) CStringEntry;
  if (!entry) throw kErrorOutOfMemory;
  entry->Set(member);
  return std::unique_ptr<CObjectRef>(entry);
}

void CStringNode::CopyKey(CObjectRef* to, CObjectRef* from) { AsEntry(to)->key = AsEntry(from)->key; }

bool CStringNode::KeyPrefix(CObjectRef* entry, uint64_t* prefix) const {
  const char* key = AsEntry(entry)->key.c_str();
  uint64_t value = 0;
  bool ended = false;
  for (int i = 0; i < 8; ++i) {
    const unsigned char byte = ended ? 0 : static_cast<unsigned char>(key[i]);
    ended = byte == 0;
    value = value << 8 | byte;
  }
  *prefix = value;
  return true;
}

std::string CStringNode::DescribeKey(CObjectRef* entry) {
  const small_blocks::BlockString& key = AsEntry(entry)->key;
  return std::string(key.data(), key.size());
}
