// The nodes of the number-keyed maps, tree sets and relation sets:
// CDWordNode ("DWordNode") with CDWordEntry entries, whose keys are signed
// 32-bit numbers. A key value is compared through its integer
// (CValue::AsInt), so a row set may position with a value of another type.
//
// Stored form of an entry: int32 object id, then the int32 key, both
// little-endian (8 bytes).
#ifndef STORE_MAPS_DWORD_NODE_H_
#define STORE_MAPS_DWORD_NODE_H_

#include <cstdint>
#include <string>

#include "store/maps/key_node.h"
#include "store/objects/value.h"

// A signed 32-bit key, stored as it is; the timestamp family stores its
// seconds so too.
struct CInt32KeyCodec {
  using Key = int32_t;
  static void Read(CObjectStream& stream, int32_t& key);
  static void Write(CObjectStream& stream, const int32_t& key);
  static int32_t StoredSize(const int32_t& /*key*/) { return 4; }
};

// The key traits of the number family (store/maps/key_map.h). No number map
// keeps repeated keys: the registered number map is the unique one.
struct CDWordKeyTraits {
  using Codec = CInt32KeyCodec;
  static constexpr const char* kNodeClass = "DWordNode";
  static constexpr const char* kMapClass = "DWordMap";
  static constexpr const char* kUniqueMapClass = "DWordMap";
  static constexpr const char* kRelationClass = "DWordRelation";
  static constexpr int32_t kValueType = CValue::kInt;
  static constexpr bool kLargestFirst = true;

  static int Compare(int32_t a, int32_t b) { return CompareSigned(a, b); }
  // The entry's key against the value's integer, as signed numbers.
  static int CompareValue(int32_t entry, const CValue& key) { return CompareSigned(entry, key.AsInt()); }
  static void SetKey(int32_t& entry, const CValue& key) { entry = key.AsInt(); }
  static void KeyToValue(int32_t key, CValue& value) { value.SetInt(key); }
  static const CValue& PrepareKey(const CValue& key, CValue& scratch);
  static std::string Describe(int32_t key) { return std::to_string(key); }
};

using CDWordEntry = TKeyEntry<CInt32KeyCodec>;
using CDWordNode = TKeyNode<CDWordKeyTraits>;

#endif  // STORE_MAPS_DWORD_NODE_H_
