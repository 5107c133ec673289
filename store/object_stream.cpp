/*
 * Reads and writes numbers and texts in little-endian form, taking input from a memory block or a
 * file and sending output to a string sink or a file. Read and Write are the two places where
 * bytes move; Read also keeps read_limit_ in step with what was consumed. Texts are an int32 count
 * followed by their data, and a count is checked against the limit before memory is sized by it.
 */
#include "store/object_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/byte_stream.h"
#include "platform/file_error.h"
#include "store/u_string.h"

namespace {

// Long texts without a read limit are read in pieces of this size, so that a
// damaged count costs at most one piece beyond the data actually there.
constexpr int64_t kReadPiece = 64 * 1024;

[[noreturn]] void ThrowEndOfFile() { throw platform::FileError(platform::kFileErrorEndOfFile); }

}  // namespace

void CObjectStream::RequireReadable(int64_t bytes) const {
  // A negative count is treated like one beyond the limit, so callers can pass a count straight
  // from the stream.
  if (bytes < 0 || bytes > read_limit_) ThrowEndOfFile();
}

void CObjectStream::Read(void* buffer, int32_t count) {
  RequireReadable(count);
  if (count == 0) return;
  if (data_ != nullptr) {
    // The limit is exactly the bytes left, so the check above covers them.
    std::memcpy(buffer, data_, static_cast<size_t>(count));
    data_ += count;
    read_limit_ -= count;
    return;
  }
  if (file_ == nullptr) ThrowEndOfFile();
  size_t got = file_->Read(buffer, static_cast<size_t>(count));
  // The limit drops by what actually arrived, and before the throw, so it still agrees with the
  // bytes consumed after a short read.
  read_limit_ -= static_cast<int64_t>(got);
  if (got != static_cast<size_t>(count)) ThrowEndOfFile();
}

void CObjectStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return;
  if (sink_ != nullptr) {
    sink_->append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return;
  }
  if (file_ == nullptr) throw platform::FileError(platform::kFileErrorGeneric);
  file_->Write(buffer, static_cast<size_t>(count));
}

double CObjectStream::ReadDouble() {
  const uint64_t bits = ReadNumber<8>();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void CObjectStream::WriteInt32(int32_t value) {
  // Shifting an unsigned copy keeps the bytes well defined for negative values: -2 is written as
  // FE FF FF FF.
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  Write(b, 4);
}

void CObjectStream::WriteInt16(int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Write(b, 2);
}

void CObjectStream::WriteInt8(int8_t value) { Write(&value, 1); }

void CObjectStream::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t b[8];
  // Byte i takes the bits from 8 * i up, whatever the host's byte order: 1.0 becomes six zero
  // bytes, then F0 and 3F.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
  Write(b, 8);
}

// Fills a local text and moves it over at the end, so a throw midway leaves the caller's text as
// it was. A count of 150000 is read as 65536, 65536 and 18928 bytes, and the text grows for a
// piece only after the one before it has arrived.
template <typename Text>
void CObjectStream::ReadStringInto(Text& text) {
  int32_t count = ReadInt32();
  RequireReadable(count);
  Text result;
  if (count <= kReadPiece) {
    result.resize(static_cast<size_t>(count));
    Read(result.data(), count);
  } else {
    for (int32_t done = 0; done < count;) {
      int32_t piece = static_cast<int32_t>(std::min<int64_t>(kReadPiece, count - done));
      result.resize(static_cast<size_t>(done + piece));
      Read(result.data() + done, piece);
      done += piece;
    }
  }
  text = std::move(result);
}

void CObjectStream::ReadString(std::string& text) { ReadStringInto(text); }

void CObjectStream::ReadString(small_blocks::BlockString& text) { ReadStringInto(text); }

void CObjectStream::ReadUString(CUString& text) {
  int32_t count = ReadInt32();
  // The count is in two-byte units, so the size is computed in 64 bits: 1500000000 units are
  // 3000000000 bytes, more than an int32 holds.
  RequireReadable(count < 0 ? -1 : 2 * static_cast<int64_t>(count));
  CUString::UnitString units;
  uint8_t bytes[2 * 1024];
  for (int32_t done = 0; done < count;) {
    int32_t piece = std::min<int32_t>(1024, count - done);
    Read(bytes, 2 * piece);
    units.resize(static_cast<size_t>(done + piece));
    for (int32_t i = 0; i < piece; ++i) {
      // Low byte first: 0x41 followed by 0x30 gives the unit 0x3041.
      units[static_cast<size_t>(done + i)] =
          static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    done += piece;
  }
  text.TakeUTF16(std::move(units));
}

void CObjectStream::WriteString(std::string_view text) {
  WriteInt32(static_cast<int32_t>(text.size()));
  Write(text.data(), static_cast<int32_t>(text.size()));
}

void CObjectStream::WriteText(const char* text, int32_t length) {
  // Null counts as empty whatever length was given, and this must come before strlen, which cannot
  // take null. A negative length asks for the text to be measured.
  if (text == nullptr) length = 0;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  WriteInt32(length);
  Write(text, length);
}

void CObjectStream::WriteUString(const CUString& text) {
  WriteUnits(text.GetUTF16(), text.GetLength());
}

void CObjectStream::WriteUnits(const char16_t* units, int32_t count) {
  if (count < 0) return;
  WriteInt32(count);
  if constexpr (std::endian::native == std::endian::little) {
    // The units in memory are already the stored bytes.
    if (count <= std::numeric_limits<int32_t>::max() / 2) {
      // The check above keeps 2 * count within int32; a larger count goes through the pieces
      // below, whose products stay small.
      Write(units, 2 * count);
      return;
    }
  }
  // Little-endian units, through a buffer on the stack: a text of a value is
  // mostly short, and a commit writes one per value.
  uint8_t bytes[512];
  // 256 units per piece, so 600 units go out as 256, 256 and 88.
  constexpr int32_t kPiece = sizeof bytes / 2;
  for (int32_t done = 0; done < count;) {
    const int32_t piece = std::min(count - done, kPiece);
    for (int32_t i = 0; i < piece; ++i) {
      bytes[2 * i] = static_cast<uint8_t>(units[done + i] & 0xFF);
      bytes[2 * i + 1] = static_cast<uint8_t>(units[done + i] >> 8);
    }
    Write(bytes, 2 * piece);
    done += piece;
  }
}
