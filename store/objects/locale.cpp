/*
 * Turns locale names into shared CLocale objects and keeps the process-wide choice of locale, time
 * notation and server zone. A name is split into three ids through the constant tables, and the
 * ids are looked up in a list that creates and loads a locale on first request. One LocaleState
 * holds that list and the settings, and the lookup functions fill it on first use. Names that
 * cannot be resolved to a language and charset end at the built-in locale, so lookups by name
 * never give null.
 */
#include "store/objects/locale.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/text/text_encoding.h"

namespace {

constexpr int kNameCount = 5;

// Slots of names left out of a row are null. The first name is the one used to build locale names;
// the others are only accepted as input.
struct LanguageRecord {
  int32_t id;
  const char* names[kNameCount];
  const char* default_charset;
};

struct NamedRecord {
  int32_t id;
  const char* names[kNameCount];
};

constexpr LanguageRecord kLanguages[] = {
    {0, {"C"}, "ascii"},
    {1, {"en", "English"}, "ascii"},
    {45, {"ja", "Japanese"}, "sjis"},
    {2, {"fr", "French"}, "iso-8859-1"},
    {3, {"de", "German"}, "iso-8859-1"},
    {4, {"es", "Spanish"}, "iso-8859-1"},
    {6, {"it", "Italian"}, "iso-8859-1"},
    {7, {"nl", "Dutch"}, "iso-8859-1"},
    {8, {"da", "Danish"}, "iso-8859-1"},
    {9, {"no", "Norwegian"}, "iso-8859-1"},
    {11, {"fi", "Finnish"}, "iso-8859-1"},
    {13, {"sv", "Swedish"}, "iso-8859-1"},
    {16, {"pt", "Portuguese"}, "iso-8859-1"},
    {21, {"sq", "Albanian"}, "iso-8859-1"},
    {22, {"eu", "Basque"}, "iso-8859-1"},
    {23, {"ca", "Catalan"}, "iso-8859-1"},
    {24, {"fo", "Faroese"}, "iso-8859-1"},
    {25, {"is", "Icelandic"}, "iso-8859-1"},
    {26, {"ga", "Irish"}, "iso-8859-1"},
    {27, {"rm", "Rhaeto-Romanic"}, "iso-8859-1"},
    {28, {"gd", "Scottish"}, "iso-8859-1"},
    {32, {"zh", "Chinese"}, "Big5"},
    // The Korean default names no charset record, so a bare "ko" falls back
    // to the built-in locale; kept as users of the system have known it.
    {33, {"ko", "Korean"}, "eucKR"},
};

constexpr NamedRecord kCountries[] = {
    {0, {"C"}},           {840, {"US"}},           {392, {"JP", "Japan"}},
    {156, {"CN", "China"}}, {410, {"KR", "Korea"}},  {380, {"IT", "Italy"}},
    {528, {"NL", "Netherland"}}, {578, {"NO", "Norway"}}, {724, {"ES", "Spain"}},
    {752, {"SE", "Sweden"}}, {758, {"CH", "Switzerland"}}, {826, {"GB"}},
    {250, {"FR", "France"}}, {276, {"DE", "Germany"}}, {124, {"CA", "Canada"}},
};

// The first name goes into locale names, catalog paths and the encoding lookup, the second is what
// FindBuiltinInfo returns, so a row needs both. Id 0 must stay unused, because ParseLocaleName
// gives it for an unknown charset.
constexpr NamedRecord kCharsets[] = {
    {1, {"ASCII", "us-ascii"}},
    {2, {"iso-8859-1", "ISO_8859_1", "latin-1"}},
    {3, {"iso-8859-2", "ISO_8859_2", "latin-2"}},
    {4, {"iso-8859-3", "ISO_8859_3", "latin-3"}},
    {10, {"euc-jp", "euc-jp", "ujis"}},
    {11, {"sjis", "Shift_JIS", "PCK"}},
    {12, {"iso-2022-jp", "iso-2022-jp"}},
    {13, {"euc-kr", "euc-kr"}},
    {14, {"iso-2022-kr", "iso-2022-kr"}},
    {15, {"big5", "Big5"}},
    {16, {"GB18030", "GBK"}},
    {17, {"UTF-8", "UTF-8"}},
};

// Returns a pointer into the constant table, so it stays valid and is not freed. The first match
// wins, so ids must be unique within a table.
template <typename Record, size_t N>
const Record* FindById(const Record (&table)[N], int32_t id) {
  for (const Record& r : table) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

// Compares without regard to case against each filled name slot: "ja", "JA" and "japanese" all
// give 45.
template <typename Record, size_t N>
int32_t FindIdByName(const Record (&table)[N], const std::string& name, int32_t not_found) {
  if (name.empty()) return not_found;
  for (const Record& r : table) {
    for (const char* n : r.names) {
      if (n != nullptr && strcasecmp(n, name.c_str()) == 0) return r.id;
    }
  }
  return not_found;
}

// The vector owns the locales; builtin, default_locale and current only point at them. A null
// current means that the default locale applies.
struct LocaleState {
  std::vector<std::unique_ptr<CLocale>> locales;
  CLocale* builtin = nullptr;
  CLocale* default_locale = nullptr;
  CLocale* current = nullptr;
  std::string catalog_root;
  bool initialised = false;
  // The notation is kept as a copy: a caller's text (a user's setting read
  // for this request) need not outlive the call.
  std::string time_notation_text;
  const char* time_notation = nullptr;
  std::string server_zone;
};

LocaleState& State() {
  static LocaleState state;
  return state;
}

void EnsureInitialised() {
  if (!State().initialised) InitLocaleList(nullptr);
}

// The order matters: IsTimeNotation12 reads entry 0 and IsTimeNotation24 entry 1.
// GetTimeNotationCount must equal the number of entries.
constexpr const char* kTimeNotations[] = {"am/pm", "24"};

}  // namespace

CLocale::CLocale(int32_t language_id, int32_t country_id, int32_t charset_id)
    : language_id_(language_id), country_id_(country_id), charset_id_(charset_id) {}

CLocale::~CLocale() { Close(); }

// Compares identity, not ids, so the answer depends on State().builtin being set already.
bool CLocale::IsBuiltin() const { return this == State().builtin; }

bool CLocale::Load() {
  const NamedRecord* charset = FindById(kCharsets, charset_id_);
  // Done before the built-in locale returns below, since that locale needs an encoding too
  // although it opens no catalog.
  if (charset != nullptr) encoding_ = platform::TextEncoding::Lookup(charset->names[0]);
  if (IsBuiltin()) return true;
  const std::string name = GetName();
  if (name.empty()) return false;
  OpenCatalog(name);
  return true;
}

void CLocale::Close() { catalog_.Close(); }

// Ids 45, 392, 11 give "ja_JP.sjis"; with country -1 the result is "ja.sjis". Load also uses this
// text as the catalog's directory name.
std::string CLocale::GetName() const {
  const LanguageRecord* language = FindById(kLanguages, language_id_);
  const NamedRecord* charset = FindById(kCharsets, charset_id_);
  if (language == nullptr || charset == nullptr) return std::string();
  const NamedRecord* country = FindById(kCountries, country_id_);
  std::string name = language->names[0];
  if (country != nullptr) name += std::string("_") + country->names[0];
  name += std::string(".") + charset->names[0];
  return name;
}

// The chain drops the country first and then ends: "ja_JP.sjis", "ja.sjis", built-in. The charset
// is kept on the way, and the middle locale is created here if nobody has asked for it yet.
CLocale* CLocale::GetParent() const {
  if (IsBuiltin() || country_id_ == -1) return GetBuiltinLocale();
  return FindOrCreateLocale(language_id_, -1, charset_id_);
}

const char* CLocale::GetLanguage() const {
  const LanguageRecord* language = FindById(kLanguages, language_id_);
  return language != nullptr ? language->names[0] : "";
}

const char* CLocale::GetCharsetInfo() const {
  const NamedRecord* charset = FindById(kCharsets, charset_id_);
  return charset != nullptr ? charset->names[0] : "";
}

const char* CLocale::FindBuiltinInfo() const {
  const NamedRecord* charset = FindById(kCharsets, charset_id_);
  return charset != nullptr ? charset->names[1] : "";
}

// "ja_JP.sjis" gives 45, 392, 11. A bare "ja" gives 45, -1, 11, the charset coming from the
// language's default. A null name is read as empty and gives -1, -1, 0.
void ParseLocaleName(const char* name, int32_t* language_id, int32_t* country_id,
                     int32_t* charset_id) {
  std::string text = name != nullptr ? name : "";
  std::string language, country, charset;
  // Only the first underscore splits, so the one in "ja_JP.Shift_JIS" stays part of the charset.
  size_t underscore = text.find('_');
  if (underscore != std::string::npos) {
    language = text.substr(0, underscore);
    std::string rest = text.substr(underscore + 1);
    size_t dot = rest.find('.');
    // Without a dot the position is npos, and substr then takes the whole rest as the country.
    country = rest.substr(0, dot);
    if (dot != std::string::npos) charset = rest.substr(dot + 1);
  } else {
    size_t dot = text.find('.');
    language = text.substr(0, dot);
    if (dot != std::string::npos) charset = text.substr(dot + 1);
  }
  *language_id = FindIdByName(kLanguages, language, -1);
  *country_id = FindIdByName(kCountries, country, -1);
  if (charset.empty() && *language_id != -1) {
    // The id was just found in this same table, so the lookup cannot return null.
    charset = FindById(kLanguages, *language_id)->default_charset;
  }
  *charset_id = FindIdByName(kCharsets, charset, 0);
}

// Starts the list afresh with only the built-in locale and drops the current and default choices,
// so those must be set after this call. Time notation and server zone are kept, and a null
// directory keeps the catalog root set earlier.
int InitLocaleList(const char* root_directory) {
  LocaleState& s = State();
  // Locale objects live as long as the process: pointers handed out before a
  // re-initialisation must stay valid, so the old ones are kept.
  static std::vector<std::unique_ptr<CLocale>> retired;
  for (auto& l : s.locales) retired.push_back(std::move(l));
  s.locales.clear();
  s.current = nullptr;
  // These ids are what "C_C.ASCII" parses to. A plain "C" has country -1 and therefore becomes a
  // separate locale.
  auto builtin = std::make_unique<CLocale>(0, 0, 1);
  // Must precede Load, which asks IsBuiltin; otherwise Load would go on to open a catalog for this
  // locale.
  s.builtin = builtin.get();
  s.builtin->Load();
  s.locales.push_back(std::move(builtin));
  s.default_locale = s.builtin;
  if (root_directory != nullptr) s.catalog_root = root_directory;
  s.initialised = true;
  return 1;
}

const std::string& GetCatalogRoot() { return State().catalog_root; }

CLocale* GetBuiltinLocale() {
  EnsureInitialised();
  return State().builtin;
}

CLocale* GetCurrentLocale() {
  // Asked for every text a page converts: the state is found once.
  LocaleState& state = State();
  if (!state.initialised) InitLocaleList(nullptr);
  return state.current != nullptr ? state.current : state.default_locale;
}

CLocale* GetDefaultLocale() {
  EnsureInitialised();
  return State().default_locale;
}

// GetLocale initialises the list before current is assigned. In the reverse order, a first-use
// initialisation would reset current to null.
CLocale* SetCurrentLocale(const char* name) {
  CLocale* locale = GetLocale(name);
  State().current = locale;
  return locale;
}

CLocale* SetDefaultLocale(const char* name) {
  CLocale* locale = GetLocale(name);
  State().default_locale = locale;
  return locale;
}

// Passing null makes GetCurrentLocale follow the default locale again. Initialising first keeps a
// later first use from wiping the choice.
void SetCurrentLocaleObject(CLocale* locale) {
  EnsureInitialised();
  State().current = locale;
}

CLocale* GetLocale(const char* name) {
  int32_t language, country, charset;
  ParseLocaleName(name, &language, &country, &charset);
  return FindOrCreateLocale(language, country, charset);
}

// Matches all three ids exactly; country -1 is a value like the others, so "ja.sjis" does not
// match "ja_JP.sjis".
CLocale* FindLocale(int32_t language_id, int32_t country_id, int32_t charset_id) {
  EnsureInitialised();
  for (auto& l : State().locales) {
    if (l->language_id() == language_id && l->country_id() == country_id &&
        l->charset_id() == charset_id) {
      return l.get();
    }
  }
  return nullptr;
}

// A locale enters the list only after it has loaded, which fails when the language or charset is
// unknown. Failures are not remembered, so asking again repeats the attempt.
CLocale* FindOrCreateLocale(int32_t language_id, int32_t country_id, int32_t charset_id) {
  if (CLocale* found = FindLocale(language_id, country_id, charset_id)) return found;
  auto locale = std::make_unique<CLocale>(language_id, country_id, charset_id);
  if (!locale->Load()) {
    locale->Close();
    return State().builtin;
  }
  // The raw pointer is taken before the move; it stays valid when the vector grows, because only
  // the owning pointers are relocated.
  CLocale* result = locale.get();
  State().locales.push_back(std::move(locale));
  return result;
}

void SetTimeNotation(const char* name) {
  LocaleState& state = State();
  if (name == nullptr) {
    state.time_notation = nullptr;
    return;
  }
  state.time_notation_text = name;
  // Taken again after each assignment, because assigning may move the string's buffer. A pointer
  // obtained earlier from GetTimeNotation may then be stale.
  state.time_notation = state.time_notation_text.c_str();
}
void ClearTimeNotation() { State().time_notation = nullptr; }
const char* GetTimeNotation() { return State().time_notation; }

// With no notation set, or with a text other than the two known ones, both this and
// IsTimeNotation24 are false.
bool IsTimeNotation12() {
  const char* t = State().time_notation;
  return t != nullptr && strcasecmp(t, kTimeNotations[0]) == 0;
}

bool IsTimeNotation24() {
  const char* t = State().time_notation;
  return t != nullptr && strcasecmp(t, kTimeNotations[1]) == 0;
}

int GetTimeNotationCount() { return 2; }

// Call it only after HasNext has returned true; index_ must be 0 or 1 on entry.
const char* CTimeNotationIterator::Next() { return kTimeNotations[index_++]; }

// Null is stored as the empty text. The reference GetServerTimeZone returns is to this stored
// string, so it shows later changes.
void SetServerTimeZone(const char* zone) { State().server_zone = zone != nullptr ? zone : ""; }
const std::string& GetServerTimeZone() { return State().server_zone; }
