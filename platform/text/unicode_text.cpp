/*
 * Offers UTF-16 text operations: case mapping, comparison, sort keys and digits through ICU, kana
 * conversion by code point arithmetic and a table, and printf-style formatting. They work on code
 * units and, where they yield text, build a new string or fill the caller's. The formatter walks
 * its format once, rebuilds numeric directives in bytes for snprintf, handles characters and
 * strings itself, and appends through two helpers that hold the total to the capacity. The state
 * shared between calls is one collator, opened once and used under a lock.
 */
#include "platform/text/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// ICU's UChar is a 16-bit unit but, depending on how ICU is set up, a type other than char16_t;
// these two keep the casts in one place.
const UChar* AsUChar(const char16_t* p) { return reinterpret_cast<const UChar*>(p); }
UChar* AsUChar(char16_t* p) { return reinterpret_cast<UChar*>(p); }

using CaseMapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Case mapping can change the length: "ß" in upper case is "SS", which overflows the first buffer
// of one unit. ICU then reports the length it needs, 2, and the second attempt runs with exactly
// that. If ICU fails, the text comes back unchanged.
std::u16string MapCase(std::u16string_view text, CaseMapper mapper) {
  std::u16string out(text.size(), u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = mapper(AsUChar(out.data()), static_cast<int32_t>(out.size()),
                       AsUChar(text.data()), static_cast<int32_t>(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return std::u16string(text);
    // Cuts the buffer when the mapped text is shorter. A text that fills it exactly leaves only a
    // not-terminated warning, which is no failure.
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return std::u16string(text);
}

// Half-width forms of the full-width katakana U+30A1..U+30FA. `mark` is 1 for
// a voiced sound mark (U+FF9E) and 2 for a semi-voiced one (U+FF9F) written
// after the base; a base of 0 means the katakana has no half-width form.
struct HalfWidth {
  char16_t base;
  uint8_t mark;
};
// Indexed by the katakana minus U+30A1, so an entry's position is its meaning. U+30AC (ガ) is entry
// 11, {0xFF76, 1}: the half-width ｶ followed by the voiced mark.
constexpr HalfWidth kHalfWidthKatakana[] = {
    {0xFF67, 0}, {0xFF71, 0}, {0xFF68, 0}, {0xFF72, 0}, {0xFF69, 0}, {0xFF73, 0},  // 30A1 ァアィイゥウ
    {0xFF6A, 0}, {0xFF74, 0}, {0xFF6B, 0}, {0xFF75, 0},                            // 30A7 ェエォオ
    {0xFF76, 0}, {0xFF76, 1}, {0xFF77, 0}, {0xFF77, 1}, {0xFF78, 0}, {0xFF78, 1},  // 30AB カガキギクグ
    {0xFF79, 0}, {0xFF79, 1}, {0xFF7A, 0}, {0xFF7A, 1},                            // 30B1 ケゲコゴ
    {0xFF7B, 0}, {0xFF7B, 1}, {0xFF7C, 0}, {0xFF7C, 1}, {0xFF7D, 0}, {0xFF7D, 1},  // 30B5 サザシジスズ
    {0xFF7E, 0}, {0xFF7E, 1}, {0xFF7F, 0}, {0xFF7F, 1},                            // 30BB セゼソゾ
    {0xFF80, 0}, {0xFF80, 1}, {0xFF81, 0}, {0xFF81, 1}, {0xFF6F, 0}, {0xFF82, 0},  // 30BF タダチヂッツ
    {0xFF82, 1}, {0xFF83, 0}, {0xFF83, 1}, {0xFF84, 0}, {0xFF84, 1},               // 30C5 ヅテデトド
    {0xFF85, 0}, {0xFF86, 0}, {0xFF87, 0}, {0xFF88, 0}, {0xFF89, 0},               // 30CA ナニヌネノ
    {0xFF8A, 0}, {0xFF8A, 1}, {0xFF8A, 2}, {0xFF8B, 0}, {0xFF8B, 1}, {0xFF8B, 2},  // 30CF ハバパヒビピ
    {0xFF8C, 0}, {0xFF8C, 1}, {0xFF8C, 2}, {0xFF8D, 0}, {0xFF8D, 1}, {0xFF8D, 2},  // 30D5 フブプヘベペ
    {0xFF8E, 0}, {0xFF8E, 1}, {0xFF8E, 2},                                         // 30DB ホボポ
    {0xFF8F, 0}, {0xFF90, 0}, {0xFF91, 0}, {0xFF92, 0}, {0xFF93, 0},               // 30DE マミムメモ
    {0xFF6C, 0}, {0xFF94, 0}, {0xFF6D, 0}, {0xFF95, 0}, {0xFF6E, 0}, {0xFF96, 0},  // 30E3 ャヤュユョヨ
    {0xFF97, 0}, {0xFF98, 0}, {0xFF99, 0}, {0xFF9A, 0}, {0xFF9B, 0},               // 30E9 ラリルレロ
    {0, 0},      {0xFF9C, 0}, {0, 0},      {0, 0},      {0xFF66, 0}, {0xFF9D, 0},  // 30EE ヮワヰヱヲン
    {0xFF73, 1}, {0, 0},      {0, 0},      {0xFF9C, 1}, {0, 0},      {0, 0},       // 30F4 ヴヵヶヷヸヹ
    {0xFF66, 1},                                                                   // 30FA ヺ
};
constexpr char16_t kFirstKatakana = 0x30A1;
constexpr char16_t kLastKatakana = 0x30FA;
// 0x30FA - 0x30A1 + 1 is 90 entries. A missing or extra one stops the build instead of shifting
// the letters after it.
static_assert(sizeof(kHalfWidthKatakana) / sizeof(kHalfWidthKatakana[0]) ==
              kLastKatakana - kFirstKatakana + 1);

// Takes in the middle dot U+30FB and the long mark U+30FC besides the letters, so a long mark that
// follows another still counts as following katakana.
bool IsKatakana(char16_t u) {
  return (u >= kFirstKatakana && u <= 0x30FC) || (u >= 0xFF66 && u <= 0xFF9F);
}

// Opened on first use and kept from then on. A failed open is kept as null too, so the choice
// between collator and fallback is settled once per process.
UCollator* RootCollator() {
  static UCollator* collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("", &status);
    return U_FAILURE(status) ? nullptr : c;
  }();
  return collator;
}

}  // namespace

std::u16string ToUpper(std::u16string_view text) { return MapCase(text, u_strToUpper); }
std::u16string ToLower(std::u16string_view text) { return MapCase(text, u_strToLower); }

// Compares by full case folding, so "ß" equals "ss". The order is by code point: U+1F600 comes
// after U+FF5E although its first unit, D83D, is the smaller one.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  int r = u_strCaseCompare(AsUChar(a.data()), static_cast<int32_t>(a.size()),
                           AsUChar(b.data()), static_cast<int32_t>(b.size()),
                           U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The keys are for comparison as bytes, which gives the collation order of their texts. Keys of
// the collator and of the fallback do not compare with each other; RootCollator's fixed answer
// keeps one process from mixing them.
std::string CollationSortKey(std::u16string_view text) {
  static std::mutex mutex;  // a collator is not safe for concurrent use
  std::lock_guard<std::mutex> lock(mutex);
  UCollator* collator = RootCollator();
  if (collator == nullptr) {
    // Without a collator, fall back to code unit order (big-endian bytes).
    std::string key;
    for (char16_t u : text) {
      // High byte first, so byte order equals unit order: 0x0130 gives 01 30 and sorts after
      // 0x00FF, which gives 00 FF.
      key.push_back(static_cast<char>(u >> 8));
      key.push_back(static_cast<char>(u & 0xFF));
    }
    return key;
  }
  // A first guess at the room. When it is too small, ucol_getSortKey returns the length needed,
  // and the next turn has exactly that.
  std::string key(text.size() * 4 + 16, '\0');
  for (;;) {
    int32_t n = ucol_getSortKey(collator, AsUChar(text.data()), static_cast<int32_t>(text.size()),
                                reinterpret_cast<uint8_t*>(key.data()),
                                static_cast<int32_t>(key.size()));
    if (n <= static_cast<int32_t>(key.size())) {
      // The count includes the ending 0; a count of 0 means ICU made no key, and the result is
      // empty.
      key.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);  // drop the terminating 0
      return key;
    }
    key.assign(static_cast<size_t>(n), '\0');
  }
}

std::u16string HiraganaToKatakana(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& u : out) {
    // The two kana blocks run in parallel 0x60 apart: U+3042 (あ) becomes U+30A2 (ア). The second
    // range is the iteration marks; the units between the ranges stay as they are.
    if ((u >= 0x3041 && u <= 0x3094) || (u >= 0x309D && u <= 0x309E)) u = static_cast<char16_t>(u + 0x60);
  }
  return out;
}

std::u16string FullwidthToHalfwidthKatakana(std::u16string_view text) {
  std::u16string out;
  // An estimate, not a limit: text made wholly of voiced kana doubles in length, and the string
  // then grows.
  out.reserve(text.size() + text.size() / 2);
  char16_t previous = 0;
  for (char16_t u : text) {
    if (u >= kFirstKatakana && u <= kLastKatakana) {
      const HalfWidth& h = kHalfWidthKatakana[u - kFirstKatakana];
      if (h.base == 0) {
        // Letters such as ヮ, which have no half-width form, are kept full-width.
        out.push_back(u);
      } else {
        out.push_back(h.base);
        if (h.mark != 0) out.push_back(h.mark == 1 ? 0xFF9E : 0xFF9F);
      }
    } else if (u == 0x30FC && IsKatakana(previous)) {
      // The long mark is narrowed only behind katakana: in ラー it becomes U+FF70, while at the
      // start of the text or after a kanji or hiragana it stays.
      out.push_back(0xFF70);
    } else if (u == 0x30FB) {
      out.push_back(0xFF65);
    } else if (u == 0x309B) {
      out.push_back(0xFF9E);
    } else if (u == 0x309C) {
      out.push_back(0xFF9F);
    } else {
      out.push_back(u);
    }
    // The unit as read, not as written, so IsKatakana sees the long mark itself and a run of them
    // after ラ is narrowed whole.
    previous = u;
  }
  return out;
}

// Matches units, not characters. Half of a surrogate pair in `drop` would match that unit in other
// pairs of the text, so `drop` should hold characters of one unit.
std::u16string DropUnits(std::u16string_view text, std::u16string_view drop) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    if (drop.find(u) == std::u16string_view::npos) out.push_back(u);
  }
  return out;
}

// True for the decimal digits of any script, so the full-width １ counts as well as "1".
bool IsDigit(char16_t unit) { return u_isdigit(unit) != 0; }

namespace {

// The argument size given by the directive's prefix. It decides the type va_arg reads, and a wrong
// one would misread that argument and perhaps those after it.
enum class Length { kNone, kShort, kChar, kLong, kLongLong, kLongDouble, kSize, kMax, kPtrDiff };

// Adds the whole text or nothing, so a refused piece leaves `out` as it was.
bool Append(std::u16string& out, size_t capacity, std::u16string_view text) {
  if (out.size() + text.size() > capacity) return false;
  out.append(text);
  return true;
}

// With width 5 and "ab" the pad is 3 spaces, in front unless `left` is set. A width of -1, meaning
// none given, or one no larger than the text adds no pad.
bool AppendPadded(std::u16string& out, size_t capacity, std::u16string_view text, int width,
                  bool left) {
  size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
  if (out.size() + text.size() + pad > capacity) return false;
  if (!left) out.append(pad, u' ');
  out.append(text);
  if (left) out.append(pad, u' ');
  return true;
}

// Precision counts bytes here, and a character cut in half by it becomes U+FFFD. The text must end
// in a 0 even when a precision is given, since its full length is measured first.
std::u16string WidenUtf8(const char* s, int precision) {
  std::string_view bytes(s);
  if (precision >= 0 && bytes.size() > static_cast<size_t>(precision)) bytes = bytes.substr(0, precision);
  // UTF-8 never makes more units than it has bytes: up to three bytes give one unit, four give
  // two. The extra unit is for the ending 0.
  std::u16string out(bytes.size() + 1, u'\0');
  int32_t n = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(AsUChar(out.data()), static_cast<int32_t>(out.size()), &n, bytes.data(),
                       static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
  return out;
}

}  // namespace

// Returns the count of units written, or -1 when the capacity would be passed or a directive is
// not accepted; `out` then holds the pieces finished before. Arguments are read from a copy, so
// the caller's list does not move and the caller still has to end it.
int FormatUtf16V(std::u16string& out, size_t capacity, const char16_t* format, va_list args) {
  out.clear();
  va_list ap;
  va_copy(ap, args);
  // The loop returns early in many places; the destructor ends the copied list on all of them.
  struct VaEnd {
    va_list& ap;
    ~VaEnd() { va_end(ap); }
  } end{ap};

  const char16_t* p = format;
  while (*p != 0) {
    if (*p != u'%') {
      const char16_t* run = p;
      while (*p != 0 && *p != u'%') ++p;
      if (!Append(out, capacity, std::u16string_view(run, p - run))) return -1;
      continue;
    }
    ++p;
    if (*p == u'%') {
      if (!Append(out, capacity, u"%")) return -1;
      ++p;
      continue;
    }
    // The directive is rebuilt in bytes for snprintf.
    std::string directive = "%";
    bool left = false;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
      if (*p == u'-') left = true;
      directive.push_back(static_cast<char>(*p++));
    }
    int width = -1;
    if (*p == u'*') {
      width = va_arg(ap, int);
      // As in C, a negative width argument means left-aligned: -6 puts "-" and then "6" into the
      // directive, and `left` tells AppendPadded the same.
      if (width < 0) {
        left = true;
        directive.push_back('-');
        width = -width;
      }
      directive += std::to_string(width);
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') {
        width = (width < 0 ? 0 : width) * 10 + (*p - u'0');
        // Checked at each digit, so the value is at most 2^20 before the next multiplication and
        // cannot overflow int.
        if (width > 1 << 20) return -1;
        directive.push_back(static_cast<char>(*p++));
      }
    }
    int precision = -1;
    if (*p == u'.') {
      ++p;
      // A "." with no digits means precision 0. A negative precision argument counts as none
      // given, so it is left out of the directive below.
      precision = 0;
      if (*p == u'*') {
        precision = va_arg(ap, int);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') {
          precision = precision * 10 + (*p++ - u'0');
          if (precision > 1 << 20) return -1;
        }
      }
      if (precision >= 0) directive += "." + std::to_string(precision);
    }
    Length length = Length::kNone;
    // The longer prefix is tried first; otherwise the second "h" or "l" would be taken for the
    // conversion. A later unit is read only when the one before it matched, so the tests do not
    // pass the ending 0.
    if (p[0] == u'h' && p[1] == u'h') {
      length = Length::kChar, p += 2;
    } else if (*p == u'h') {
      length = Length::kShort, ++p;
    } else if (p[0] == u'l' && p[1] == u'l') {
      length = Length::kLongLong, p += 2;
    } else if (*p == u'l') {
      length = Length::kLong, ++p;
    } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
      length = Length::kLongLong, p += 3;
    } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
      // I32 is the size of a plain int, so the length stays kNone.
      p += 3;
    } else if (*p == u'L') {
      length = Length::kLongDouble, ++p;
    } else if (*p == u'z') {
      length = Length::kSize, ++p;
    } else if (*p == u'j') {
      length = Length::kMax, ++p;
    } else if (*p == u't') {
      length = Length::kPtrDiff, ++p;
    }

    char16_t conversion = *p;
    // The format ended inside a directive.
    if (conversion == 0) return -1;
    ++p;

    char buffer[512];
    int n = -1;
    switch (conversion) {
      case u'd':
      case u'i': {
        // The value is widened to long long whatever size it was read as, so one directive serves
        // all lengths and the format's own prefix is not copied.
        directive += "lld";
        long long v;
        switch (length) {
          case Length::kLong: v = va_arg(ap, long); break;
          case Length::kLongLong: v = va_arg(ap, long long); break;
          case Length::kSize: v = static_cast<long long>(va_arg(ap, size_t)); break;
          case Length::kMax: v = va_arg(ap, intmax_t); break;
          case Length::kPtrDiff: v = va_arg(ap, ptrdiff_t); break;
          // Types smaller than int arrive promoted, so they are read as int and cut back: 300
          // under "%hhd" prints as 44.
          case Length::kShort: v = static_cast<short>(va_arg(ap, int)); break;
          case Length::kChar: v = static_cast<signed char>(va_arg(ap, int)); break;
          default: v = va_arg(ap, int); break;
        }
        n = snprintf(buffer, sizeof buffer, directive.c_str(), v);
        break;
      }
      case u'u':
      case u'o':
      case u'x':
      case u'X': {
        directive += "ll";
        directive.push_back(static_cast<char>(conversion));
        unsigned long long v;
        switch (length) {
          case Length::kLong: v = va_arg(ap, unsigned long); break;
          case Length::kLongLong: v = va_arg(ap, unsigned long long); break;
          case Length::kSize: v = va_arg(ap, size_t); break;
          case Length::kMax: v = va_arg(ap, uintmax_t); break;
          case Length::kPtrDiff: v = static_cast<unsigned long long>(va_arg(ap, ptrdiff_t)); break;
          case Length::kShort: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
          case Length::kChar: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
          // Read as unsigned before widening, so -1 under "%x" prints eight f's and not sixteen.
          default: v = va_arg(ap, unsigned); break;
        }
        n = snprintf(buffer, sizeof buffer, directive.c_str(), v);
        break;
      }
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        if (length == Length::kLongDouble) {
          directive += "L";
          directive.push_back(static_cast<char>(conversion));
          n = snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(ap, long double));
        } else {
          directive.push_back(static_cast<char>(conversion));
          n = snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(ap, double));
        }
        break;
      }
      case u'p':
        directive += "p";
        n = snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(ap, void*));
        break;
      case u'c':
      case u'C': {
        // As in Windows' wide printf, "%c" and "%s" take wide text unless "h" is given, while "%C"
        // and "%S" take narrow text unless "l" is given.
        bool narrow = conversion == u'C' ? length != Length::kLong : length == Length::kShort;
        char16_t unit = narrow ? static_cast<unsigned char>(va_arg(ap, int))
                               : static_cast<char16_t>(va_arg(ap, int));
        if (!AppendPadded(out, capacity, std::u16string_view(&unit, 1), width, left)) return -1;
        continue;
      }
      case u's':
      case u'S': {
        bool narrow = conversion == u'S' ? length != Length::kLong : length == Length::kShort;
        std::u16string text;
        if (narrow) {
          const char* s = va_arg(ap, const char*);
          text = WidenUtf8(s != nullptr ? s : "(null)", precision);
        } else {
          const char16_t* s = va_arg(ap, const char16_t*);
          text = s != nullptr ? std::u16string(s) : std::u16string(u"(null)");
          // Precision counts UTF-16 units here, where the narrow branch counts bytes. It cuts
          // "(null)" as well.
          if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(precision);
        }
        if (!AppendPadded(out, capacity, text, width, left)) return -1;
        continue;
      }
      default:
        return -1;  // %n and unknown conversions are refused
    }
    // snprintf returns the length it wanted, so 512 or more means the buffer holds a cut text.
    // "%600d" is therefore refused, while "%600s", padded without the buffer, passes if the
    // capacity allows.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return -1;
    std::u16string widened(buffer, buffer + n);
    if (!Append(out, capacity, widened)) return -1;
  }
  return static_cast<int>(out.size());
}

}  // namespace platform
