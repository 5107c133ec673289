/*
 * Registers the text node class and supplies the key work of its entries. The codec passes keys
 * straight to the stream's string calls, while PrepareKey and KeyPrefix prepare keys for
 * comparison.
 */
#include "store/maps/string_node.h"

#include "store/file/class_registry.h"

namespace {

TClassFactory<CStringNode> factory("StringNode");

}  // namespace

void CByteTextKeyCodec::Read(CObjectStream& stream, Key& key) { stream.ReadString(key); }

void CByteTextKeyCodec::Skip(CObjectStream& stream) { stream.SkipString(); }

void CByteTextKeyCodec::Write(CObjectStream& stream, const Key& key) { stream.WriteString(key); }

// The result refers to either key or scratch, so both must outlive its use.
const CValue& CStringKeyTraits::PrepareKey(const CValue& key, CValue& scratch) {
  // Narrow text answers AsText without converting; the null value keeps
  // its emptiness either way.
  if (key.GetType() == CValue::kText || key.GetType() == CValue::kNull) return key;
  const char* text = key.AsText();
  scratch.SetNarrowText(text, static_cast<int32_t>(std::strlen(text)));
  return scratch;
}

bool CStringKeyTraits::KeyPrefix(const Codec::Key& key, uint64_t* prefix) {
  const char* bytes = key.c_str();
  uint64_t value = 0;
  bool ended = false;
  // Nothing is read past the terminator: once ended is set, zeros are shifted in. "AB" gives
  // 0x4142000000000000.
  for (int i = 0; i < 8; ++i) {
    const unsigned char byte = ended ? 0 : static_cast<unsigned char>(bytes[i]);
    ended = byte == 0;
    value = value << 8 | byte;
  }
  *prefix = value;
  // Equal prefixes do not prove equal keys: "abcdefgh1" and "abcdefgh2" share one, so a full
  // comparison must settle a tie.
  return true;
}
