// Locales: a language, a country and a charset, named like "ja_JP.sjis".
//
// A locale decides the byte encoding of all narrow text of a request and is
// the key under which its messages and formats are found. Locale objects are
// process-wide, created on first use and never freed, so a `CLocale*` stays
// valid until the process ends. The built-in locale (C_C.ASCII) stands for
// every unknown language or charset and ends every parent chain.
//
// Each locale but the built-in one opens its catalog, "locale/<name>/lc.odb"
// under the catalog root, read-only when it loads, and keeps it open for the
// life of the process. The catalog holds the locale's messages (a map of
// sections, each a map of message keys to entries with a "Message") and its
// date, time and number settings (the properties of "LocaleInfo"). A locale
// without a catalog answers through its parent; the built-in locale answers
// messages with their keys and settings from a table compiled in.
//
// The process has one thread; none of this is locked.
#ifndef STORE_OBJECTS_LOCALE_H_
#define STORE_OBJECTS_LOCALE_H_

#include <cstdint>
#include <string>

#include "store/base/store_errors.h"
#include "store/objects/object_database.h"

namespace platform {
class TextEncoding;
}

class CScriptObject;
class CValue;

// A broken-down time as FormatDateTime reads it.
struct CBrokenDownTime {
  int32_t second = 0;
  int32_t minute = 0;
  int32_t hour = 0;
  int32_t day = 0;      // of the month
  int32_t month = 0;    // 1-12
  int32_t year = 0;     // years since 1900
  int32_t weekday = 0;  // 0 Sunday to 6 Saturday
};

class CLocale {
 public:
  CLocale(int32_t language_id, int32_t country_id, int32_t charset_id);
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;
  ~CLocale();

  // Looks up the encoding and opens the catalog, when there is one. False
  // only when the language or charset has no record, so the locale has no
  // name; a missing or unreadable catalog is no failure.
  bool Load();
  // Closes the catalog.
  void Close();

  // "%s_%s.%s" of the first names of language, country and charset, or
  // "%s.%s" without a known country; empty when language or charset is unknown.
  std::string GetName() const;
  CLocale* GetParent() const;
  // First name of the language record ("en", "ja"); "" when unknown.
  const char* GetLanguage() const;
  // Canonical charset name ("UTF-8", "sjis"); "" when unknown.
  const char* GetCharsetInfo() const;
  // The charset name sent in "; charset=%s" ("UTF-8", "Shift_JIS"); "" when unknown.
  const char* FindBuiltinInfo() const;

  // The localised text of a message key, in the locale's encoding: the
  // page's section (when given), then "_global", in each catalog along the
  // parent chain; the key itself when no catalog of the chain has it.
  std::string GetMessage(const char* key, const char* section) const;

  // A setting of the locale in its encoding; `index` -1 for a plain key, 0
  // or more for an indexed one ("Day" 0-6). The first locale of the chain
  // with an open catalog answers from its "LocaleInfo" ("" when that lacks
  // the setting); the notation-dependent keys read their "12" or "24" form
  // while a time notation is set. Without any catalog the built-in table
  // answers (GetBuiltinFormat).
  std::string GetFormat(const char* key, int32_t index = -1) const;

  // Formats `time` into `buffer` by `format` (the conversions "%a %A %b %B
  // %d %e %H %I %m %M %p %S %u %y %Y %Z %%"; other pairs and a trailing "%"
  // write nothing) and returns the length written. The buffer always ends
  // up terminated; output stops once less than 32 bytes are left, and a
  // name too long for the room left is cut at a character boundary.
  // Throws kErrorMissingNode for "%I" of an hour above 24.
  int32_t FormatDateTime(char* buffer, int32_t size, const char* format,
                         const CBrokenDownTime& time) const;

  bool IsCatalogOpen() const { return catalog_.IsOpen(); }

  // The byte encoding of the locale's text; never null once loaded (the
  // built-in locale's is US-ASCII).
  const platform::TextEncoding* GetEncoding() const { return encoding_; }

  bool IsBuiltin() const;
  int32_t language_id() const { return language_id_; }
  int32_t country_id() const { return country_id_; }
  int32_t charset_id() const { return charset_id_; }

 private:
  class CFormatOutput;

  void OpenCatalog(const std::string& name);
  // The message in this catalog alone: the section, then "_global".
  bool FindMessage(const char* key, const char* section, std::string* text) const;
  bool FindInSection(CScriptObject* sections, const char* section, const char* key,
                     std::string* text) const;
  // The member of a unique text-keyed map under a key in this locale's
  // encoding; nullptr for a missing key or an object that is no such map.
  CScriptObject* FindUniqueMember(CScriptObject* map, const char* key) const;
  std::string ReadSetting(const char* key, int32_t index) const;
  std::string ToLocaleText(const CValue& value) const;
  void AppendConversion(CFormatOutput& out, char conversion, const CBrokenDownTime& time) const;
  // The longest start of `text` that fits in `room` bytes and ends on a
  // character boundary of the locale's encoding.
  std::string FitText(const std::string& text, size_t room) const;

  int32_t language_id_;
  int32_t country_id_;
  int32_t charset_id_;
  const platform::TextEncoding* encoding_ = nullptr;
  // Loading objects fills the database's cache; lookups stay const.
  mutable CObjectDatabase catalog_;
};

// The built-in settings: the value of a key (any case) and index, following
// the time notation for the notation-dependent keys; "" for an unknown key,
// for an indexed key without its index or out of range, and for a plain key
// given an index.
const char* GetBuiltinFormat(const char* key, int32_t index);
// Whether the key (any case) is one of the ten whose format follows the
// time notation.
bool IsTimeNotationKey(const char* key);

// Splits a locale name into the ids of the built-in tables: language -1 and
// country -1 when unknown, charset 0 when unknown. A missing charset is the
// language's default charset.
void ParseLocaleName(const char* name, int32_t* language_id, int32_t* country_id,
                     int32_t* charset_id);

int InitLocaleList(const char* root_directory);
// The directory put in front of "locale/" to find a locale's files; "" until set.
const std::string& GetCatalogRoot();

CLocale* GetCurrentLocale();
CLocale* GetDefaultLocale();
CLocale* GetBuiltinLocale();
CLocale* SetCurrentLocale(const char* name);
CLocale* SetDefaultLocale(const char* name);
void SetCurrentLocaleObject(CLocale* locale);
CLocale* GetLocale(const char* name);
CLocale* FindLocale(int32_t language_id, int32_t country_id, int32_t charset_id);
CLocale* FindOrCreateLocale(int32_t language_id, int32_t country_id, int32_t charset_id);

// The time notation is one of the texts "am/pm" or "24", or none. The caller
// keeps the text alive while it is set.
void SetTimeNotation(const char* name);
void ClearTimeNotation();
const char* GetTimeNotation();
bool IsTimeNotation12();
bool IsTimeNotation24();
int GetTimeNotationCount();

class CTimeNotationIterator {
 public:
  bool HasNext() const { return index_ < GetTimeNotationCount(); }
  const char* Next();

 private:
  int index_ = 0;
};

// The server's POSIX TZ text; empty stands for the machine's own zone.
void SetServerTimeZone(const char* zone);
const std::string& GetServerTimeZone();

#endif  // STORE_OBJECTS_LOCALE_H_
