/*
 * Stores date keys, converts key values to dates and formats dates for dumps.
 */
#include "store/maps/date_node.h"

#include <cstdio>

#include "store/file/class_registry.h"
#include "store/objects/object_stream.h"

namespace {

TClassFactory<CDateNode> factory("DateNode");

}  // namespace

// The field order and widths must match Write and add up to the 4 bytes StoredSize reports.
void CDateKeyCodec::Read(CObjectStream& stream, CDate& key) {
  key.year = stream.ReadInt16();
  key.month = stream.ReadInt8();
  key.day = stream.ReadInt8();
}

void CDateKeyCodec::Write(CObjectStream& stream, const CDate& key) {
  stream.WriteInt16(key.year);
  stream.WriteInt8(key.month);
  stream.WriteInt8(key.day);
}

// Returns either the key itself or scratch, so both must outlive the result. An empty key passes
// unconverted; as a null date it would no longer mean "start at the first entry".
const CValue& CDateKeyTraits::PrepareKey(const CValue& key, CValue& scratch) {
  if (key.GetType() == CValue::kDate || key.IsEmpty()) return key;
  scratch.SetDate(key.AsDate());
  return scratch;
}

std::string CDateKeyTraits::Describe(const CDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", date.year, date.month, date.day);
  return text;
}
