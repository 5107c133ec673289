#include "store/maps/time_stamp_node.h"

#include "store/file/class_registry.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CTimeStampNode> factory("TimeStampNode");

}  // namespace

int CTimeStampNode::CompareKey(CObjectRef* entry, const CValue& key) {
  return CompareSigned(static_cast<CTimeStampEntry*>(entry)->key, key.AsTimeStamp());
}
