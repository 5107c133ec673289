/*
 * Registers the timestamp node class and turns other key values into timestamps before they are
 * compared.
 */
#include "store/maps/time_stamp_node.h"

#include "store/file/class_registry.h"

namespace {

TClassFactory<CTimeStampNode> factory("TimeStampNode");

}  // namespace

// The result refers to key or scratch, so both must outlive its use.
const CValue& CTimeStampKeyTraits::PrepareKey(const CValue& key, CValue& scratch) {
  if (key.GetType() == CValue::kTimeStamp || key.IsEmpty()) return key;
  scratch.SetTimeStamp(key.AsTimeStamp());
  return scratch;
}
