#include "store/maps/u_string_node.h"

#include "store/file/class_registry.h"

namespace {

TClassFactory<CUStringNode> factory("UStringNode");

}  // namespace

void CUTF16KeyCodec::Read(CObjectStream& stream, CUString& key) { stream.ReadUString(key); }

void CUTF16KeyCodec::Skip(CObjectStream& stream) { stream.SkipUString(); }

void CUTF16KeyCodec::Write(CObjectStream& stream, const CUString& key) { stream.WriteUString(key); }

const CValue& CUStringKeyTraits::PrepareKey(const CValue& key, CValue& scratch) {
  // A wide text keeps its collation key between comparisons; any other
  // value would convert (and lose it) at every one.
  if (key.GetType() == CValue::kUString || key.GetType() == CValue::kNull) return key;
  scratch.SetUString(key.AsUString());
  return scratch;
}

std::string CUStringKeyTraits::Describe(const CUString& key) {
  CUString text = key;
  return text.ToLocal();
}
