#include "modules/mail/vformats/vcard_object.h"

#include <algorithm>

#include "framework/formats/file_encoding.h"
#include "framework/formats/local_encoding.h"
#include "modules/mail/mime/ascii_text.h"
#include "modules/mail/mime/mail_part_object.h"
#include "modules/mail/mime/transfer_encoding.h"
#include "modules/mail/vformats/vcalendar_writer.h"
#include "modules/mail/vformats/vformat_lines.h"
#include "store/objects/value.h"

namespace {

enum MemberIndex : size_t {
  kLastName,
  kFirstName,
  kLastYomi,
  kFirstYomi,
  kPersonalMail,
  kPersonalUrl,
  kCompanyName,
  kCompanyYomi,
  kPostName1,
  kPostName2,
  kCompanyAddress,
  kCompanyMail,
  kCompanyUrl,
  kCompanyTel,
  kCompanyFax,
  kCompanyZip,
  kTitle,
  // What a person's or a company's card has a field for beyond those.
  kPersonalTel,
  kPersonalZip,
  kPersonalAddress,
  kPersonalCity,
  kPersonalState,
  kPersonalCountry,
  kCompanyCountry,
  kNote,
};

using vformat::IsBlank;
using vformat::StartsWithNoCase;
using vformat::ValueEncoding;

// The property name of a head (up to and including its ":"), without the
// encoding parameters, which set `encoding`; "," becomes ";", so the
// vCard 3.0 form TYPE=WORK,VOICE reads as WORK;VOICE.
std::string PropertyName(std::string_view head, ValueEncoding& encoding) {
  std::string name;
  size_t at = 0;
  while (at < head.size()) {
    const std::string_view rest = head.substr(at);
    if (StartsWithNoCase(rest, "ENCODING=")) {
      at += 9;
    } else if (StartsWithNoCase(rest, "7bit")) {
      at += 4;
      while (at < head.size() && head[at] == ';') ++at;
      encoding = ValueEncoding::kNone;
    } else if (StartsWithNoCase(rest, "QUOTED-PRINTABLE")) {
      at += 16;
      while (at < head.size() && head[at] == ';') ++at;
      encoding = ValueEncoding::kQuotedPrintable;
    } else if (StartsWithNoCase(rest, "BASE64")) {
      at += 6;
      encoding = ValueEncoding::kBase64;
    } else if (StartsWithNoCase(rest, "TYPE=")) {
      at += 5;
    } else {
      name += head[at] == ',' ? ';' : head[at];
      ++at;
    }
  }
  return name;
}

// The keyword is a prefix of the name, followed by ";" or ":".
bool Matches(const std::string& name, std::string_view keyword) {
  return name.size() > keyword.size() && StartsWithNoCase(name, keyword) &&
         (name[keyword.size()] == ';' || name[keyword.size()] == ':');
}

// The escapes of the written forms undone: "\n" is a line break, "\,"
// and "\;" the bare marks, a doubled backslash one; a backslash before
// anything else stays. The value is UTF-8 by now, so a backslash byte is
// always the character.
std::string Unescaped(std::string_view value) {
  std::string text;
  for (size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    if (c != '\\' || at + 1 == value.size()) {
      text += c;
      continue;
    }
    const char next = value[++at];
    if (next == 'n' || next == 'N') {
      text += '\n';
    } else if (next == ',' || next == ';' || next == '\\') {
      text += next;
    } else {
      text += c;
      text += next;
    }
  }
  return text;
}

// Part `index` of a ";"-separated value, unescaped; empty beyond the last.
// A ";" after a backslash is a mark of the part, not a separator.
std::string GetPart(std::string_view value, size_t index) {
  size_t begin = 0;
  size_t part = 0;
  for (size_t at = 0; at <= value.size(); ++at) {
    if (at < value.size() && value[at] == '\\') {
      ++at;
      continue;
    }
    if (at < value.size() && value[at] != ';') continue;
    if (part == index) return Unescaped(value.substr(begin, at - begin));
    ++part;
    begin = at + 1;
  }
  return std::string();
}

// The first word (after leading blanks) and the rest after the blanks
// that follow it, of the unescaped value.
void SplitFirstWord(std::string_view escaped, std::string& word, std::string& rest) {
  const std::string whole = Unescaped(escaped);
  std::string_view value = whole;
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  const size_t blank = value.find(' ');
  word.assign(value.substr(0, blank));
  std::string_view after = blank == std::string_view::npos ? std::string_view() : value.substr(blank);
  while (!after.empty() && after.front() == ' ') after.remove_prefix(1);
  rest.assign(after);
}

// A note as its writer meant it: the whole value (a ";" in it is no part
// separator), unescaped.
std::string NoteText(std::string_view value) { return Unescaped(value); }

// A member as a written value: the backslash, ";" and "," escaped, so that
// a ";" in a company name does not end it (the line breaks become "\n" as
// the value is encoded). Done on the characters, since a backslash byte of
// the local encoding may be half of a character.
CUString Escaped(const CUString& text) {
  CUString out;
  for (const char16_t unit : text.text()) {
    if (unit == u'\\' || unit == u';' || unit == u',') out.AppendChar(u'\\');
    out.AppendChar(unit);
  }
  return out;
}

}  // namespace

const std::array<const char*, CVCardObject::kMemberCount> CVCardObject::kMemberNames = {
    "VCardLastName",     "VCardFirstName",     "VCardLastYomi",    "VCardFirstYomi",
    "VCardPersonalMail", "VCardPersonalURL",   "VCardCompanyName", "VCardCompanyYomi",
    "VCardPostName1",    "VCardPostName2",     "VCardCompanyAddress", "VCardCompanyMail",
    "VCardCompanyURL",   "VCardCompanyTel",    "VCardCompanyFax",  "VCardCompanyZip",
    "VCardTitle",        "VCardPersonalTel",   "VCardPersonalZip", "VCardPersonalAddress",
    "VCardPersonalCity", "VCardPersonalState", "VCardPersonalCountry", "VCardCompanyCountry",
    "VCardNote",
};

const char* StrStrNoCase(std::string_view text, std::string_view word) {
  if (text.data() == nullptr || word.size() > text.size()) return nullptr;
  for (size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (EqualsNoCase(text.substr(at, word.size()), word)) return text.data() + at;
  }
  return nullptr;
}

void* CVCardObject::GetInterface(int32_t) { return nullptr; }

size_t CVCardObject::FindMemberIndex(const char* name) {
  if (name == nullptr) return kMemberCount;
  for (size_t i = 0; i < kMemberCount; ++i) {
    if (EqualsNoCase(name, kMemberNames[i])) return i;
  }
  return kMemberCount;
}

const CUString* CVCardObject::FindMember(const char* name) const {
  const size_t index = FindMemberIndex(name);
  return index < kMemberCount ? &members_[index] : nullptr;
}

const CValue& CVCardObject::GetProperty(const char* name) {
  const CUString* member = FindMember(name);
  if (member == nullptr) return CValue::Null;
  CValue::Result.SetUString(*member);
  return CValue::Result;
}

void CVCardObject::SetProperty(const char* name, const CValue& value) {
  const size_t index = FindMemberIndex(name);
  if (index < kMemberCount) members_[index] = value.AsUString();
}

int32_t CVCardObject::EnsureParsed() {
  if (parsed_ != 0) return 1;
  if (owner_ == nullptr) return 0;
  if (Parse() == 0) return 0;
  parsed_ = 1;
  return 1;
}

int32_t CVCardObject::Parse() {
  std::string body;
  std::string encoding;
  if (!vformat::ReadPartBody(owner_ != nullptr ? owner_->GetPart() : nullptr, body, encoding)) return 0;
  return ParseBody(body, encoding);
}

int32_t CVCardObject::ParseBody(std::string_view body, std::string_view transfer_encoding) {
  lines_.clear();
  std::vector<std::string> lines = vformat::CollectBlock(body, "VCARD", true);
  if (lines.empty()) return 0;
  vformat::JoinSoftBreaks(lines, vformat::PartEncoding(transfer_encoding));

  for (std::string& raw : lines) {
    const size_t colon = raw.find(':');
    if (colon == std::string::npos) continue;
    ValueEncoding encoding = ValueEncoding::kNone;
    Line line;
    line.name = PropertyName(std::string_view(raw).substr(0, colon + 1), encoding);
    std::string_view value = std::string_view(raw).substr(colon + 1);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    if (!value.empty() && value.back() == '\n') value.remove_suffix(1);
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    line.value.assign(value);
    if (encoding == ValueEncoding::kBase64) {
      Base64Decode(line.value);
    } else {
      QuotedPrintableDecode(line.value);
    }
    // Read in UTF-8 from here on: parts and escapes are found by their
    // bytes, and a byte of the local encoding may look like a backslash.
    CUString text;
    text.SetEncoded(line.value.c_str(), TextValueCharset(line.value));
    const char* utf8 = text.ToEncoding("UTF-8");
    line.value = utf8 != nullptr ? utf8 : "";
    line.raw = std::move(raw);
    lines_.push_back(std::move(line));
  }
  ApplyLines();
  return 1;
}

void CVCardObject::SetMember(size_t index, std::string_view utf8) {
  members_[index].SetEncoded(std::string(utf8).c_str(), "UTF-8");
}

// Ten passes, one per property, each over every line. Single-valued
// properties end their pass at the first match (the first occurrence
// wins); EMAIL and URL take every line (the last wins).
void CVCardObject::ApplyLines() {
  for (const Line& line : lines_) {
    if (Matches(line.name, "N")) {
      SetMember(kLastName, GetPart(line.value, 0));
      SetMember(kFirstName, GetPart(line.value, 1));
      break;
    }
    if (Matches(line.name, "FN") && members_[kLastName].IsEmpty() &&
        members_[kFirstName].IsEmpty()) {
      std::string word, rest;
      SplitFirstWord(line.value, word, rest);
      SetMember(kLastName, word);
      SetMember(kFirstName, rest);
    }
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "SORT-STRING")) continue;
    std::string word, rest;
    SplitFirstWord(line.value, word, rest);
    SetMember(kLastYomi, word);
    SetMember(kFirstYomi, rest);
    break;
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "ORG")) continue;
    SetMember(kCompanyName, GetPart(line.value, 0));
    SetMember(kPostName1, GetPart(line.value, 1));
    SetMember(kPostName2, GetPart(line.value, 2));
    break;
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "X-ZQ-ORG-YOMI")) continue;
    SetMember(kCompanyYomi, GetPart(line.value, 0));
    break;
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "EMAIL")) continue;
    SetMember(StrStrNoCase(line.name, "WORK") ? kCompanyMail : kPersonalMail,
              GetPart(line.value, 0));
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "TEL") || !StrStrNoCase(line.name, "WORK")) continue;
    const bool voice = StrStrNoCase(line.name, "VOICE");
    if (!voice && StrStrNoCase(line.name, "FAX")) continue;
    SetMember(kCompanyTel, GetPart(line.value, 0));
    if (voice) break;
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "TEL") || !StrStrNoCase(line.name, "FAX")) continue;
    const bool work = StrStrNoCase(line.name, "WORK");
    if (!work && StrStrNoCase(line.name, "HOME")) continue;
    SetMember(kCompanyFax, GetPart(line.value, 0));
    if (work) break;
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "TITLE")) continue;
    SetMember(kTitle, GetPart(line.value, 0));
    break;
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "ADR") || !StrStrNoCase(line.name, "WORK")) continue;
    std::string address = GetPart(line.value, 4);
    address += GetPart(line.value, 3);
    address += GetPart(line.value, 2);
    SetMember(kCompanyAddress, address);
    SetMember(kCompanyZip, GetPart(line.value, 5));
    break;
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "URL")) continue;
    SetMember(StrStrNoCase(line.name, "WORK") ? kCompanyUrl : kPersonalUrl,
              GetPart(line.value, 0));
  }
  ApplyFurtherLines();
}

// The properties the address card keeps beyond the seventeen members: a
// person's own telephones (every TEL that is neither work nor fax, joined,
// since the card has one field for them), the first address that is not
// a work one in its parts, the work address's country, and the note.
void CVCardObject::ApplyFurtherLines() {
  std::vector<std::string> numbers;
  for (const Line& line : lines_) {
    if (!Matches(line.name, "TEL") || StrStrNoCase(line.name, "WORK") ||
        StrStrNoCase(line.name, "FAX")) {
      continue;
    }
    std::string number = GetPart(line.value, 0);
    if (number.empty() || std::find(numbers.begin(), numbers.end(), number) != numbers.end()) {
      continue;
    }
    numbers.push_back(std::move(number));
  }
  std::string phones;
  for (const std::string& number : numbers) {
    if (!phones.empty()) phones += ", ";
    phones += number;
  }
  SetMember(kPersonalTel, phones);
  for (const Line& line : lines_) {
    if (!Matches(line.name, "ADR") || StrStrNoCase(line.name, "WORK")) continue;
    std::string street = GetPart(line.value, 2);
    const std::string extended = GetPart(line.value, 1);
    if (!extended.empty()) street += (street.empty() ? "" : " ") + extended;
    SetMember(kPersonalAddress, street);
    SetMember(kPersonalCity, GetPart(line.value, 3));
    SetMember(kPersonalState, GetPart(line.value, 4));
    SetMember(kPersonalZip, GetPart(line.value, 5));
    SetMember(kPersonalCountry, GetPart(line.value, 6));
    break;
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "ADR") || !StrStrNoCase(line.name, "WORK")) continue;
    SetMember(kCompanyCountry, GetPart(line.value, 6));
    break;
  }
  for (const Line& line : lines_) {
    if (!Matches(line.name, "NOTE")) continue;
    SetMember(kNote, NoteText(line.value));
    break;
  }
}

int32_t CVCardObject::Write(std::string& out) const {
  const auto line = [&out](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  const auto encoded = [&out](std::string_view name, const CUString& text) {
    out += name;
    WriteEncodedVCalendarValue(Escaped(text), out);
    out += "\r\n";
  };
  // Two members joined by one blank, or the one that is not empty.
  const auto joined = [](const CUString& a, const CUString& b) {
    CUString text(a);
    if (!a.IsEmpty() && !b.IsEmpty()) text.AppendChar(u' ');
    text.Append(b);
    return text;
  };
  out.clear();
  line("BEGIN:VCARD");
  line("VERSION:2.1");
  line("PRODID:-//Velkar Corporation//Quorvane ver.2//US");
  if (!members_[kLastName].IsEmpty() || !members_[kFirstName].IsEmpty()) {
    encoded("FN", joined(members_[kLastName], members_[kFirstName]));
  }
  if (!members_[kLastYomi].IsEmpty() || !members_[kFirstYomi].IsEmpty()) {
    encoded("SORT-STRING", joined(members_[kLastYomi], members_[kFirstYomi]));
  }
  if (!members_[kPersonalMail].IsEmpty()) encoded("EMAIL", members_[kPersonalMail]);
  if (!members_[kCompanyName].IsEmpty()) encoded("ORG", members_[kCompanyName]);
  if (!members_[kCompanyYomi].IsEmpty()) encoded("X-ZQ-ORG-YOMI", members_[kCompanyYomi]);
  if (!members_[kCompanyMail].IsEmpty()) encoded("EMAIL;WORK", members_[kCompanyMail]);
  if (!members_[kCompanyUrl].IsEmpty()) encoded("URL;WORK", members_[kCompanyUrl]);
  if (!members_[kCompanyAddress].IsEmpty()) encoded("ADR;WORK", members_[kCompanyAddress]);
  if (!members_[kCompanyTel].IsEmpty()) encoded("TEL;WORK;VOICE", members_[kCompanyTel]);
  if (!members_[kCompanyFax].IsEmpty()) encoded("TEL;WORK;FAX", members_[kCompanyFax]);
  line("TZ:00:00");
  line("END:VCARD");
  return 1;
}
