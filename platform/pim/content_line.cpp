/*
 * Reads and writes the "name;parameters:value" lines that vCard and iCalendar files share.
 * ParseContentLines joins folded lines and hands each to ParseContentLine, which splits it but
 * leaves the value escaped, because only the caller knows whether it is one text (UnescapeText) or
 * a list (SplitEscaped). For writing, the caller escapes values with EscapeText and passes the
 * finished line to AppendFolded.
 */
#include "platform/pim/content_line.h"

#include <algorithm>
#include <cctype>

namespace platform::pim {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// UTF-8 bytes can have as plain char.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Gives the first of repeated parameters. An absent one and one without a value both give an empty
// string; HasParam tells them apart.
std::string ContentLine::Param(std::string_view param_name) const {
  for (const auto& [name, value] : params)
    if (name == param_name) return value;
  return {};
}

bool ContentLine::HasParam(std::string_view param_name) const {
  for (const auto& param : params)
    if (param.first == param_name) return true;
  return false;
}

std::vector<std::string> ContentLine::Types() const {
  std::vector<std::string> types;
  for (const auto& [name, value] : params) {
    if (name == "TYPE") {
      size_t start = 0;
      for (size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == ',') {
          // Empty pieces are skipped, so "work,,voice" gives two types.
          if (i > start) types.push_back(Lower(value.substr(start, i - start)));
          start = i + 1;
        }
      }
    } else if (value.empty() && name.find('=') == std::string::npos) {
      types.push_back(Lower(name));  // vCard 2.1: TEL;WORK;VOICE
    }
  }
  return types;
}

// Writes to *out only on success. A line without a name, or without a colon after its parameters,
// is refused.
bool ParseContentLine(std::string_view line, ContentLine* out) {
  ContentLine parsed;
  parsed.raw = std::string(line);
  size_t i = 0;
  while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
  if (i == line.size() || i == 0) return false;
  std::string_view name = line.substr(0, i);
  const size_t dot = name.find('.');
  // "item1.TEL" gives group "item1" and name "TEL"; the group keeps its case.
  if (dot != std::string_view::npos) {
    parsed.group = std::string(name.substr(0, dot));
    name = name.substr(dot + 1);
  }
  parsed.name = Upper(name);
  while (i < line.size() && line[i] == ';') {
    ++i;
    size_t start = i;
    while (i < line.size() && line[i] != '=' && line[i] != ';' && line[i] != ':') ++i;
    std::string param_name = Upper(line.substr(start, i - start));
    std::string value;
    if (i < line.size() && line[i] == '=') {
      ++i;
      bool first = true;
      // Reads a comma-separated list into one string. `first` lets one piece be read even when it
      // is empty. Quotes are removed, so "a,b",c becomes a,b,c and the two kinds of comma can no
      // longer be told apart.
      while (first || (i < line.size() && line[i] == ',')) {
        if (!first) {
          value += ',';
          ++i;
        }
        first = false;
        if (i < line.size() && line[i] == '"') {
          // Inside quotes a colon or semicolon does not end the value; a missing closing quote
          // makes the line invalid.
          const size_t close = line.find('"', i + 1);
          if (close == std::string_view::npos) return false;
          value += line.substr(i + 1, close - i - 1);
          i = close + 1;
        } else {
          start = i;
          while (i < line.size() && line[i] != ';' && line[i] != ':' && line[i] != ',') ++i;
          value += line.substr(start, i - start);
        }
      }
    }
    parsed.params.emplace_back(std::move(param_name), std::move(value));
  }
  if (i >= line.size() || line[i] != ':') return false;
  parsed.value = std::string(line.substr(i + 1));
  *out = std::move(parsed);
  return true;
}

std::vector<ContentLine> ParseContentLines(std::string_view text) {
  std::vector<ContentLine> lines;
  std::string current;
  bool have = false;
  auto finish = [&] {
    // Lines that do not parse are dropped without notice.
    ContentLine line;
    if (have && ParseContentLine(current, &line)) lines.push_back(std::move(line));
    current.clear();
    have = false;
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view physical = text.substr(pos, end - pos);
    if (!physical.empty() && physical.back() == '\r') physical.remove_suffix(1);
    pos = end + 1;
    if (!physical.empty() && (physical[0] == ' ' || physical[0] == '\t')) {
      // Only the one blank that marks the fold is removed: "NOTE:ab" followed by "  cd" gives
      // "NOTE:ab cd". A continuation with no line before it, or after an empty line, is ignored.
      if (have) current.append(physical.substr(1));
      continue;
    }
    finish();
    if (physical.empty()) continue;
    current.assign(physical);
    have = true;
  }
  finish();
  return lines;
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || c == ';' || c == ',') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      // The line feed that follows writes the break, so CR LF becomes one \n rather than two.
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      out += "\\n";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeText(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the end stands for itself. After any other backslash the next character
    // is taken as it is, apart from n and N.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    out += (next == 'n' || next == 'N') ? '\n' : next;
  }
  return out;
}

std::vector<std::string> SplitEscaped(std::string_view value, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    // Steps over the escaped character so that it cannot split. Pieces are unescaped only after
    // the cut: "a\;b;c" gives "a;b" and "c".
    if (i < value.size() && value[i] == '\\') {
      ++i;
      continue;
    }
    if (i == value.size() || value[i] == separator) {
      pieces.push_back(UnescapeText(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  return pieces;
}

// A quoted parameter cannot contain a quote or a line break, hence the caret codes that
// DecodeCaret reverses. For example, a"b;c becomes "a^'b;c" with the outer quotes added for the
// semicolon.
std::string QuoteParam(std::string_view value) {
  std::string encoded;
  bool quote = false;
  for (char c : value) {
    if (c == '^') {
      encoded += "^^";
    } else if (c == '"') {
      encoded += "^'";
    } else if (c == '\n') {
      encoded += "^n";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      continue;  // no other control byte may stand in a parameter
    } else {
      if (c == ';' || c == ':' || c == ',') quote = true;
      encoded += c;
    }
  }
  return quote ? "\"" + encoded + "\"" : encoded;
}

std::string DecodeCaret(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '^' && i + 1 < value.size()) {
      const char next = value[i + 1];
      // Pairs are consumed from the left, so "^^n" gives "^n" and not a line break. A caret before
      // another character stays.
      if (next == '^' || next == '\'' || next == 'n') {
        out += next == '^' ? '^' : next == '\'' ? '"' : '\n';
        ++i;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

// The limit counts bytes, not characters: 160 ASCII bytes become pieces of 75, 74 and 11. The line
// must hold no line breaks of its own. Stopping the back-up at 1 makes each round consume at least
// one byte, so the loop ends even on malformed UTF-8.
void AppendFolded(std::string* out, std::string_view line) {
  size_t limit = 75;
  while (line.size() > limit) {
    size_t cut = limit;
    // Back up to the start of a UTF-8 character.
    while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out->append(line.substr(0, cut));
    out->append("\r\n ");
    line.remove_prefix(cut);
    limit = 74;  // the blank that opens a continuation counts
  }
  out->append(line);
  out->append("\r\n");
}

}  // namespace platform::pim
