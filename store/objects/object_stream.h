// CObjectStream: the byte conventions of every stored form.
//
// Numbers are little-endian of their width (int32 4 bytes, int16 2, int8 1,
// double 8 in IEEE 754 form); a byte text is an int32 byte count and the
// bytes, without terminator; a UTF-16 text is an int32 unit count and two
// bytes per unit. The stream reads and writes at the current position of the
// byte stream it wraps (a database file positioned at a record, or memory);
// the byte stream must outlive it. A stream may also read a record that is
// already in memory, or append what it writes to a buffer, which saves a call
// into the file per number.
//
// A record written by this program is compact (set_compact): its counts and
// text lengths are unsigned 7-bit groups, low group first, each but the last
// with the high bit set, at most four groups (below 2^28); a UTF-16 text is
// such a number holding twice its length plus 1 when the text follows as
// UTF-8 (its length then in bytes) or plus 0 when it follows as UTF-16
// units, whichever is shorter (a text with a lone surrogate is always
// units). No compact form is longer than its fixed form, so the stored sizes
// the classes compute in the fixed forms bound a compact record too. Records
// of earlier files keep the fixed forms and read as they are.
//
// A record written now also has coded names (set_coded_names): the class
// name and the names of its properties, children and relations are one
// compact number, twice the name's place in a fixed list of names the
// system stores (kStoredNames, object_stream.cpp) plus 1, or twice the
// name's length plus 0 with its bytes after it. The list only ever grows
// at its end: a place, once written, names the same name for good. No
// coded name is longer than its fixed form either.
//
// A record may also keep children inside it (set_embedding): each entry of
// its Objects list then says after its name whether the child's int32 id
// follows (0) or the child itself (1: its coded class name and its stored
// form, as its own record would hold them after the name).
//
// Every read delivers exactly the bytes asked for or throws the file error
// "end of file" (platform::FileError, cause 14). A count read from the data
// is never trusted: a negative count, or one beyond the optional read limit
// (the bytes the record may still hold), fails before anything is allocated,
// and without a limit long texts are read in bounded pieces, so a damaged
// length cannot make the stream allocate more than the data holds.
#ifndef STORE_OBJECTS_OBJECT_STREAM_H_
#define STORE_OBJECTS_OBJECT_STREAM_H_

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "store/base/small_blocks.h"

class CObjectDatabase;
class CUString;

namespace platform {
class ByteStream;
}

class CObjectStream {
 public:
  static constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

  // `read_limit` bounds the bytes that reads may consume in all.
  explicit CObjectStream(platform::ByteStream& file, int64_t read_limit = kNoLimit)
      : file_(&file), read_limit_(read_limit) {}
  // Reads exactly the `size` bytes at `data` (which must outlive the
  // stream), as a stream over a file with that read limit would; writing
  // raises the generic file error.
  CObjectStream(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), read_limit_(static_cast<int64_t>(size)) {}
  // Appends everything written to `sink`; reading delivers nothing.
  explicit CObjectStream(std::string* sink) : sink_(sink), read_limit_(0) {}
  CObjectStream(const CObjectStream&) = delete;
  CObjectStream& operator=(const CObjectStream&) = delete;

  // Whether counts and texts take their compact forms (above).
  bool compact() const { return compact_; }
  void set_compact(bool compact) { compact_ = compact; }
  // Whether names take their coded form (above); only with compact.
  bool coded_names() const { return coded_names_; }
  void set_coded_names(bool coded) { coded_names_ = coded; }
  // The database whose objects the record's children are made in, when the
  // record keeps children inside it (above); null otherwise. A writer sets
  // it for a record that keeps one.
  CObjectDatabase* embedding() const { return embedding_; }
  void set_embedding(CObjectDatabase* database) { embedding_ = database; }

  // Exactly `count` bytes into the buffer, or the end-of-file error (also for
  // a negative count and for one past the read limit).
  void Read(void* buffer, int32_t count);
  // Writes straight to the byte stream; a negative count writes nothing.
  // A record is made in memory a few bytes at a time: those appends are
  // done here without a call.
  void Write(const void* buffer, int32_t count) {
    if (sink_ != nullptr && count > 0) {
      sink_->append(static_cast<const char*>(buffer), static_cast<size_t>(count));
      return;
    }
    WriteToFile(buffer, count);
  }

  // Little-endian numbers. A record's fields are read from memory a few
  // bytes at a time, so those reads are done here without a call.
  int32_t ReadInt32() { return static_cast<int32_t>(ReadNumber<4>()); }
  int16_t ReadInt16() { return static_cast<int16_t>(ReadNumber<2>()); }
  int8_t ReadInt8() { return static_cast<int8_t>(ReadNumber<1>()); }
  double ReadDouble();
  void WriteInt32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    Write(b, 4);
  }
  void WriteInt16(int16_t value) {
    const uint16_t v = static_cast<uint16_t>(value);
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    Write(b, 2);
  }
  void WriteInt8(int8_t value) {
    if (sink_ != nullptr) {
      sink_->push_back(static_cast<char>(value));
      return;
    }
    WriteToFile(&value, 1);
  }
  void WriteDouble(double value);
  // A count or length: int32 in the fixed form (read as it stands, for the
  // caller to check), 7-bit groups in the compact one (a fifth group is
  // damage; a count of 2^28 or more cannot be written compact).
  int32_t ReadCount() {
    // A record's counts mostly take one group: read inline from memory.
    if (compact_ && data_ != nullptr && read_limit_ > 0 && (*data_ & 0x80) == 0) {
      --read_limit_;
      return *data_++;
    }
    return ReadCountInGroups();
  }
  void WriteCount(int32_t count) {
    // Most counts take one group.
    if (compact_ && sink_ != nullptr && count >= 0 && count < 0x80) {
      sink_->push_back(static_cast<char>(count));
      return;
    }
    WriteCountInGroups(count);
  }

  // A byte text: its count, then its bytes; replaces `text`.
  void ReadString(std::string& text);
  void ReadString(small_blocks::BlockString& text);
  // Reads past a byte text, failing where ReadString would.
  void SkipString();
  // A UTF-16 text: its unit count, then the units; replaces `text`.
  void ReadUString(CUString& text);
  // Reads past a UTF-16 text, failing where ReadUString would.
  void SkipUString();
  // ReadUString for a reader that can keep the text as UTF-8: a text in
  // its compact UTF-8 form, in a stream over memory, is checked as
  // ReadUString checks it and handed over as a view of the stream's bytes
  // (true), `text` untouched; any other text goes into `text` (false).
  bool ReadUStringAsUtf8(CUString& text, std::string_view* utf8);
  // The compact form that WriteUnits gives the UTF-16 text of these strict
  // UTF-8 bytes, from the bytes; false, writing nothing, when that form is
  // not the UTF-8 one (the caller then writes the units).
  bool WriteUtf8AsUString(std::string_view utf8);

  // A name of the record's class, a property, a child or a relation: a
  // byte text, or coded (above); replaces `text`. A place past the list is
  // damage (end of file).
  void ReadName(std::string& text);
  void ReadName(small_blocks::BlockString& text);
  void WriteName(std::string_view name);
  // The place of a name in the list of stored names, or -1; the name at a
  // place, or nullptr past the list.
  static int32_t StoredNamePlace(std::string_view name);
  static const char* StoredName(int32_t place);

  // A text with its own length.
  void WriteString(std::string_view text);
  // The count and `length` bytes of the text; a negative length means up to
  // the terminating zero (a null text is the empty text). Only the count is
  // written for length 0.
  void WriteText(const char* text, int32_t length);
  void WriteUString(const CUString& text);
  // The unit count, then each unit; a negative count writes nothing at all.
  void WriteUnits(const char16_t* units, int32_t count);

  // Bytes that reads may still consume (kNoLimit less what was read, when
  // the stream has no limit).
  int64_t remaining() const { return read_limit_; }
  // Over memory: the bytes still to read (remaining() of them); else null.
  const uint8_t* memory_position() const { return data_; }

 private:
  template <typename Text>
  void ReadStringInto(Text& text);
  template <typename Text>
  void ReadNameInto(Text& text);
  // `count` bytes (checked against the read limit, read in bounded pieces).
  template <typename Text>
  void ReadBytesInto(Text& text, int32_t count);
  void ReadUnitsInto(CUString& text, int32_t count);
  // ReadCount and WriteCount beyond their inline cases.
  int32_t ReadCountInGroups();
  void WriteCountInGroups(int32_t count);
  // Write to the byte stream (or the generic file error without one).
  void WriteToFile(const void* buffer, int32_t count);
  // The `bytes` bytes of a number, straight from memory, else through Read
  // (from a file, or past the end).
  template <int bytes>
  uint64_t ReadNumber() {
    uint8_t copy[bytes];
    const uint8_t* at = copy;
    if (data_ != nullptr && read_limit_ >= bytes) {
      at = data_;
      data_ += bytes;
      read_limit_ -= bytes;
    } else {
      Read(copy, bytes);
    }
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
  }
  // Checks a count read from the data against what may still be read.
  void RequireReadable(int64_t bytes) const;

  platform::ByteStream* file_ = nullptr;
  const uint8_t* data_ = nullptr;  // the bytes still to read, when over memory
  std::string* sink_ = nullptr;
  int64_t read_limit_;
  bool compact_ = false;
  bool coded_names_ = false;
  CObjectDatabase* embedding_ = nullptr;
};

// The UTF-16 unit count of strict UTF-8 bytes, without decoding them.
size_t Utf16LengthOfStrictUtf8(std::string_view utf8);

// Stored size of a byte text and of a UTF-16 text in the forms above.
inline int32_t StoredTextSize(int32_t byte_count) { return 4 + byte_count; }
inline int32_t StoredUnitsSize(int32_t unit_count) { return 4 + 2 * unit_count; }

#endif  // STORE_OBJECTS_OBJECT_STREAM_H_
