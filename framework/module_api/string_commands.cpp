/*
 * Runs the text operations that page templates call by name. Invoke matches the name, checks that
 * enough arguments came and hands the collection to the function for that operation. The functions
 * work on their own copies of the texts, mostly as UTF-16 units, while Encode and StrMidLong go
 * through the locale's bytes. A text answer is left in the shared CValue::Result and returned by
 * reference, so a caller has to use or copy it before the next command runs. StrMid has a second
 * output, the request parameter "len".
 */
#include "framework/module_api/string_commands.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/module_api/command_parameters.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// The kana index letters, 1 to 60: the ten rows, then each row's letters
// in five places (empty places have no letter).
constexpr const char16_t* kKanaIndex[60] = {
    u"あ", u"か", u"さ", u"た", u"な", u"は", u"ま", u"や", u"ら", u"わ",
    u"あ", u"い", u"う", u"え", u"お", u"か", u"き", u"く", u"け", u"こ",
    u"さ", u"し", u"す", u"せ", u"そ", u"た", u"ち", u"つ", u"て", u"と",
    u"な", u"に", u"ぬ", u"ね", u"の", u"は", u"ひ", u"ふ", u"へ", u"ほ",
    u"ま", u"み", u"む", u"め", u"も", u"や", u"ゆ", u"よ", nullptr, nullptr,
    u"ら", u"り", u"る", u"れ", u"ろ", u"わ", u"を", u"ん", nullptr, nullptr,
};

// These two continue the numbering after the 60 table entries. Capital answers them before it
// indexes kKanaIndex, so the table is read at 0 to 59 only.
constexpr int32_t kCapitalLatin = 61;
constexpr int32_t kCapitalSymbols = 62;
// StrMid writes at most this many dots.
constexpr int32_t kMaxDots = 5;

// The reference is to the one shared CValue::Result, which the next text answer overwrites.
const CValue& TextResult(const CUString& text) {
  CValue::Result.SetUString(text);
  return CValue::Result;
}

const CValue& TextResult(std::u16string_view text) {
  return TextResult(CUString::FromUTF16(text));
}

// The units of `text` from `start`, at most `count` of them (to the end
// when fewer remain); nothing for a start past the end.
std::u16string Slice(const std::u16string& text, int32_t start, int64_t count) {
  // A negative start counts as 0, so "abcdef" from -2 for 3 units gives "abc". The check after it
  // matters because substr throws for a start beyond the size.
  if (start < 0) start = 0;
  if (count <= 0 || static_cast<size_t>(start) >= text.size()) return std::u16string();
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

// The dots come on top of the length: "abcdef" with 4 gives "abcd...", while a text of 4 units or
// fewer comes back unchanged. A length of 0 hands over to the optional third argument, and a
// negative one counts as 0.
const CValue& StrHead(CValueCollection& arguments, int32_t count) {
  const std::u16string text(arguments.Item(0).AsUString().text());
  int32_t length = arguments.Item(1).AsInt();
  if (length == 0 && count >= 3) length = arguments.Item(2).AsInt();
  if (length < 0) length = 0;
  if (text.size() <= static_cast<size_t>(length)) return TextResult(text);
  return TextResult(text.substr(0, static_cast<size_t>(length)) + u"...");
}

// Arguments are text, start, count and, optionally, the number of dots: 3 when left out, none for
// 0 or less. The dots do not depend on whether anything was cut off, so "abcdef" from 4 for 9
// gives "ef..." unless 0 is passed.
const CValue& StrMid(CValueCollection& arguments, int32_t count) {
  const std::u16string text(arguments.Item(0).AsUString().text());
  const int32_t dots = count >= 4 ? arguments.Item(3).AsInt() : 3;
  std::u16string slice = Slice(text, arguments.Item(1).AsInt(), arguments.Item(2).AsInt());

  // An existing "len" is reused, so repeated calls leave one parameter holding the latest length.
  CNameValueList& parameters = GetRequestParameters();
  CNameValuePair* length = parameters.Find("len");
  if (!length) length = parameters.AddNamed("len");
  // Measured before the dots are added: "bc..." leaves 2.
  length->value.SetInt(static_cast<int32_t>(slice.size()));

  if (dots > 0) slice.append(static_cast<size_t>(dots < kMaxDots ? dots : kMaxDots), u'.');
  return TextResult(slice);
}

const CValue& StrFind(CValueCollection& arguments, int32_t count) {
  CUString text = arguments.Item(0).AsUString();
  CUString pattern = arguments.Item(1).AsUString();
  // A non-zero third argument ignores case by raising both copies to upper case; the arguments
  // keep their text. An empty pattern is found in every text, and a miss answers the null value,
  // not False.
  if (count >= 3 && arguments.Item(2).AsInt() != 0) {
    text.MakeUpper();
    pattern.MakeUpper();
  }
  return text.text().find(pattern.text()) != std::u16string::npos ? CValue::True : CValue::Null;
}

const CValue& StrReplace(CValueCollection& arguments) {
  CUString text = arguments.Item(0).AsUString();
  // The copies are taken first: the arguments' conversions share buffers.
  const CUString search = arguments.Item(1).AsUString();
  const CUString replacement = arguments.Item(2).AsUString();
  text.Replace(search, replacement);
  return TextResult(text);
}

// Reads the decimal number that begins at a position: "ab12cd" from 2 gives 12, because strtol
// stops at the first byte that is no digit. Without digits there the answer is 0.
const CValue& StrMidLong(CValueCollection& arguments) {
  const std::u16string text(arguments.Item(0).AsUString().text());
  CUString rest = CUString::FromUTF16(Slice(text, arguments.Item(1).AsInt(), INT64_MAX));
  errno = 0;
  long number = std::strtol(rest.ToLocal(), nullptr, 10);
  // A long can be wider than 32 bits, so the value is clamped before the cast; 3000000000 becomes
  // 2147483647.
  if (number > INT32_MAX) number = INT32_MAX;
  if (number < INT32_MIN) number = INT32_MIN;
  return IntResult(static_cast<int32_t>(number));
}

// Escapes the bytes of the locale's encoding, so the same text gives different output under
// another locale. Only ASCII letters and digits stay as they are; a space becomes "%20" and "_"
// becomes "%5F".
const CValue& Encode(CValueCollection& arguments) {
  CUString text = arguments.Item(0).AsUString();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = text.ToLocal(); *p != '\0'; ++p) {
    // Without the unsigned type a byte from 0x80 up could be negative, and the shift below would
    // index before kHex.
    const unsigned char byte = static_cast<unsigned char>(*p);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z')) {
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  CValue::Result.SetText(out.c_str());
  return CValue::Result;
}

// A text made safe for a script string literal. "<" and ">" are escaped
// too, so that no value can close the script block it is written into.
const CValue& JSEncode(CValueCollection& arguments) {
  const std::u16string text(arguments.Item(0).AsUString().text());
  std::u16string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    // Each input unit is looked at once, so the backslashes added here are not escaped again. A
    // carriage return is dropped, which turns a CR LF pair into a single "\n" escape.
    switch (unit) {
      case u'\\': out += u"\\\\"; break;
      case u'\r': break;
      case u'\n': out += u"\\n"; break;
      case u'"': out += u"\\\""; break;
      case u'\'': out += u"\\'"; break;
      case u'<': out += u"\\u003C"; break;
      case u'>': out += u"\\u003E"; break;
      default: out.push_back(unit);
    }
  }
  return TextResult(out);
}

const CValue& Capital(CValueCollection& arguments) {
  const int32_t index = arguments.Item(0).AsInt();
  // Numbers outside 1 to 62 stand for no letter and give the "ALL" message of the current locale,
  // or of the built-in one when no locale is set.
  if (index <= 0 || index > kCapitalSymbols) {
    CLocale* locale = GetCurrentLocale();
    if (!locale) locale = GetBuiltinLocale();
    CValue::Result.SetText(locale->GetMessage("ALL", nullptr).c_str());
    return CValue::Result;
  }
  if (index == kCapitalLatin) return TextResult(u"ABC");
  if (index == kCapitalSymbols) return TextResult(u"記号");
  // Letter 1 is at place 0. The empty places, 49, 50, 59 and 60, answer the null value.
  const char16_t* letter = kKanaIndex[index - 1];
  return letter ? TextResult(letter) : CValue::Null;
}

const CValue& Normalize(CValueCollection& arguments) {
  CUString text = arguments.Item(0).AsUString();
  text.FoldForSearch();
  return TextResult(text);
}

// Without a second argument, or with 0, answers the first word, otherwise what follows the first
// gap. For " ab  cd ef" start is 1, end is 3 and rest is 5, giving "ab" or "cd ef". Only U+0020
// separates.
const CValue& DevideBySpace(CValueCollection& arguments, int32_t count) {
  const std::u16string text(arguments.Item(0).AsUString().text());
  if (text.empty()) return CValue::Null;
  // The min calls turn npos into the text's size, so a missing word or gap gives an empty text
  // where substr would otherwise throw.
  const size_t start = std::min(text.find_first_not_of(u' '), text.size());
  const size_t end = std::min(text.find(u' ', start), text.size());
  if (count < 2 || arguments.Item(1).AsInt() == 0) return TextResult(text.substr(start, end - start));
  const size_t rest = std::min(text.find_first_not_of(u' ', end), text.size());
  return TextResult(text.substr(rest));
}

}  // namespace

const CValue& CStringCommands::Invoke(const char* name, CValueCollection* arguments) {
  // A missing collection counts as empty and leaves on the next line, before it is dereferenced.
  const int32_t count = arguments ? arguments->GetCount() : 0;
  if (count == 0) return CValue::Null;
  CValueCollection& list = *arguments;
  // The minimum counts here are what lets the functions read their required arguments unchecked;
  // those with optional arguments get the count as well.
  if (NameEquals(name, "StrHead")) return count >= 2 ? StrHead(list, count) : CValue::Null;
  if (NameEquals(name, "StrMid")) return count >= 3 ? StrMid(list, count) : CValue::Null;
  if (NameEquals(name, "StrFind")) return count >= 2 ? StrFind(list, count) : CValue::Null;
  if (NameEquals(name, "StrReplace")) return count >= 3 ? StrReplace(list) : CValue::Null;
  if (NameEquals(name, "StrMidLong")) return count >= 2 ? StrMidLong(list) : CValue::Null;
  if (NameEquals(name, "Encode")) return Encode(list);
  if (NameEquals(name, "JSEncode")) return JSEncode(list);
  if (NameEquals(name, "Capital")) return Capital(list);
  if (NameEquals(name, "Normalize")) return Normalize(list);
  if (NameEquals(name, "DevideBySpace")) return DevideBySpace(list, count);
  return CValue::Null;
}
