/*
 * Writes multi-line text as HTML, keeping its spacing and making links. WriteViewText cuts the
 * text into lines; WriteViewLine then repeatedly takes the earliest web, program or mail link,
 * sends the text before it through WriteViewEscaped and the link itself through WriteLink. The
 * column is carried across these pieces so that tab stops stay right after a link. The program
 * name, mail host and locale are process-wide and must be set before writing.
 */
#include "framework/output/view_text.h"

#include <cstring>
#include <string>

#include "framework/output/page_output_host.h"
#include "platform/files/standard_output.h"
#include "platform/text/text_encoding.h"
#include "store/objects/locale.h"

namespace {

constexpr std::string_view kEscapedLineFeed = "&#010;";

// A `start` of npos means that no link was found.
struct FoundLink {
  size_t start = std::string_view::npos;
  size_t prefix = 0;  // bytes that belong to the link whatever they are
  bool mail = false;
};

bool IsShiftJisLocale() {
  const platform::TextEncoding* current = GetCurrentLocale()->GetEncoding();
  const platform::TextEncoding* sjis = platform::TextEncoding::Lookup("Shift_JIS");
  // Converter names are compared, so two names for the same charset count as equal. Without a
  // current encoding or a Shift_JIS one the answer is false.
  return current != nullptr && sjis != nullptr &&
         current->converter_name() == sjis->converter_name();
}

bool IsShiftJisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }

// The program's own address, so that links to other pages of the system
// written into a text become links again.
std::string_view ProgramLinkName() {
  const CPageProgram* program = GetPageProgram();
  const char* name = program != nullptr ? program->GetProgramFileName() : nullptr;
  return name != nullptr ? std::string_view(name) : std::string_view();
}

void TakeEarlier(FoundLink& link, size_t start, size_t prefix) {
  // npos is the largest value, so any real hit beats a link not yet found. On a tie the earlier
  // call wins.
  if (start == std::string_view::npos || start >= link.start) return;
  link.start = start;
  link.prefix = prefix;
}

FoundLink FindWebLink(std::string_view text, std::string_view link_name) {
  FoundLink link;
  TakeEarlier(link, text.find("http://"), 7);
  TakeEarlier(link, text.find("https://"), 8);
  if (!link_name.empty()) {
    std::string own(link_name);
    // The "?" is part of the search, so the bare program name in a sentence is not linked.
    own += '?';
    TakeEarlier(link, text.find(own), own.size());
  }
  return link;
}

// The mail address that starts before `web_start`: the run of link
// characters that stands right before the first "@" of the text.
FoundLink FindMailLink(std::string_view text, size_t web_start, bool shift_jis) {
  FoundLink link;
  size_t run = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '@') {
      if (run != std::string_view::npos && run < web_start) {
        link.start = run;
        link.prefix = i - run + 1;
        link.mail = true;
      }
      // The scan ends at the first "@" even when no address stands before it.
      return link;
    }
    // The second byte is skipped, and the run ends because a double-byte character cannot be part
    // of an address.
    if (shift_jis && IsShiftJisLeadByte(c)) {
      ++i;
      run = std::string_view::npos;
    } else if (IsLinkChar(c)) {
      if (run == std::string_view::npos) run = i;
    } else {
      run = std::string_view::npos;
    }
  }
  return link;
}

void WriteLink(std::string_view text, bool mail) {
  platform::OutputWriter& out = platform::StandardOutput();
  // Printf and FormatMailLink need a NUL-terminated text, which a view into the line is not.
  std::string link(text);
  if (!mail) {
    out.Printf("<a href=\"%s\">%s</a>", link.c_str(), link.c_str());
    return;
  }
  CPageOutputHost* host = GetPageOutputHost();
  std::string anchor;
  if (host != nullptr && host->FormatMailLink(anchor, link.c_str()) != 0) {
    out.Write(anchor);
    return;
  }
  out.Printf("<a href=\"mailto:%s\">%s</a>", link.c_str(), link.c_str());
}

}  // namespace

bool IsLinkChar(unsigned char c) {
  if (c >= 0x2B && c <= 0x3B) return true;  // "+" to ";"
  if (c >= 0x3F && c <= 0x5A) return true;  // "?" to "Z"
  if (c >= 'a' && c <= 'z') return true;
  // strchr also finds the terminating NUL of its list, so byte 0 has to be ruled out separately.
  return std::strchr("#%&=\\_|~", c) != nullptr && c != '\0';
}

int32_t WriteViewEscaped(std::string_view text, int32_t column) {
  platform::OutputWriter& out = platform::StandardOutput();
  int32_t extra = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\t': {
        // Column 3 gives 5 blanks and column 8 gives a full 8. One column of each tab is its own
        // byte, so only the rest counts as extra.
        int32_t spaces = 8 - column % 8;
        for (int32_t k = 0; k < spaces; ++k) out.Write("&nbsp;");
        column += spaces;
        extra += spaces - 1;
        // The column has already moved past the tab, so the increment below the switch must be
        // skipped.
        continue;
      }
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.WriteChar(c);
        break;
      // A browser drops a blank at the start of a line, so that one is made non-breaking as well.
      case ' ':
        // A run keeps its width and still lets the browser break after it.
        if (column == 0 || (i + 1 < text.size() && text[i + 1] == ' ')) {
          out.Write("&nbsp;");
        } else {
          out.WriteChar(' ');
        }
        break;
      case '"':
        out.Write("&quot;");
        break;
      case '<':
        out.Write("&lt;");
        break;
      case '>':
        out.Write("&gt;");
        break;
      default:
        out.WriteChar(c);
        break;
    }
    ++column;
  }
  return extra;
}

void WriteViewLine(std::string_view line, bool last) {
  std::string_view link_name = ProgramLinkName();
  bool shift_jis = IsShiftJisLocale();
  int32_t column = 0;
  while (!line.empty()) {
    FoundLink link = FindWebLink(line, link_name);
    FoundLink mail = FindMailLink(line, link.start, shift_jis);
    // FindMailLink answers only addresses that start before the web link, so a mail hit is the
    // earlier one.
    if (mail.mail) link = mail;
    if (link.start == std::string_view::npos) break;
    column += WriteViewEscaped(line.substr(0, link.start), column) + static_cast<int32_t>(link.start);
    // The prefix is taken unchecked, as a program name may hold bytes that are not link
    // characters. It is never empty, so each pass shortens the line.
    size_t end = link.start + link.prefix;
    while (end < line.size() && IsLinkChar(static_cast<unsigned char>(line[end]))) ++end;
    WriteLink(line.substr(link.start, end - link.start), link.mail);
    column += static_cast<int32_t>(end - link.start);
    line.remove_prefix(end);
  }
  WriteViewEscaped(line, column);
  if (!last) platform::StandardOutput().Write("<br>\n");
}

void WriteViewText(const char* text, int32_t /*mode*/) {
  std::string_view rest = text != nullptr ? text : "";
  if (rest.empty()) {
    platform::StandardOutput().Write("<br>\n");
    return;
  }
  // CSV text carries its line breaks escaped; it is cut at those only when
  // it has no real line feed.
  std::string_view separator = "\n";
  if (rest.find('\n') == std::string_view::npos && rest.find(kEscapedLineFeed) != std::string_view::npos) {
    separator = kEscapedLineFeed;
  }
  for (;;) {
    size_t at = rest.find(separator);
    if (at == std::string_view::npos) break;
    std::string_view line = rest.substr(0, at);
    // The carriage return of a CRLF line end goes with its line feed.
    if (separator == "\n" && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    WriteViewLine(line, false);
    rest.remove_prefix(at + separator.size());
    // A text that ends with its separator has no further line: "one\n" gives one "<br>", not two.
    if (rest.empty()) return;
  }
  WriteViewLine(rest, true);
}
