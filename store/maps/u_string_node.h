// The nodes of the Unicode-keyed maps: CUStringNode ("UStringNode") with
// CUStringEntry entries, whose keys are UTF-16 texts ordered by collation
// (CUString::Collate). A key's collation key is computed once and cached in
// the entry.
//
// Stored form of an entry: int32 object id, then the key as an int32 count
// of UTF-16 units and the units, two bytes each, little-endian.
#ifndef STORE_MAPS_U_STRING_NODE_H_
#define STORE_MAPS_U_STRING_NODE_H_

#include <cstdint>
#include <string>

#include "store/maps/key_node.h"
#include "store/objects/object_stream.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

struct CUTF16KeyCodec {
  using Key = CUString;
  static void Read(CObjectStream& stream, CUString& key);
  // The key is passed over, not decoded.
  static void Skip(CObjectStream& stream);
  static void Write(CObjectStream& stream, const CUString& key);
  static int32_t StoredSize(const CUString& key) { return StoredUnitsSize(key.GetLength()); }
};

// The key traits of the Unicode text family (store/maps/key_map.h).
struct CUStringKeyTraits {
  using Codec = CUTF16KeyCodec;
  static constexpr const char* kNodeClass = "UStringNode";
  static constexpr const char* kMapClass = "UStringMap";
  static constexpr const char* kUniqueMapClass = "UUniqueStringMap";
  static constexpr const char* kRelationClass = "UUniqueStringRelation";
  static constexpr int32_t kValueType = CValue::kUString;
  static constexpr bool kLargestFirst = false;

  static int Compare(const CUString& a, const CUString& b) { return a.Collate(b); }
  // Collation of the entry's key with the value's Unicode text.
  static int CompareValue(const CUString& entry, const CValue& key) { return entry.Collate(key.AsUString()); }
  static void SetKey(CUString& entry, const CValue& key) { entry = key.AsUString(); }
  static void KeyToValue(const CUString& key, CValue& value) { value.SetUString(key); }
  // The key as wide text, converted once per operation (collation keys are
  // cached in the text).
  static const CValue& PrepareKey(const CValue& key, CValue& scratch);
  static std::string Describe(const CUString& key);
};

using CUStringEntry = TKeyEntry<CUTF16KeyCodec>;
using CUStringNode = TKeyNode<CUStringKeyTraits>;

#endif  // STORE_MAPS_U_STRING_NODE_H_
