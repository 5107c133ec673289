#include "store/objects/object_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/file_error.h"
#include "platform/files/memory_stream.h"
#include "store/objects/u_string.h"

namespace {

// The cause of the file error that `f` throws; -1 when it throws none.
template <typename F>
int32_t FileErrorCause(F f) {
  try {
    f();
  } catch (const platform::FileError& e) {
    return e.cause();
  }
  return -1;
}

TEST(ObjectStreamTest, NumbersAreLittleEndian) {
  platform::MemoryStream memory;
  CObjectStream out(memory);
  out.WriteInt32(-2);
  out.WriteInt16(0x1234);
  out.WriteInt8(-1);
  out.WriteDouble(1.0);
  EXPECT_EQ(memory.bytes(), std::string("\xFE\xFF\xFF\xFF\x34\x12\xFF"
                                        "\x00\x00\x00\x00\x00\x00\xF0\x3F",
                                        15));
  memory.Rewind();
  CObjectStream in(memory);
  EXPECT_EQ(in.ReadInt32(), -2);
  EXPECT_EQ(in.ReadInt16(), 0x1234);
  EXPECT_EQ(in.ReadInt8(), -1);
  EXPECT_EQ(in.ReadDouble(), 1.0);
}

TEST(ObjectStreamTest, TextsRoundTrip) {
  // 255 and 300 straddle the original's stack-buffer bound; 70000 is read
  // in more than one piece.
  for (size_t length : {0u, 1u, 255u, 300u, 70000u}) {
    std::string text(length, 'x');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    platform::MemoryStream memory;
    CObjectStream out(memory);
    out.WriteString(text);
    ASSERT_EQ(memory.bytes().size(), 4 + length);
    memory.Rewind();
    std::string back = "old";
    CObjectStream(memory).ReadString(back);
    EXPECT_EQ(back, text) << length;
  }
}

TEST(ObjectStreamTest, WriteTextLengths) {
  platform::MemoryStream memory;
  CObjectStream out(memory);
  out.WriteText("abc", -1);    // up to the terminator
  out.WriteText("abcdef", 2);  // the given length only
  out.WriteText("abc", 0);     // the count alone
  out.WriteText(nullptr, -1);
  EXPECT_EQ(memory.bytes(), std::string("\x03\0\0\0abc\x02\0\0\0ab\0\0\0\0\0\0\0\0", 21));
}

TEST(ObjectStreamTest, UnitsRoundTrip) {
  platform::MemoryStream memory;
  CObjectStream out(memory);
  CUString text = CUString::FromUTF16(u"a\u3042");
  out.WriteUString(text);
  out.WriteUnits(u"zz", -1);  // nothing at all
  out.WriteUString(CUString());
  EXPECT_EQ(memory.bytes(), std::string("\x02\0\0\0a\0\x42\x30\0\0\0\0", 12));
  memory.Rewind();
  CObjectStream in(memory);
  CUString back;
  in.ReadUString(back);
  EXPECT_EQ(back.text(), u"a\u3042");
  in.ReadUString(back);
  EXPECT_TRUE(back.IsEmpty());

  std::u16string long_text(3000, u'\u00e9');
  platform::MemoryStream big;
  CObjectStream(big).WriteUnits(long_text.data(), 3000);
  big.Rewind();
  CObjectStream(big).ReadUString(back);
  EXPECT_EQ(back.text(), long_text);
}

TEST(ObjectStreamTest, ShortAndDamagedReadsAreEndOfFile) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut number", std::string("\x01\x02", 2)},
      {"cut text", std::string("\x05\0\0\0abc", 7)},
      {"negative count", std::string("\xFF\xFF\xFF\xFF", 4)},
      {"absurd count", std::string("\xFF\xFF\xFF\x7F" "abc", 7)},
  };
  for (const Case& c : cases) {
    platform::MemoryStream memory(c.bytes);
    std::string text;
    EXPECT_EQ(FileErrorCause([&] { CObjectStream(memory).ReadString(text); }),
              platform::kFileErrorEndOfFile)
        << c.name;
    platform::MemoryStream memory2(c.bytes);
    CUString units;
    EXPECT_EQ(FileErrorCause([&] { CObjectStream(memory2).ReadUString(units); }),
              platform::kFileErrorEndOfFile)
        << c.name;
  }
  platform::MemoryStream empty;
  char byte;
  EXPECT_EQ(FileErrorCause([&] { CObjectStream(empty).Read(&byte, 1); }),
            platform::kFileErrorEndOfFile);
}

TEST(ObjectStreamTest, ReadLimitRefusesCountsPastTheRecord) {
  // The count claims 8 bytes and the data holds them, but the record ends
  // after 4 + 5: the read fails before the text is touched.
  platform::MemoryStream memory(std::string("\x08\0\0\0abcdefgh", 12));
  CObjectStream in(memory, 9);
  std::string text;
  EXPECT_EQ(FileErrorCause([&] { in.ReadString(text); }), platform::kFileErrorEndOfFile);
  EXPECT_EQ(memory.position(), 4u);
  EXPECT_EQ(in.remaining(), 5);
}

// Compact counts take one byte for each 7 bits, never more than the four
// of the fixed form; a count that would need five is refused when written
// and is damage when read.
TEST(ObjectStreamTest, CompactCountsTakeTheBytesTheyNeed) {
  struct Case {
    int32_t count;
    size_t size;
  } cases[] = {{0, 1}, {127, 1}, {128, 2}, {16383, 2}, {16384, 3}, {(1 << 28) - 1, 4}};
  for (const Case& c : cases) {
    std::string bytes;
    CObjectStream out(&bytes);
    out.set_compact(true);
    out.WriteCount(c.count);
    EXPECT_EQ(bytes.size(), c.size) << c.count;
    CObjectStream in(bytes.data(), bytes.size());
    in.set_compact(true);
    EXPECT_EQ(in.ReadCount(), c.count);
  }
  for (int32_t refused : {1 << 28, -1}) {
    std::string bytes;
    CObjectStream out(&bytes);
    out.set_compact(true);
    EXPECT_EQ(FileErrorCause([&] { out.WriteCount(refused); }), platform::kFileErrorGeneric);
  }
  const std::string five("\xFF\xFF\xFF\xFF\x01", 5);
  CObjectStream in(five.data(), five.size());
  in.set_compact(true);
  EXPECT_EQ(FileErrorCause([&] { in.ReadCount(); }), platform::kFileErrorEndOfFile);
}

TEST(ObjectStreamTest, CodedNamesTakeAPlaceOrTheirLengthAndBytes) {
  const std::string unlisted(70, 'q');
  struct Case {
    std::string name;
    std::string bytes;  // as written coded
  } cases[] = {
      {"Users", std::string("\x01", 1)},  // place 0
      {"Name", std::string("\x33", 1)},   // place 25
      {"CalendarEvent", std::string("\x37", 1)},
      {"Nameless", std::string("\x10", 1) + "Nameless"},
      {"", std::string("\x00", 1)},
      {unlisted, std::string("\x8C\x01", 2) + unlisted},  // 140 in two groups
  };
  for (const Case& c : cases) {
    std::string bytes;
    CObjectStream out(&bytes);
    out.set_compact(true);
    out.set_coded_names(true);
    out.WriteName(c.name);
    EXPECT_EQ(bytes, c.bytes) << c.name;
    CObjectStream in(bytes.data(), bytes.size());
    in.set_compact(true);
    in.set_coded_names(true);
    std::string read = "x";
    in.ReadName(read);
    EXPECT_EQ(read, c.name);
    EXPECT_EQ(in.remaining(), 0);
  }
  // Without the mark a name is a byte text, as before.
  std::string plain;
  CObjectStream out(&plain);
  out.set_compact(true);
  out.WriteName("Users");
  EXPECT_EQ(plain, "\x05Users");
  // A place past the list, and a length past the record, are damage.
  for (const std::string& damaged : {std::string("\xFF\x0F", 2), std::string("\x10" "abc", 4)}) {
    CObjectStream in(damaged.data(), damaged.size());
    in.set_compact(true);
    in.set_coded_names(true);
    std::string read;
    EXPECT_EQ(FileErrorCause([&] { in.ReadName(read); }), platform::kFileErrorEndOfFile);
  }
  EXPECT_EQ(CObjectStream::StoredNamePlace("Users"), 0);
  EXPECT_EQ(CObjectStream::StoredNamePlace("users"), -1) << "names are kept as they are spelt";
  EXPECT_EQ(CObjectStream::StoredName(CObjectStream::StoredNamePlace("EditedAt")),
            std::string("EditedAt"));
  EXPECT_EQ(CObjectStream::StoredName(-1), nullptr);
}

// A map node checks the entries it keeps undecoded by skipping them: a skip
// must fail exactly where the read fails and otherwise end where it ends,
// for every cut of every text and for damage a read refuses.
TEST(ObjectStreamTest, SkippingATextFailsAndEndsWhereReadingItDoes) {
  struct Case {
    const char* name;
    bool compact;
    bool units;  // a UTF-16 text, else a byte text
    std::string bytes;
  };
  std::vector<Case> cases;
  for (const bool compact : {false, true}) {
    std::string bytes;
    CObjectStream out(&bytes);
    out.set_compact(compact);
    out.WriteString("name of some length");
    out.WriteString("");
    cases.push_back({"byte texts", compact, false, bytes});
    bytes.clear();
    out.WriteUString(CUString::FromLocal("ascii, stored as UTF-8 when compact"));
    out.WriteUString(CUString::FromUTF16(u"\u3042\u3044\u3046"));
    out.WriteUString(CUString());
    cases.push_back({"UTF-16 texts", compact, true, bytes});
  }
  cases.push_back({"ill-formed UTF-8", true, true, std::string("\x07\xC3(" "a", 4)});
  cases.push_back({"compact count of five groups", true, false,
                   std::string("\xFF\xFF\xFF\xFF\x01", 5)});
  cases.push_back({"negative unit count", false, true, std::string("\xFF\xFF\xFF\xFF", 4)});
  cases.push_back({"absurd byte count", false, false, std::string("\xFF\xFF\xFF\x7F" "abc", 7)});
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + (c.compact ? ", compact" : ", fixed") + ", cut at " +
                   std::to_string(cut));
      const std::string bytes = c.bytes.substr(0, cut);
      // Texts one after the other, as a node's entries lie, until one fails.
      auto run = [&](bool skip) {
        CObjectStream in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        in.set_compact(c.compact);
        std::vector<int64_t> ends;
        const int32_t cause = FileErrorCause([&] {
          while (in.remaining() > 0) {
            if (c.units) {
              CUString text;
              skip ? in.SkipUString() : in.ReadUString(text);
            } else {
              std::string text;
              skip ? in.SkipString() : in.ReadString(text);
            }
            ends.push_back(in.remaining());
          }
        });
        ends.push_back(cause);
        return ends;
      };
      EXPECT_EQ(run(true), run(false));
    }
  }
}

}  // namespace
