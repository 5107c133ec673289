// The local encodings: the byte encodings in which a user may download
// exported files (CSV, vCard, vCalendar) and in which uploaded CSV files
// are read. The list is fixed; the current one is process-wide, set from
// the user's setting when a request applies it, and reads as "iso-8859-1"
// while none is set.
#ifndef FRAMEWORK_FORMATS_LOCAL_ENCODING_H_
#define FRAMEWORK_FORMATS_LOCAL_ENCODING_H_

#include <cstdint>

constexpr int32_t kLocalEncodingCount = 3;

// The current local encoding's name.
const char* GetLocalEncoding();
// Makes the list entry of exactly that name (case counts) current; an
// unknown name changes nothing.
void SetLocalEncoding(const char* name);
// Makes "iso-8859-1" current.
void ResetLocalEncoding();
// Whether SetLocalEncoding made the current one current (the user chose
// it) rather than ResetLocalEncoding.
bool IsLocalEncodingChosen();

// Walks the names in list order: "UTF-8", "iso-8859-1", "sjis".
class CLocalEncodingIterator {
 public:
  bool HasNext() const { return index_ < kLocalEncodingCount; }
  const char* Next();

 private:
  int32_t index_ = 0;
};

#endif  // FRAMEWORK_FORMATS_LOCAL_ENCODING_H_
