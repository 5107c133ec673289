#include "store/objects/property_list.h"

#include <algorithm>

#include "platform/files/file_error.h"
#include "store/objects/object_stream.h"

void CPropertyList::Read(CObjectStream& stream) {
  int32_t count = stream.ReadCount();
  if (count < 0) throw platform::FileError(platform::kFileErrorEndOfFile);
  // The pointers of a read list take what its count needs (an object of one
  // property one small block of 16 bytes), within what the rest of the
  // record can hold (a pair is at least its name's length and a value type)
  // and up to a bound, past which the list grows as it fills.
  const int64_t kMinPairSize = stream.compact() ? 2 : 8;
  constexpr int64_t kMostReserved = 64;
  if (IsEmpty()) {
    Reserve(static_cast<size_t>(
        std::min({static_cast<int64_t>(count), stream.remaining() / kMinPairSize, kMostReserved})));
  }
  for (int32_t i = 0; i < count; ++i) {
    CNameValuePair* pair = AddNew();
    stream.ReadName(pair->name);
    pair->value.Read(stream);
  }
}

void CPropertyList::Write(CObjectStream& stream) const {
  stream.WriteCount(GetCount());
  for (const CNameValuePair* pair : pairs()) {
    stream.WriteName(pair->name);
    pair->value.Write(stream);
  }
}

int32_t CPropertyList::GetStoredSize() const {
  int32_t size = 4;
  for (const CNameValuePair* pair : pairs()) {
    size += 4 + static_cast<int32_t>(pair->name.size()) + pair->value.GetStoredSize();
  }
  return size;
}
