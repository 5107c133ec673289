// CValue: the one tagged value of the system. Every stored property, template
// expression, method argument and result, and request parameter is one.
//
// A value holds one of ten kinds (the type codes are stored): null,
// integer, double, narrow text (bytes in the locale's encoding), timestamp
// (int32 seconds since 1970), date, time, date-time (no zone), wide text
// (UTF-16 with the language id of its locale), or a reference to a script
// object (never owned, never stored). It converts between kinds on demand,
// prints a text form that Parse reads back, and reads and writes its stored
// form through an object stream.
//
// Accessors never fail and never throw: a kind without a sensible answer
// gives the accessor's default. Their results live inside the value (text
// buffer, scratch date-time and timestamp, wide text) and stay valid until
// the value is changed, converted again or destroyed; so accessors are const
// and fill mutable scratch. Shared values: Null, True (1), False (0) and
// Result, the one value that property getters and command handlers fill and
// return by reference; the next filling overwrites it.
//
// Copying is Assign: a narrow text becomes wide text decoded in the current
// locale's encoding. The process has one thread; nothing here is locked.
#ifndef STORE_OBJECTS_VALUE_H_
#define STORE_OBJECTS_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/base/small_blocks.h"
#include "store/objects/date_time.h"
#include "store/objects/u_string.h"
#include "store/time/date.h"
#include "store/time/time_of_day.h"

class CObjectStream;
class CScriptObject;

class CValue {
 public:
  // Lists of values (a record's items, say) keep each one on the heap.
  STORE_SMALL_BLOCK_ALLOCATED

  enum Type : int32_t {
    kNull = 0,
    kInt = 1,
    kDouble = 2,
    kText = 3,
    kTimeStamp = 4,
    kDate = 5,
    kTime = 6,
    kDateTime = 7,
    kUString = 8,
    kObjectRef = 4097,
  };

  static const CValue Null;
  static const CValue True;
  static const CValue False;
  static CValue Result;

  constexpr CValue() = default;
  constexpr explicit CValue(int32_t value) : type_(kInt), payload_{.integer = value} {}
  CValue(const CValue& other);
  CValue& operator=(const CValue& other) { return Assign(other); }
  // SetString: the text in the current locale's encoding as wide text.
  CValue& operator=(const char* text) { return SetString(text); }
  ~CValue();

  int32_t GetType() const { return type_; }
  int32_t GetLanguageId() const { return language_id_; }

  // Setters: each clears the value first.
  void SetInt(int32_t value);
  void SetTimeStamp(int32_t seconds);
  void SetDouble(double value);
  // The time part becomes 0:00:00.00.
  void SetDate(const CDate& date);
  void SetTime(const CTimeOfDay& time);
  // Date and time; the zone is not kept.
  void SetDateTime(const CDateTime& date_time);
  // Wide text decoded from the current locale's encoding up to the
  // terminator (the length is not used; a null text is the empty text),
  // with the given language id or else the current locale's.
  void SetText(const char* text, int length = -1, const int32_t* language_id = nullptr);
  // Wide text up to the terminator, without decoding.
  void SetUTF16(const char16_t* text, int length = -1, const int32_t* language_id = nullptr);
  void SetCString(const std::string& text) { SetText(text.c_str()); }
  CValue& SetString(const char* text);
  // A copy of the string, with the current locale's language id.
  void SetUString(const CUString& text);
  void SetObjectRef(CScriptObject* object);
  // Narrow text (kind 3): `length` bytes kept as they are. No setter of the
  // system makes this kind any more; it exists so that values stored by
  // older releases can be written back unchanged, and for tests.
  void SetNarrowText(const char* bytes, int32_t length);

  // Frees narrow bytes and makes the value null; the wide text storage is
  // kept for reuse.
  void Clear();
  CValue& Assign(const CValue& other);

  // Accessors (defaults for the kinds without an answer: 0, 0.0, "", the
  // null date, the null time, a null date-time, a shared 0).
  int32_t AsInt() const;
  int32_t AsLong() const { return AsInt(); }
  double AsDouble() const;
  const char* AsText() const;
  const std::string& AsCString() const;
  const CDate& AsDate() const;
  const CTimeOfDay& AsTime() const;
  const CDateTime& AsDateTime() const;
  const int32_t& AsTimeStamp() const;
  const CUString& AsUString() const;
  const char16_t* AsUTF16() const { return AsUString().GetUTF16(); }
  CScriptObject* AsObject() const { return type_ == kObjectRef ? payload_.object : nullptr; }
  // True for null, an empty narrow text and an empty wide text.
  bool IsEmpty() const;

  // Makes the value from its text form: "ts.", "da.", "tm.", "dt." followed
  // by a digit or "-1" give those kinds (the fields stored as read, valid or
  // not), an integer text an integer, anything else wide text.
  void Parse(const char* text, int length);
  void ParseUString(const CUString& text);
  // A wide text that IsDecimalText accepts becomes a double; answers whether
  // it did.
  int ConvertToDouble();
  // The locale text of a wide text without leading and trailing U+0020; ""
  // for every other kind.
  std::string GetTrimmedText() const;
  // Replaces a wide text by its trimmed text unless that is empty.
  CValue& Trim();

  // -1/0/1 within a kind, the difference of the type codes across kinds.
  int Compare(const CValue& other) const;

  // In a compact stream (CObjectStream::compact) the type is a tag byte and
  // numbers take the bytes they need (see value.cpp); never more than the
  // fixed form's GetStoredSize.
  void Write(CObjectStream& stream) const;
  // Reads a stored value. A stored narrow text comes back as wide text in
  // the default locale's encoding and language; an unknown type code leaves
  // the value as it was.
  void Read(CObjectStream& stream);
  int32_t GetStoredSize() const;

 private:
  // Results of the conversions, allocated on first use: most values are
  // stored and written back without ever being converted.
  struct Scratch {
    char text_buffer[32] = {};
    CDateTime date_time;
    int32_t timestamp = 0;
    std::string text_copy;
    std::string long_text;
  };

  // A wide text read in its stored UTF-8 form keeps those bytes instead of
  // decoding them: a loaded property is mostly read as locale bytes (UTF-8
  // in practice) or written back, and then never needs its units. One
  // small block, the bytes and a terminator after the head; the units are
  // decoded into the wide string on first need, and the bytes stay until
  // the value changes.
  struct StoredUtf8 {
    uint32_t size;
    bool decoded;
    const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
  };
  Scratch& GetScratch() const;
  // The wide text's units (decoded from stored bytes first).
  CUString& Wide() const;
  // The wide string to write new units into, nothing decoded.
  CUString& WideStorage() const;
  // The stored bytes of a wide text, when it keeps them.
  const StoredUtf8* Utf8() const { return type_ == kUString ? payload_.utf8 : nullptr; }
  // The text as the current locale's bytes without a conversion, when
  // the stored bytes are those (a UTF-8 locale); nullptr otherwise.
  const char* Utf8AsLocal() const;
  void TakeUtf8(std::string_view bytes, int32_t language_id);
  void SetDateTimeFields(const CDate& date, const CTimeOfDay& time, Type type);
  // The text form of the non-text kinds: snprintf's count, -1 for the
  // kinds without one.
  int FormatInto(char* buffer, size_t size) const;
  // The text form of the non-text kinds, in the text buffer when it fits.
  const char* FormatText() const;
  // Makes the value wide text with the language id, its units already in
  // place.
  void BecomeWide(const int32_t* language_id);
  void WriteCompact(CObjectStream& stream) const;
  // The payload that both stored forms write alike after the type: a
  // double, a narrow text, dates and times.
  void WritePlainPayload(CObjectStream& stream) const;

  int32_t type_ = kNull;
  int32_t language_id_ = 0;
  union Payload {
    int32_t integer;
    double number;
    struct {
      CDate date;
      CTimeOfDay time;
    } fields;
    CScriptObject* object;
    std::string* narrow;
    StoredUtf8* utf8;
  } payload_{};
  mutable std::unique_ptr<CUString> wide_;
  mutable std::unique_ptr<Scratch> scratch_;
};

// The date (time 00:00:00.00), or the date and time, as a value: the keys
// and property values that model code builds in one expression.
CValue DateValue(const CDate& date);
CValue DateTimeValue(const CDateTime& date_time);

#endif  // STORE_OBJECTS_VALUE_H_
