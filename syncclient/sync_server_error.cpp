#include "syncclient/sync_server_error.h"

#include <cstdlib>
#include <utility>

#include "platform/text/utf8.h"
#include "syncclient/csv_field_list.h"
#include "syncclient/sync_fields.h"

namespace syncclient {

namespace {

// Process-wide and unlocked, as the last error is.
SyncServerError last_refusal;

constexpr std::string_view kErrorLine = "ErrorCode,";

// The words of the codes a sync client meets, as the error page says them:
// an error line carries the code alone.
struct CodeWords {
  int32_t code;
  const char* words;
};
constexpr CodeWords kCodeWords[] = {
    {102, "A database stayed in use by another request. Please try again."},
    {103, "The server's disk is nearly full; nothing was saved."},
    {401, "A database cannot be opened."},
    {403, "Saving failed; nothing of this request was saved."},
    {404, "A database was damaged and could not be restored from its copy yet."},
    {10101, "Please sign in first: device sync works only for a signed-in user."},
    {10102, "Please sign in first: mail from a device is sent only for a signed-in user."},
    {14312, "A facility is booked at that time; the event was left out."},
    {14315, "A device cannot change a temporary event; the sync stopped there."},
    {14703, "A mail from the device has no recipient: it needs a To or a CC address."},
};

const char* WordsOf(int32_t code) {
  for (const CodeWords& entry : kCodeWords) {
    if (entry.code == code) return entry.words;
  }
  return nullptr;
}

// The code of the first error line among the lines of `body`.
bool FindErrorLine(std::string_view body, int32_t* code) {
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, kErrorLine.size()) == kErrorLine) {
      CCsvFieldList fields(line);
      fields.NextField();
      *code = ReadLeadingNumber(fields.NextField());
      return true;
    }
    start = end + 1;
  }
  return false;
}

size_t FindNoCase(std::string_view text, std::string_view word, size_t from = 0) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = from; i + word.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < word.size() && lower(text[i + j]) == lower(word[j])) ++j;
    if (j == word.size()) return i;
  }
  return std::string_view::npos;
}

// The character an entity names; false for one this reader does not know.
bool DecodeEntity(std::string_view name, std::string* out) {
  if (name == "amp") *out += '&';
  else if (name == "lt") *out += '<';
  else if (name == "gt") *out += '>';
  else if (name == "quot") *out += '"';
  else if (name == "apos") *out += '\'';
  else if (name == "nbsp") *out += ' ';
  else if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits(name.substr(hex ? 2 : 1));
    if (digits.empty() || digits.size() > 7) return false;
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
    if (*end != '\0' || value <= 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    const char16_t units[2] = {static_cast<char16_t>(value < 0x10000 ? value : 0xD800 + ((value - 0x10000) >> 10)),
                               static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF))};
    return platform::AppendUtf16AsUtf8(std::u16string_view(units, value < 0x10000 ? 1 : 2), *out);
  } else {
    return false;
  }
  return true;
}

// The text of a piece of markup: tags and comments gone, entities read,
// every run of blanks and control bytes one blank.
std::string TextOf(std::string_view markup) {
  std::string text;
  for (size_t i = 0; i < markup.size(); ++i) {
    const char c = markup[i];
    if (c == '<') {
      const bool comment = markup.substr(i, 4) == "<!--";
      const size_t end = comment ? markup.find("-->", i) : markup.find('>', i);
      if (end == std::string_view::npos) break;
      i = end + (comment ? 2 : 0);
      text += ' ';
    } else if (c == '&') {
      const size_t end = markup.find(';', i);
      if (end != std::string_view::npos && end - i <= 10 && DecodeEntity(markup.substr(i + 1, end - i - 1), &text)) {
        i = end;
      } else {
        text += c;
      }
    } else {
      text += c;
    }
  }
  return text;
}

// One line of at most the limit: blanks and control bytes collapsed, bytes
// that are no UTF-8 shown as "?", a long text cut at a character with "...".
std::string OneLine(std::string_view raw) {
  std::string line;
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (!platform::IsStrictUtf8(line)) {
    std::string valid;
    for (size_t i = 0; i < line.size();) {
      const auto lead = static_cast<unsigned char>(line[i]);
      const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      const std::string_view piece = std::string_view(line).substr(i, length);
      if (piece.size() == length && platform::IsStrictUtf8(piece)) {
        valid += piece;
        i += length;
      } else {
        valid += '?';
        ++i;
      }
    }
    line = std::move(valid);
  }
  if (line.size() > kSyncServerErrorTextLimit) {
    size_t cut = kSyncServerErrorTextLimit - 3;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
    line += "...";
  }
  return line;
}

// The content of the first element that `marker` (a tag's opening text or
// an attribute) begins, up to its closing tag; empty when there is none.
std::string_view ElementContent(std::string_view html, std::string_view marker) {
  size_t at = FindNoCase(html, marker);
  if (at == std::string_view::npos) return {};
  const size_t open = html.rfind('<', at);
  const size_t content = html.find('>', at);
  if (open == std::string_view::npos || content == std::string_view::npos) return {};
  size_t name_end = open + 1;
  while (name_end < html.size() && html[name_end] != ' ' && html[name_end] != '>' && html[name_end] != '\t' &&
         html[name_end] != '\n' && html[name_end] != '\r') {
    ++name_end;
  }
  const std::string closing = "</" + std::string(html.substr(open + 1, name_end - open - 1));
  const size_t close = FindNoCase(html, closing, content + 1);
  if (close == std::string_view::npos) return {};
  return html.substr(content + 1, close - content - 1);
}

// What a page in markup says: this system's error page names its code and
// says the error in its alert; other servers' pages in a heading or title,
// else in their whole text.
void ReadPage(std::string_view html, SyncServerError* error) {
  const size_t code_term = FindNoCase(html, "Error code</dt>");
  if (code_term != std::string_view::npos) {
    const int32_t code = ReadLeadingNumber(OneLine(TextOf(ElementContent(html.substr(code_term), "<dd"))));
    if (code > 0) error->code = code;
  }
  error->text = OneLine(TextOf(ElementContent(html, "role=\"alert\"")));
  if (!error->text.empty()) return;
  // The page that stands in for a failing error page says only "Error".
  if (const char* words = code_term != std::string_view::npos ? WordsOf(error->code) : nullptr) {
    error->text = words;
    return;
  }
  for (std::string_view marker : {std::string_view("<h1"), std::string_view("<h2"), std::string_view("<title")}) {
    error->text = OneLine(TextOf(ElementContent(html, marker)));
    if (!error->text.empty()) return;
  }
  const size_t body = FindNoCase(html, "<body");
  error->text = OneLine(TextOf(body == std::string_view::npos ? html : html.substr(body)));
}

}  // namespace

SyncServerError DescribeServerReply(int32_t status, std::string_view body) {
  SyncServerError error;
  error.status = status;
  error.code = status;
  int32_t line_code = 0;
  if (FindErrorLine(body, &line_code)) {
    error.code = line_code;
  } else if (status != 200 && body.find('<') != std::string_view::npos && body.find('>') != std::string_view::npos) {
    ReadPage(body, &error);
  } else if (status != 200) {
    error.text = OneLine(body);
  }
  if (error.text.empty()) {
    const char* words = WordsOf(error.code);
    error.text = words != nullptr ? words : status == 200 ? "The server refused the request." : "";
  }
  return error;
}

const SyncServerError& SyncGetServerError() { return last_refusal; }
void SyncSetServerError(SyncServerError error) { last_refusal = std::move(error); }
void SyncClearServerError() { last_refusal = SyncServerError{}; }

}  // namespace syncclient
