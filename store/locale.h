// Locales: a language, a country and a charset, named like "ja_JP.sjis".
//
// A locale decides the byte encoding of all narrow text of a request and is
// the key under which its messages and formats are found. Locale objects are
// process-wide, created on first use and never freed, so a `CLocale*` stays
// valid until the process ends. The built-in locale (C_C.ASCII) stands for
// every unknown language or charset and ends every parent chain.
//
// The process has one thread; none of this is locked.
#ifndef STORE_LOCALE_H_
#define STORE_LOCALE_H_

#include <cstdint>
#include <string>

namespace platform {
class TextEncoding;
}

class CLocale {
 public:
  CLocale(int32_t language_id, int32_t country_id, int32_t charset_id);
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;
  ~CLocale();

  // Looks up the encoding and opens what the locale keeps on disk. False
  // when the language or charset has no record, so the locale has no name.
  bool Load();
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

  // The localised text of a message key: the page's section (when given),
  // then the global section, along the parent chain; the key itself when
  // no locale of the chain has it.
  std::string GetMessage(const char* key, const char* section) const;

  // The byte encoding of the locale's text; never null once loaded (the
  // built-in locale's is US-ASCII).
  const platform::TextEncoding* GetEncoding() const { return encoding_; }

  bool IsBuiltin() const;
  int32_t language_id() const { return language_id_; }
  int32_t country_id() const { return country_id_; }
  int32_t charset_id() const { return charset_id_; }

 private:
  int32_t language_id_;
  int32_t country_id_;
  int32_t charset_id_;
  const platform::TextEncoding* encoding_ = nullptr;
};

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

#endif  // STORE_LOCALE_H_
