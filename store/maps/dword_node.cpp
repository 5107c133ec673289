/*
 * Stores number keys as plain int32 and converts key values to integers.
 */
#include "store/maps/dword_node.h"

#include "store/file/class_registry.h"
#include "store/objects/object_stream.h"

namespace {

TClassFactory<CDWordNode> factory("DWordNode");

}  // namespace

void CInt32KeyCodec::Read(CObjectStream& stream, int32_t& key) { key = stream.ReadInt32(); }

void CInt32KeyCodec::Write(CObjectStream& stream, const int32_t& key) { stream.WriteInt32(key); }

// An empty key is passed through, since converting it would turn "first entry" into a search for a
// number.
const CValue& CDWordKeyTraits::PrepareKey(const CValue& key, CValue& scratch) {
  if (key.GetType() == CValue::kInt || key.IsEmpty()) return key;
  scratch.SetInt(key.AsInt());
  return scratch;
}
