// The nodes of the date-keyed maps: CDateNode ("DateNode") with CDateEntry
// entries, whose keys are calendar dates ordered by CDate::Compare (year,
// then month, then day; the null date before every real date). A key value
// is compared through its date (CValue::AsDate), so a row set may position
// with a value of another type (as the null date).
//
// Stored form of an entry: int32 object id, int16 year, int8 month, int8
// day (8 bytes, little-endian). A new entry has the null date
// (-32768, -1, -1).
#ifndef STORE_MAPS_DATE_NODE_H_
#define STORE_MAPS_DATE_NODE_H_

#include <cstdint>
#include <string>

#include "store/maps/key_node.h"
#include "store/objects/value.h"
#include "store/time/date.h"

struct CDateKeyCodec {
  using Key = CDate;
  static void Read(CObjectStream& stream, CDate& key);
  static void Write(CObjectStream& stream, const CDate& key);
  static int32_t StoredSize(const CDate& /*key*/) { return 4; }
};

// The key traits of the date family (store/maps/key_map.h).
struct CDateKeyTraits {
  using Codec = CDateKeyCodec;
  static constexpr const char* kNodeClass = "DateNode";
  static constexpr const char* kMapClass = "DateMap";
  static constexpr const char* kRelationClass = "DateRelation";
  static constexpr int32_t kValueType = CValue::kDate;
  static constexpr bool kLargestFirst = true;

  static int Compare(const CDate& a, const CDate& b) { return a.Compare(b); }
  static int CompareValue(const CDate& entry, const CValue& key) { return entry.Compare(key.AsDate()); }
  static void SetKey(CDate& entry, const CValue& key) { entry = key.AsDate(); }
  // A date, time part zero.
  static void KeyToValue(const CDate& key, CValue& value) { value.SetDate(key); }
  // A timestamp's date needs a zone conversion, done here once.
  static const CValue& PrepareKey(const CValue& key, CValue& scratch);
  static std::string Describe(const CDate& key);
};

using CDateEntry = TKeyEntry<CDateKeyCodec>;
using CDateNode = TKeyNode<CDateKeyTraits>;

#endif  // STORE_MAPS_DATE_NODE_H_
