// The nodes of the text-keyed maps: CStringNode ("StringNode") with
// CStringEntry entries, whose keys are byte strings in the locale's
// encoding ordered by unsigned bytes as strcmp orders them.
//
// Stored form of an entry: int32 object id, then the key as an int32 byte
// count and the bytes, without terminator.
#ifndef STORE_MAPS_STRING_NODE_H_
#define STORE_MAPS_STRING_NODE_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "store/base/small_blocks.h"
#include "store/maps/key_node.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"

struct CByteTextKeyCodec {
  // A small block past 15 bytes: a bulk insert compares the new key with
  // cold entries, and the characters then lie next to the entry made with them.
  using Key = small_blocks::BlockString;
  static void Read(CObjectStream& stream, Key& key);
  // The key is passed over, not copied.
  static void Skip(CObjectStream& stream);
  static void Write(CObjectStream& stream, const Key& key);
  static int32_t StoredSize(const Key& key) { return StoredTextSize(static_cast<int32_t>(key.size())); }
};

// The key traits of the text family (store/maps/key_map.h).
struct CStringKeyTraits {
  using Codec = CByteTextKeyCodec;
  static constexpr const char* kNodeClass = "StringNode";
  static constexpr const char* kMapClass = "StringMap";
  static constexpr const char* kUniqueMapClass = "UniqueStringMap";
  static constexpr const char* kRelationClass = "UniqueStringRelation";
  static constexpr int32_t kValueType = CValue::kUString;
  static constexpr bool kLargestFirst = false;

  static int Order(const char* a, const char* b) {
    const int order = std::strcmp(a, b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
  }
  static int Compare(const Codec::Key& a, const Codec::Key& b) { return Order(a.c_str(), b.c_str()); }
  // The entry's bytes against the value's text (CValue::AsText).
  static int CompareValue(const Codec::Key& entry, const CValue& key) {
    return Order(entry.c_str(), key.AsText());
  }
  static void SetKey(Codec::Key& entry, const CValue& key) { entry = key.AsText(); }
  // Wide text, the key's bytes decoded in the locale's encoding.
  static void KeyToValue(const Codec::Key& key, CValue& value) { value.SetText(key.c_str()); }
  // The key's text, converted into the locale's bytes once per operation.
  static const CValue& PrepareKey(const CValue& key, CValue& scratch);
  // The key's first 8 bytes up to its end (a zero byte ends it, as in the
  // comparison), big-endian, zeros after.
  static bool KeyPrefix(const Codec::Key& key, uint64_t* prefix);
  static std::string Describe(const Codec::Key& key) { return std::string(key.data(), key.size()); }
};

using CStringEntry = TKeyEntry<CByteTextKeyCodec>;
using CStringNode = TKeyNode<CStringKeyTraits>;

#endif  // STORE_MAPS_STRING_NODE_H_
