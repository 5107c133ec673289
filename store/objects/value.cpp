/*
 * Keeps one tagged value as a type code and a union payload, converts it between kinds, and moves
 * it to and from an object stream in a fixed or a compact form. Clear is the one place that frees
 * what the payload owns, so a setter goes through it before the new type is set. Wide text has up
 * to two forms, the UTF-8 bytes it was read in and the UTF-16 units in wide_, and Wide decodes the
 * first into the second on demand. Accessors leave the kind alone and keep converted results in
 * wide_ or scratch_. Write and Read must agree on the order of fields, so they change together.
 */
#include "store/objects/value.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/files/file_error.h"
#include "platform/text/text_encoding.h"
#include "platform/text/utf8.h"
#include "store/base/number_text.h"
#include "store/objects/locale.h"
#include "store/objects/object_stream.h"

// Constant-initialised, so that they are usable from any static initialiser.
constinit const CValue CValue::Null;
constinit const CValue CValue::True(1);
constinit const CValue CValue::False(0);
constinit CValue CValue::Result;

namespace {

// The accessors return these by reference for kinds without an answer, so they need static
// lifetime.
const CDate kNullDate;
const CTimeOfDay kNullTime;
const int32_t kZeroTimeStamp = 0;

int32_t CurrentLanguageId() { return GetCurrentLocale()->language_id(); }

// The compact form of a value starts with one tag byte: the type in its low
// four bits (15 for a type that stores nothing more, an object reference),
// and in its high four the byte count less one of the number that follows
// (a number or time stamp, or a wide text's language id), stored in as few
// little-endian bytes as hold it with its sign.
constexpr uint8_t kTagTypeMask = 0x0F;
constexpr uint8_t kTagBareType = 0x0F;

// The ranges are signed, because the reader takes the top stored bit as the sign: 127 fits one
// byte, but 128 needs two, since a lone 0x80 would read back as -128.
int32_t CompactWidth(int32_t value) {
  if (value >= -0x80 && value < 0x80) return 1;
  if (value >= -0x8000 && value < 0x8000) return 2;
  if (value >= -0x800000 && value < 0x800000) return 3;
  return 4;
}

// The type must fit the low four bits, or it would spill into the width. For example 300 with type
// 1 has width 2, so the tag is 1 | 1 << 4 = 0x11 and the stream gets 11 2C 01.
void WriteCompactNumber(CObjectStream& stream, uint8_t type, int32_t value) {
  const int32_t width = CompactWidth(value);
  uint8_t bytes[5] = {static_cast<uint8_t>(type | (width - 1) << 4)};
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int32_t i = 0; i < width; ++i) bytes[1 + i] = static_cast<uint8_t>(bits >> (8 * i));
  stream.Write(bytes, 1 + width);
}

int32_t ReadCompactNumber(CObjectStream& stream, uint8_t tag) {
  const int32_t width = (tag >> 4) + 1;
  // The tag's high bits can name a width up to 16, while the buffer holds four bytes; a wider
  // number is refused before anything is read into it.
  if (width > 4) throw platform::FileError(platform::kFileErrorEndOfFile);
  uint8_t bytes[4];
  stream.Read(bytes, width);
  uint32_t bits = 0;
  for (int32_t i = width - 1; i >= 0; --i) bits = bits << 8 | bytes[i];
  // The stored bytes are moved to the top of the word and shifted back down as a signed number. A
  // single byte FF becomes 0xFF000000 and then -1.
  const int32_t unused = 32 - 8 * width;
  // Sign-extends from the stored width.
  return static_cast<int32_t>(bits << unused) >> unused;
}

// Reads up to `count` integers separated by "." as sscanf("%d.%d.%d")
// does; fields it cannot read keep their values.
void ScanDottedIntegers(const char* text, int count, int32_t* fields) {
  const char* p = text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // A missing dot ends the scan with the later fields untouched: "2024.5" with a count of 3
      // sets the first two and leaves the third at the caller's 0.
      if (*p != '.') return;
      ++p;
    }
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const char* digits = p;
    if (*digits == '-' || *digits == '+') ++digits;
    if (*digits < '0' || *digits > '9') return;
    // Atol gets the sign along with the digits; p then moves past the digits alone, so that it
    // stands where the next dot is expected.
    fields[i] = Atol(p);
    p = digits;
    while (*p >= '0' && *p <= '9') ++p;
  }
}

// strcmp promises only the sign of its result, and Compare answers -1, 0 or 1 within a kind.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Whether the current locale's bytes are UTF-8 (an unnamed encoding is
// taken as UTF-8, as the conversions take it). The answer for the locale's
// encoding seen last is kept: it changes only with the locale.
bool LocalIsUtf8() {
  static thread_local const platform::TextEncoding* seen = nullptr;
  static thread_local bool utf8 = true;
  const platform::TextEncoding* encoding = GetCurrentLocale()->GetEncoding();
  if (encoding == nullptr) return true;
  if (encoding != seen) {
    seen = encoding;
    utf8 = encoding->converter_name() == "UTF-8";
  }
  return utf8;
}

}  // namespace

// The member initialisers have already made this a null value, so the Clear inside Assign finds
// nothing to free. Scratch results are not copied.
CValue::CValue(const CValue& other) { Assign(other); }

CValue::~CValue() { Clear(); }

// Creates the string on first use whatever the kind is. Clear does not release it, so units
// written here survive a change of type.
CUString& CValue::WideStorage() const {
  if (!wide_) wide_ = std::make_unique<CUString>();
  return *wide_;
}

// The type is tested before the payload, since the utf8 member means something only for wide text.
// For the other kinds this is the plain wide string, which AsUString uses as scratch.
CUString& CValue::Wide() const {
  CUString& wide = WideStorage();
  if (type_ == kUString && payload_.utf8 != nullptr && !payload_.utf8->decoded) {
    // The bytes were checked as strict UTF-8 when they were read.
    CUString::UnitString units;
    // The byte count is enough room: UTF-8 sequences of one to three bytes give one unit, and
    // those of four bytes give two.
    units.reserve(payload_.utf8->size);
    platform::AppendUtf8AsUtf16(std::string_view(payload_.utf8->bytes(), payload_.utf8->size),
                                units);
    wide.TakeUTF16(std::move(units));
    // Set only after the units are in place, so that an exception while decoding leaves the bytes
    // to be decoded again at the next call.
    payload_.utf8->decoded = true;
  }
  return wide;
}

// The pointer leads into the value's own block and is good until the value changes. Where it is
// nullptr, callers convert the units instead.
const char* CValue::Utf8AsLocal() const {
  const StoredUtf8* utf8 = Utf8();
  return utf8 != nullptr && LocalIsUtf8() ? utf8->bytes() : nullptr;
}

// Expects strict UTF-8, as Wide decodes it later on that footing. The block is built in full
// before Clear, so the bytes may come from this value's present payload, and the old value stays
// if building the block throws.
void CValue::TakeUtf8(std::string_view bytes, int32_t language_id) {
  const size_t size = sizeof(StoredUtf8) + bytes.size() + 1;
  auto* utf8 = static_cast<StoredUtf8*>(small_blocks::Allocate(size));
  utf8->size = static_cast<uint32_t>(bytes.size());
  utf8->decoded = false;
  char* copy = reinterpret_cast<char*>(utf8 + 1);
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  // The terminator lets bytes() be handed out as a C string; it is not counted in size, which is
  // why the block's length adds one.
  copy[bytes.size()] = '\0';
  Clear();
  type_ = kUString;
  language_id_ = language_id;
  payload_.utf8 = utf8;
}

CValue::Scratch& CValue::GetScratch() const {
  if (!scratch_) scratch_ = std::make_unique<Scratch>();
  return *scratch_;
}

// The type decides which union member is live, so it must still be the old one when the payload is
// freed. The language id, the wide string and the scratch stay as they are, and the setters rely
// on that.
void CValue::Clear() {
  if (type_ == kText) {
    payload_.narrow->~basic_string();
    // The string was built by placement new in a small block, so it is destroyed by hand and its
    // block given back with the size it was allocated with. The stored bytes below likewise work
    // out their size again from the head.
    small_blocks::Free(payload_.narrow, sizeof(std::string));
  } else if (type_ == kUString && payload_.utf8 != nullptr) {
    small_blocks::Free(payload_.utf8, sizeof(StoredUtf8) + payload_.utf8->size + 1);
  }
  type_ = kNull;
  payload_ = Payload{};
}

void CValue::SetInt(int32_t value) {
  Clear();
  type_ = kInt;
  payload_.integer = value;
}

void CValue::SetTimeStamp(int32_t seconds) {
  Clear();
  type_ = kTimeStamp;
  payload_.integer = seconds;
}

void CValue::SetDouble(double value) {
  Clear();
  type_ = kDouble;
  payload_.number = value;
}

void CValue::SetDateTimeFields(const CDate& date, const CTimeOfDay& time, Type type) {
  Clear();
  type_ = type;
  payload_.fields.date = date;
  payload_.fields.time = time;
}

void CValue::SetDate(const CDate& date) { SetDateTimeFields(date, CTimeOfDay::Midnight(), kDate); }

void CValue::SetTime(const CTimeOfDay& time) { SetDateTimeFields(CDate(), time, kTime); }

// The result of this value's own AsDateTime may be passed in, because it lives in the scratch,
// which Clear keeps.
void CValue::SetDateTime(const CDateTime& date_time) {
  SetDateTimeFields(date_time.date, date_time.time, kDateTime);
}

CValue DateValue(const CDate& date) {
  CValue value;
  value.SetDate(date);
  return value;
}

CValue DateTimeValue(const CDateTime& date_time) {
  CValue value;
  value.SetDateTime(date_time);
  return value;
}

// Comes after the units are written to WideStorage, never before, as the value counts as wide text
// from here on. A null language id means the current locale's.
void CValue::BecomeWide(const int32_t* language_id) {
  Clear();
  type_ = kUString;
  // Units only, no stored bytes. Said in so many words: clearing sets the
  // union's first member, and a compiler need not zero the rest of it.
  payload_.utf8 = nullptr;
  language_id_ = language_id != nullptr ? *language_id : CurrentLanguageId();
}

// The setters of wide text write into the value's own string and clear the
// value after that: the text may be this value's own bytes (its narrow text,
// its converted text or a formatted number), which clearing would free and
// which the string's assignment reads before it changes anything.
void CValue::SetText(const char* text, int /*length*/, const int32_t* language_id) {
  WideStorage().AssignLocal(text != nullptr ? text : "");
  BecomeWide(language_id);
}

void CValue::SetUTF16(const char16_t* text, int /*length*/, const int32_t* language_id) {
  WideStorage().AssignUTF16(text != nullptr ? text : u"");
  BecomeWide(language_id);
}

CValue& CValue::SetString(const char* text) {
  SetText(text);
  return *this;
}

void CValue::SetUString(const CUString& text) {
  WideStorage() = text;
  BecomeWide(nullptr);
}

void CValue::SetObjectRef(CScriptObject* object) {
  Clear();
  type_ = kObjectRef;
  payload_.object = object;
}

// The new string is complete before Clear runs, so the bytes may be this value's own and an
// exception leaves the old value in place. A null pointer or a length of zero or less gives an
// empty narrow text. Zero bytes inside are kept and counted by GetStoredSize, though AsText's
// readers stop at the first one.
void CValue::SetNarrowText(const char* bytes, int32_t length) {
  // The string itself is a small block: a text map converts each key it
  // is asked for into one.
  void* block = small_blocks::Allocate(sizeof(std::string));
  std::string* text = nullptr;
  try {
    text = new (block) std::string(bytes != nullptr && length > 0 ? bytes : "",
                                   bytes != nullptr && length > 0 ? static_cast<size_t>(length) : 0);
  } catch (...) {
    // Placement new does not release the block when the string's constructor throws, so it is
    // given back here before the exception goes on.
    small_blocks::Free(block, sizeof(std::string));
    throw;
  }
  Clear();
  type_ = kText;
  payload_.narrow = text;
}

CValue& CValue::Assign(const CValue& other) {
  // Without this test the default branch would clear the payload it is about to copy.
  if (this == &other) return *this;
  switch (other.type_) {
    case kText:
      SetText(other.payload_.narrow->c_str());
      break;
    case kUString:
      if (const StoredUtf8* utf8 = other.Utf8()) {
        // Copies the stored bytes into a block of this value's own, so neither side has to decode
        // and each frees its own block.
        TakeUtf8(std::string_view(utf8->bytes(), utf8->size), other.language_id_);
        break;
      }
      SetUString(other.Wide());
      // SetUString has just set the current locale's language id, so the source's id is put in
      // afterwards.
      language_id_ = other.language_id_;
      break;
    // The kinds that come here own nothing, so copying the union is enough; an object reference
    // copies the pointer alone. A kind that owned memory would need a case of its own, or both
    // values would free it.
    default:
      Clear();
      type_ = other.type_;
      payload_ = other.payload_;
      break;
  }
  return *this;
}

int32_t CValue::AsInt() const {
  switch (type_) {
    case kInt:
    case kTimeStamp:
      return payload_.integer;
    case kDouble: {
      // What the 32-bit conversion instruction gives for a double without an
      // int32 value (NaN included).
      double d = payload_.number;
      // Written as a negated range so that NaN, which fails both comparisons, takes this branch
      // too. The bounds are open because the cast cuts toward zero: -2147483648.5 still gives
      // -2147483648, and 2.9 gives 2.
      if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
      return static_cast<int32_t>(d);
    }
    case kText:
      return Atol(payload_.narrow->c_str());
    case kUString:
      return Atol(AsText());
    default:
      return 0;
  }
}

double CValue::AsDouble() const {
  switch (type_) {
    case kInt:
    case kTimeStamp:
      return payload_.integer;
    case kDouble:
      return payload_.number;
    case kText:
      return Atof(payload_.narrow->c_str());
    case kUString:
      return Atof(AsText());
    default:
      return 0.0;
  }
}

// The count returned is the full length the text needs, even when the buffer is too small, and
// FormatText sizes its second attempt by it. Fields are printed without padding, as in
// "da.2024.2.3" or "ts.60".
int CValue::FormatInto(char* buffer, size_t size) const {
  const CDate& d = payload_.fields.date;
  const CTimeOfDay& t = payload_.fields.time;
  switch (type_) {
    case kInt:
      return std::snprintf(buffer, size, "%d", payload_.integer);
    case kDouble:
      return std::snprintf(buffer, size, "%f", payload_.number);
    case kTimeStamp:
      return std::snprintf(buffer, size, "ts.%d", payload_.integer);
    case kDate:
      return std::snprintf(buffer, size, "da.%d.%d.%d", d.year, d.month, d.day);
    case kTime:
      return std::snprintf(buffer, size, "tm.%d.%d.%d", t.hour, t.minute, t.second);
    case kDateTime:
      return std::snprintf(buffer, size, "dt.%d.%d.%d.%d.%d.%d", d.year, d.month, d.day, t.hour,
                           t.minute, t.second);
    default:
      return -1;
  }
}

const char* CValue::FormatText() const {
  char* buffer = GetScratch().text_buffer;
  int n = FormatInto(buffer, sizeof Scratch::text_buffer);
  if (n < 0) return "";
  // The count leaves out the terminator, so 31 characters are the most that fit in 32 bytes. A
  // double of 1e25 prints 26 digits, a point and six decimals, which is 33, and goes the long way.
  if (static_cast<size_t>(n) < sizeof Scratch::text_buffer) return buffer;
  // "%f" of 1e24 and above, or a date-time of extreme fields, does not fit
  // the buffer: it is formatted again into the scratch.
  std::string& long_text = GetScratch().long_text;
  // One byte more than the text for the terminator that snprintf writes; the second resize takes
  // it off the string's length again.
  long_text.resize(static_cast<size_t>(n) + 1);
  FormatInto(long_text.data(), long_text.size());
  long_text.resize(static_cast<size_t>(n));
  return long_text.c_str();
}

const char* CValue::AsText() const {
  switch (type_) {
    case kNull:
    case kObjectRef:
      return "";
    case kText:
      return payload_.narrow->c_str();
    case kUString:
      // Stored bytes are tried first, which spares decoding them to units only to encode them
      // again.
      if (const char* bytes = Utf8AsLocal()) return bytes;
      return Wide().ToLocal();
    default:
      return FormatText();
  }
}

const std::string& CValue::AsCString() const {
  std::string text = AsText();
  GetScratch().text_copy = std::move(text);
  // GetScratch on the line before has made sure that scratch_ exists.
  return scratch_->text_copy;
}

const CDate& CValue::AsDate() const {
  switch (type_) {
    case kTimeStamp:
      // The reference leads into the scratch date-time, not into a temporary, so it outlives this
      // call; the next AsDateTime on this value writes over it.
      return AsDateTime().date;
    case kDate:
    case kDateTime:
      return payload_.fields.date;
    default:
      return kNullDate;
  }
}

const CTimeOfDay& CValue::AsTime() const {
  switch (type_) {
    case kTimeStamp:
      return AsDateTime().time;
    case kTime:
    case kDateTime:
      return payload_.fields.time;
    default:
      return kNullTime;
  }
}

const CDateTime& CValue::AsDateTime() const {
  CDateTime& scratch = GetScratch().date_time;
  switch (type_) {
    case kTimeStamp:
      // A timestamp without local fields gives the null date-time, not the
      // fields of an earlier conversion.
      scratch.SetNull();
      scratch.SetTimeStamp(payload_.integer);
      break;
    case kDate:
    case kDateTime:
      scratch.date = payload_.fields.date;
      scratch.time = payload_.fields.time;
      break;
    default:
      scratch.SetNull();
      break;
  }
  return scratch;
}

// Answers by reference, so a time stamp worked out from date fields has to be kept in the scratch.
// An integer value gives 0 here, although AsInt of a time stamp gives its seconds.
const int32_t& CValue::AsTimeStamp() const {
  switch (type_) {
    case kTimeStamp:
      return payload_.integer;
    case kDate:
    case kDateTime: {
      CDateTime fields(payload_.fields.date, payload_.fields.time);
      GetScratch().timestamp = fields.GetTimeStamp();
      return scratch_->timestamp;
    }
    default:
      return kZeroTimeStamp;
  }
}

// The kinds other than wide text borrow wide_ as scratch for the converted text and keep their
// type, so a number stays a number after it was read as text.
const CUString& CValue::AsUString() const {
  switch (type_) {
    case kUString:
      break;
    case kText:
      Wide().AssignLocal(payload_.narrow->c_str());
      break;
    default: {
      const char* text = AsText();
      Wide().AssignLocal(text);
      break;
    }
  }
  return Wide();
}

// Only text can be empty besides null: the integer 0, a null date and a reference to no object all
// answer false. Stored bytes answer by their size without being decoded.
bool CValue::IsEmpty() const {
  switch (type_) {
    case kNull:
      return true;
    case kText:
      return payload_.narrow->empty();
    case kUString:
      if (const StoredUtf8* utf8 = Utf8()) return utf8->size == 0;
      return Wide().IsEmpty();
    default:
      return false;
  }
}

void CValue::Parse(const char* text, int length) {
  // No text gives an empty wide text, not a null value.
  if (text == nullptr || length <= 0) {
    SetText("");
    return;
  }
  // Nothing past the terminator or the given length is read.
  std::string s(text, strnlen(text, static_cast<size_t>(length)));
  static constexpr struct {
    const char* prefix;
    Type type;
  } kPrefixes[] = {{"ts.", kTimeStamp}, {"da.", kDate}, {"tm.", kTime}, {"dt.", kDateTime}};
  for (const auto& p : kPrefixes) {
    // A prefix needs at least one character after it, as s[3] is read next. "da.2024.5.17" passes
    // with '2' there, scans to 2024, 5 and 17, and becomes a date.
    if (s.size() < 4 || s.compare(0, 3, p.prefix) != 0) continue;
    bool digit = s[3] >= '0' && s[3] <= '9';
    bool minus_one = s[3] == '-' && s.size() > 4 && s[4] == '1';
    if (!digit && !minus_one) continue;
    const char* rest = s.c_str() + 3;
    int32_t f[6] = {0, 0, 0, 0, 0, 0};
    CDate date;
    CTimeOfDay time = CTimeOfDay::Midnight();
    switch (p.type) {
      case kTimeStamp:
        SetTimeStamp(Atol(rest));
        return;
      case kDate:
        ScanDottedIntegers(rest, 3, f);
        date.Set(f[0], f[1], f[2]);
        break;
      case kTime:
        ScanDottedIntegers(rest, 3, f);
        // The text form has no more than hour, minute and second, so the last part of the time is
        // set to 0.
        time.Set(f[0], f[1], f[2], 0);
        break;
      // Only the date-time prefix is left for this branch: three date fields, then three time
      // fields.
      default:
        ScanDottedIntegers(rest, 6, f);
        date.Set(f[0], f[1], f[2]);
        time.Set(f[3], f[4], f[5], 0);
        break;
    }
    SetDateTimeFields(date, time, p.type);
    return;
  }
  if (IsIntegerText(s.c_str(), static_cast<int>(s.size()))) {
    SetInt(Atol(s.c_str()));
    return;
  }
  SetText(s.c_str());
}

// The bytes come from a local copy that lives until Parse returns, so the text may even be this
// value's own wide string, which Parse can overwrite.
void CValue::ParseUString(const CUString& text) {
  CUString copy = text;
  const char* local = copy.ToLocal();
  Parse(local, static_cast<int>(std::strlen(local)));
}

// Answers 1 only when the kind changes here: a value that is already a double gives 0, as does a
// text that is refused, and both stay as they were.
int CValue::ConvertToDouble() {
  if (type_ != kUString) return 0;
  const char* local = Wide().ToLocal();
  if (!IsDecimalText(local, wide_->GetLength())) return 0;
  SetDouble(Atof(local));
  return 1;
}

std::string CValue::GetTrimmedText() const {
  if (type_ != kUString) return std::string();
  // Converted in place: a series' creator zone is read so for every day a
  // calendar page shows.
  std::string text;
  if (const char* bytes = Utf8AsLocal()) {
    text.assign(bytes, Utf8()->size);
  } else {
    Wide().ToLocalInto(text);
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  // The end is cut before the front, so that the index in first still holds. In "  ab " first is
  // 2: the first erase leaves "  ab" and the second "ab".
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
  return text;
}

// The text is set anew, so it also takes the current locale's language id, even when there was
// nothing to cut. Other kinds and a text of spaces alone give an empty trimmed text and are left
// unchanged.
CValue& CValue::Trim() {
  std::string trimmed = GetTrimmedText();
  if (!trimmed.empty()) SetText(trimmed.c_str());
  return *this;
}

int CValue::Compare(const CValue& other) const {
  // Values of different kinds never compare equal, whatever they hold: the integer 5 against the
  // text "5" gives 1 - 8 = -7.
  if (type_ != other.type_) return type_ - other.type_;
  switch (type_) {
    case kInt:
    case kTimeStamp:
      // A signed comparison: the difference of two int32 can overflow.
      return payload_.integer < other.payload_.integer
                 ? -1
                 : (payload_.integer > other.payload_.integer ? 1 : 0);
    case kDouble:
      if (payload_.number > other.payload_.number) return 1;
      if (payload_.number == other.payload_.number) return 0;
      return -1;
    case kText:
      return Sign(std::strcmp(payload_.narrow->c_str(), other.payload_.narrow->c_str()));
    case kDate:
      return payload_.fields.date.Compare(other.payload_.fields.date);
    case kTime:
      return payload_.fields.time.Compare(other.payload_.fields.time);
    case kDateTime: {
      int result = payload_.fields.date.Compare(other.payload_.fields.date);
      return result != 0 ? result : payload_.fields.time.Compare(other.payload_.fields.time);
    }
    case kUString:
      return Wide().Compare(other.Wide());
    case kObjectRef:
      // References have identity but no order; two different objects give 1 from either side.
      return payload_.object == other.payload_.object ? 0 : 1;
    default:
      return 0;
  }
}

void CValue::Write(CObjectStream& stream) const {
  if (stream.compact()) {
    WriteCompact(stream);
    return;
  }
  stream.WriteInt32(type_);
  switch (type_) {
    case kInt:
    case kTimeStamp:
      stream.WriteInt32(payload_.integer);
      break;
    case kUString:
      stream.WriteInt32(language_id_);
      stream.WriteUString(Wide());
      break;
    // Null and an object reference write nothing after their type, so a reference leaves its type
    // code in the stream but no trace of the object.
    default:
      WritePlainPayload(stream);
      break;
  }
}

void CValue::WriteCompact(CObjectStream& stream) const {
  // The code of an object reference, 4097, does not fit in four bits and becomes 15, for which
  // Read has no case.
  const uint8_t type = type_ >= 0 && type_ < kTagBareType ? static_cast<uint8_t>(type_) : kTagBareType;
  switch (type_) {
    case kInt:
    case kTimeStamp:
      WriteCompactNumber(stream, type, payload_.integer);
      return;
    case kUString:
      // The language id takes the number's place behind the tag. An id of 1033, 0x0409, needs two
      // bytes, so the text starts with 18 09 04.
      WriteCompactNumber(stream, type, language_id_);
      if (const StoredUtf8* utf8 = Utf8()) {
        // Back in the form it was read in, without the units.
        if (stream.WriteUtf8AsUString(std::string_view(utf8->bytes(), utf8->size))) return;
      }
      // Reached when the value keeps no stored bytes or the stream did not take them; Wide then
      // decodes if it has to.
      stream.WriteUString(Wide());
      return;
    default:
      // The high four bits stay zero for these kinds, and Read refuses a tag where they are not.
      stream.WriteInt8(static_cast<int8_t>(type));
      WritePlainPayload(stream);
      return;
  }
}

void CValue::WritePlainPayload(CObjectStream& stream) const {
  switch (type_) {
    case kDouble:
      stream.WriteDouble(payload_.number);
      break;
    case kText:
      stream.WriteString(*payload_.narrow);
      break;
    case kDate:
      WriteStoredDate(stream, payload_.fields.date);
      break;
    case kTime:
      WriteStoredTime(stream, payload_.fields.time);
      break;
    case kDateTime:
      WriteStoredDate(stream, payload_.fields.date);
      WriteStoredTime(stream, payload_.fields.time);
      break;
    default:
      break;
  }
}

void CValue::Read(CObjectStream& stream) {
  // A wide text follows its language id, whichever form that took.
  auto read_wide = [&](int32_t language_id) {
    CUString text;
    std::string_view utf8;
    // The view is copied by TakeUtf8 at once, so it need not stay valid past this call. Otherwise
    // the stream has filled text with units, which are moved in before the value becomes wide.
    if (stream.ReadUStringAsUtf8(text, &utf8)) {
      TakeUtf8(utf8, language_id);
      return;
    }
    WideStorage() = std::move(text);
    BecomeWide(&language_id);
  };
  int32_t type = 0;
  if (stream.compact()) {
    // Made unsigned so that shifting the tag right gives 0 to 15 and not a negative width.
    const uint8_t tag = static_cast<uint8_t>(stream.ReadInt8());
    type = tag & kTagTypeMask;
    switch (type) {
      case kInt:
        SetInt(ReadCompactNumber(stream, tag));
        return;
      case kTimeStamp:
        SetTimeStamp(ReadCompactNumber(stream, tag));
        return;
      case kUString:
        read_wide(ReadCompactNumber(stream, tag));
        return;
      default:
        // The other types' tags carry nothing but the type.
        if ((tag >> 4) != 0) throw platform::FileError(platform::kFileErrorEndOfFile);
        break;
    }
  } else {
    type = stream.ReadInt32();
  }
  // Shared by both forms, since the remaining payloads are stored alike. The integer, time stamp
  // and wide text cases here serve the fixed form alone, as the compact ones have returned above.
  switch (type) {
    case kNull:
      Clear();
      break;
    case kInt:
      SetInt(stream.ReadInt32());
      break;
    case kTimeStamp:
      SetTimeStamp(stream.ReadInt32());
      break;
    case kDouble:
      SetDouble(stream.ReadDouble());
      break;
    case kText: {
      std::string bytes;
      stream.ReadString(bytes);
      // Stored narrow bytes are decoded by the default locale, not the current one, and the
      // language id is passed explicitly because BecomeWide would otherwise take the current
      // locale's.
      WideStorage().SetInLocaleEncoding(bytes.c_str(), GetDefaultLocale());
      const int32_t language_id = GetDefaultLocale()->language_id();
      BecomeWide(&language_id);
      break;
    }
    case kDate: {
      CDate date;
      ReadStoredDate(stream, date);
      SetDate(date);
      break;
    }
    case kTime: {
      CTimeOfDay time;
      ReadStoredTime(stream, time);
      SetTime(time);
      break;
    }
    case kDateTime: {
      CDateTime fields;
      ReadStoredDateTime(stream, fields);
      SetDateTime(fields);
      break;
    }
    case kUString:
      read_wide(stream.ReadInt32());
      break;
    // Takes no payload from the stream, which fits an object reference, as Write stores nothing
    // behind its type.
    default:
      break;
  }
}

// Counts the fixed form, starting with 4 bytes for the type. A wide text adds 4 for the language
// id, 4 more ahead of its units and 2 for each unit, so "abc" takes 12 + 6 = 18.
int32_t CValue::GetStoredSize() const {
  switch (type_) {
    case kInt:
    case kTimeStamp:
    case kDate:
    case kTime:
      return 8;
    case kDouble:
    case kDateTime:
      return 12;
    case kText:
      return 8 + static_cast<int32_t>(payload_.narrow->size());
    case kUString:
      // The units are counted from the stored bytes without decoding them. A two-byte character is
      // one unit and adds 2, just as it would after decoding.
      if (const StoredUtf8* utf8 = Utf8()) {
        return 12 + 2 * static_cast<int32_t>(
                            Utf16LengthOfStrictUtf8(std::string_view(utf8->bytes(), utf8->size)));
      }
      return 12 + 2 * Wide().GetLength();
    default:
      return 4;
  }
}
