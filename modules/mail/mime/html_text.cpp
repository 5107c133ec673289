/*
 * Reduces an HTML mail body to readable plain text and finds the charset that its meta tags
 * declare. The text conversion is a single forward pass: tags become line ends or blanks,
 * references become characters, and a small builder decides which blanks and newlines are really
 * written. References are written as UTF-8 while other bytes are copied unchanged, so the input
 * has to be UTF-8 for the output to be in one encoding.
 */
#include "modules/mail/mime/html_text.h"

#include <cstdint>
#include <cstdlib>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only the text is folded, so the prefix must already be lower case. `at` must not exceed the
// text's size, or the subtraction would wrap around.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

size_t FindNoCase(std::string_view text, size_t from, std::string_view needle) {
  // Adding on the left avoids subtracting sizes, so a needle longer than the text simply gives
  // npos.
  for (size_t at = from; at + needle.size() <= text.size(); ++at) {
    if (StartsWithNoCase(text, at, needle)) return at;
  }
  return std::string_view::npos;
}

void AppendUtf8(uint32_t code, std::string& out) {
  // Zero, surrogate halves and values past U+10FFFF are no characters to write and become U+FFFD.
  // Of the rest, U+20AC takes the three-byte branch and gives E2 82 AC.
  if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) code = 0xfffd;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

struct NamedReference {
  std::string_view name;
  uint32_t code;
};
// The references mail writers use; any other name stays as written.
constexpr NamedReference kNamed[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},    {"apos", '\''},
    {"nbsp", 0xa0},    {"copy", 0xa9},    {"reg", 0xae},     {"trade", 0x2122}, {"hellip", 0x2026},
    {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201c},
    {"rdquo", 0x201d}, {"yen", 0xa5},     {"euro", 0x20ac},  {"times", 0xd7},  {"bull", 0x2022},
};

// A character reference at `at` ("&"): appends what it stands for and
// answers its length, or 0 when it is none (the "&" then stays).
size_t ReadReference(std::string_view html, size_t at, std::string& out) {
  const size_t end = html.find(';', at);
  // At most 9 bytes may stand between "&" and ";", so a distant semicolon does not turn ordinary
  // text into a reference. Refusing "&;" also guarantees that body[0] exists.
  if (end == std::string_view::npos || end - at > 10 || end == at + 1) return 0;
  const std::string_view body = html.substr(at + 1, end - at - 1);
  if (body[0] == '#') {
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    const std::string digits(body.substr(hex ? 2 : 1));
    if (digits.empty()) return 0;
    char* stop = nullptr;
    const unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
    // Anything left after the digits, as in "&#12a;", makes it no reference. For "&#65;" the body
    // is "#65", an "A" is appended and the length returned is 5.
    if (stop == nullptr || *stop != '\0') return 0;
    AppendUtf8(static_cast<uint32_t>(code), out);
    return end - at + 1;
  }
  for (const NamedReference& named : kNamed) {
    // Names are compared with their case, so "&AMP;" stays as written.
    if (body == named.name) {
      AppendUtf8(named.code, out);
      return end - at + 1;
    }
  }
  return 0;
}

// Tags after which the text goes on on a new line.
bool EndsALine(std::string_view name) {
  static constexpr std::string_view kBlocks[] = {"p", "div", "li", "tr", "h1", "h2", "h3", "h4",
                                                 "h5", "h6", "blockquote", "pre", "table", "ul", "ol",
                                                 "dt", "dd", "hr"};
  for (std::string_view block : kBlocks) {
    if (name == block) return true;
  }
  return false;
}

// Collects the output while collapsing white space. A blank is only remembered, and is written
// when more text follows; a line end discards it. That way no collapsed blank lands at the start
// or end of a line.
class TextBuilder {
 public:
  void Blank() { pending_blank_ = !text_.empty() && text_.back() != '\n'; }
  // A break (<br>) always ends a line, so two make an empty one; a block
  // only ends the line it is on.
  void LineEnd(bool block) {
    pending_blank_ = false;
    while (!text_.empty() && text_.back() == ' ') text_.pop_back();
    // Leading line ends vanish, and nested blocks that close together, such as "</div></div>", end
    // the line once.
    if (text_.empty() || (block && text_.back() == '\n')) return;
    // At most one empty line in a row.
    if (text_.size() >= 2 && text_[text_.size() - 1] == '\n' && text_[text_.size() - 2] == '\n') return;
    text_ += '\n';
  }
  // The caller appends to the returned string at once, since a remembered blank has already been
  // written to it.
  std::string& Words() {
    if (pending_blank_) text_ += ' ';
    pending_blank_ = false;
    return text_;
  }
  // Leaves either nothing or text with exactly one final newline. The string is moved out, so this
  // is the last call on a builder.
  std::string Take() {
    while (!text_.empty() && (text_.back() == '\n' || text_.back() == ' ')) text_.pop_back();
    if (!text_.empty()) text_ += '\n';
    return std::move(text_);
  }

 private:
  std::string text_;
  bool pending_blank_ = false;
};

}  // namespace

// Returns the name as written, without checking that such a charset exists, or an empty string
// when no meta tag has a usable one. In <meta charset="utf-8"> the search lands on "charset=",
// skips 8 bytes and the quote, and stops at the closing quote. The form content="text/html;
// charset=utf-8" works the same way.
std::string HtmlDeclaredCharset(std::string_view html) {
  for (size_t at = FindNoCase(html, 0, "<meta"); at != std::string_view::npos;
       at = FindNoCase(html, at + 5, "<meta")) {
    const size_t end = html.find('>', at);
    // Without a ">" after this tag, no later one can be closed either.
    if (end == std::string_view::npos) break;
    const std::string_view tag = html.substr(at, end - at);
    size_t name = FindNoCase(tag, 0, "charset=");
    if (name == std::string_view::npos) continue;
    name += 8;
    while (name < tag.size() && (tag[name] == '"' || tag[name] == '\'' || tag[name] == ' ')) ++name;
    size_t stop = name;
    while (stop < tag.size() && tag[stop] != '"' && tag[stop] != '\'' && tag[stop] != ' ' && tag[stop] != ';' &&
           tag[stop] != '/') {
      ++stop;
    }
    // An empty or overlong name is passed over and the next meta tag is tried.
    if (stop > name && stop - name <= 40) return std::string(tag.substr(name, stop - name));
  }
  return std::string();
}

std::string HtmlToText(std::string_view html) {
  TextBuilder text;
  size_t at = 0;
  bool in_pre = false;
  while (at < html.size()) {
    const char c = html[at];
    if (c == '<') {
      // Comments are handled before tags because they may contain ">". An unclosed one takes the
      // rest of the input with it.
      if (html.substr(at, 4) == "<!--") {
        const size_t end = html.find("-->", at + 4);
        at = end == std::string_view::npos ? html.size() : end + 3;
        continue;
      }
      const size_t end = html.find('>', at);
      if (end == std::string_view::npos) break;
      size_t name_start = at + 1;
      const bool closing = name_start < end && html[name_start] == '/';
      if (closing) ++name_start;
      size_t name_end = name_start;
      // Stopping at "/" as well makes "<br/>" read as "br".
      while (name_end < end && html[name_end] != ' ' && html[name_end] != '/' && html[name_end] != '\t' &&
             html[name_end] != '\r' && html[name_end] != '\n') {
        ++name_end;
      }
      std::string name;
      for (size_t i = name_start; i < name_end; ++i) name += Lower(html[i]);
      at = end + 1;
      // What a reader never sees is left out whole.
      if (!closing && (name == "script" || name == "style" || name == "head" || name == "title")) {
        const size_t close = FindNoCase(html, at, "</" + name);
        if (close == std::string_view::npos) break;
        const size_t close_end = html.find('>', close);
        at = close_end == std::string_view::npos ? html.size() : close_end + 1;
        continue;
      }
      if (name == "pre") in_pre = !closing;
      // Opening and closing cells both ask for a blank, and the requests merge:
      // "<td>a</td><td>b</td>" gives "a b".
      if (name == "td" || name == "th") text.Blank();
      if (name == "br") {
        text.LineEnd(false);
      } else if (EndsALine(name)) {
        text.LineEnd(true);
      }
      continue;
    }
    if (c == '&') {
      // Words() writes a remembered blank even when no reference is found. The "&" is then
      // appended below with none left to write, so "a & b" keeps single blanks.
      if (const size_t length = ReadReference(html, at, text.Words())) {
        at += length;
        continue;
      }
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // Inside <pre> a newline in the source is a real line break, and the carriage return of a CR
      // LF pair is dropped.
      if (in_pre && c == '\n') {
        text.LineEnd(false);
      } else if (!in_pre || c != '\r') {
        text.Blank();
      }
      ++at;
      continue;
    }
    text.Words() += c;
    ++at;
  }
  return text.Take();
}
