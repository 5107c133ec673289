/*
 * Stores name and value pairs as a count followed by each name and value, so Read must take them
 * in the order Write puts them.
 */
#include "store/property_list.h"

#include "platform/file_error.h"
#include "store/object_stream.h"

void CPropertyList::Read(CObjectStream& stream) {
  int32_t count = stream.ReadInt32();
  if (count < 0) throw platform::FileError(platform::kFileErrorEndOfFile);
  for (int32_t i = 0; i < count; ++i) {
    CNameValuePair* pair = AddNew();
    stream.ReadString(pair->name);
    pair->value.Read(stream);
  }
}

void CPropertyList::Write(CObjectStream& stream) const {
  stream.WriteInt32(GetCount());
  for (const CNameValuePair* pair : pairs()) {
    stream.WriteString(pair->name);
    pair->value.Write(stream);
  }
}

int32_t CPropertyList::GetStoredSize() const {
  // The count takes 4 bytes, so an empty list has size 4; a five-byte name adds 4 + 5 plus its
  // value's size.
  int32_t size = 4;
  for (const CNameValuePair* pair : pairs()) {
    size += 4 + static_cast<int32_t>(pair->name.size()) + pair->value.GetStoredSize();
  }
  return size;
}
