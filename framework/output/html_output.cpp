/*
 * Turns text into the HTML, CSV, raw and quoted forms that pages and downloads need, and marks
 * bidirectional controls in names. The writers send their result to standard output, while the
 * other helpers build and return text. The "Converted" writers read the process-wide encoding at
 * each call, so SetOutputEncoding must come before them; they convert first and escape or filter
 * afterwards. HtmlEscape and HtmlEscaped share one scan and differ only in where its pieces go.
 */
#include "framework/output/html_output.h"

#include "framework/output/page_output_host.h"
#include "platform/files/standard_output.h"
#include "store/base/bidi_controls.h"
#include "store/objects/u_string.h"

#include <cstdio>

namespace {

// The function-local static is built on first use, so a call made during static initialization
// finds a valid empty name.
std::string& OutputEncoding() {
  static std::string name;
  return name;
}

std::string_view UpToNul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Converts from the locale's encoding into the named charset; the result
// lives in `converted`.
std::string_view Convert(const char* text, const char* charset, CUString& converted) {
  converted.AssignLocal(text);
  return converted.ToEncoding(charset);
}

// Outside binary mode the output turns a line feed into CR LF. Binary mode is switched on for this
// one byte, then the earlier mode is put back so that later line ends are unaffected.
void WriteBareLineFeed(platform::OutputWriter& out) {
  const bool was_binary = out.IsBinary();
  out.SetBinary(true);
  out.WriteChar('\n');
  out.SetBinary(was_binary);
}

}  // namespace

// Escaping twice changes the text again, since "&" is escaped too: "<" becomes "&lt;", then
// "&amp;lt;". Unlike HtmlEscape, this does not stop at a NUL.
std::string MarkupText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

namespace {

// What HtmlEscape writes for the byte at `i`, null for the byte itself.
const char* EntityAt(std::string_view text, size_t i) {
  switch (text[i]) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\r':
      // The empty string means "replace by nothing" and null means "keep the byte": "\r\n" leaves
      // as "\n", while a lone "\r" stays.
      return i + 1 < text.size() && text[i + 1] == '\n' ? "" : nullptr;
    default:
      return nullptr;
  }
}

// Hands the text to `write` in pieces, the entities in place of their bytes.
template <typename Write>
void EscapeInto(std::string_view text, Write write) {
  // The cut comes first so that the look-ahead in EntityAt cannot see past the NUL.
  text = UpToNul(text);
  size_t plain = 0;  // start of the bytes not yet written
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = EntityAt(text, i);
    if (entity == nullptr) continue;
    // Everything since the last entity goes out as one piece: "a<b" is written as "a", "&lt;" and
    // "b". The piece is empty when two entities are adjacent.
    write(text.substr(plain, i - plain));
    write(std::string_view(entity));
    plain = i + 1;
  }
  write(text.substr(plain));
}

}  // namespace

void HtmlEscape(std::string_view text) {
  platform::OutputWriter& out = platform::StandardOutput();
  EscapeInto(text, [&out](std::string_view piece) { out.Write(piece); });
}

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  EscapeInto(text, [&out](std::string_view piece) { out += piece; });
  return out;
}

void WriteCsvText(CPageOutputHost* root, std::string_view text) {
  text = UpToNul(text);
  platform::OutputWriter& out = platform::StandardOutput();
  for (char c : text) {
    switch (c) {
      case '"':
        out.Write("\"\"");
        break;
      case '\r':
        break;
      case '\n':
        // Capturing is tested before the root is asked, so a captured download gets its bare line
        // feed even with a null root.
        if (out.IsCapturing()) {
          // A download for the user keeps the line break itself, inside
          // the field's quotes; the entity is for the sync clients.
          WriteBareLineFeed(out);
        } else if (root == nullptr || root->WriteCsvLineBreak() == 0) {
          out.Write("&#010;");
        }
        break;
      default:
        out.WriteChar(c);
        break;
    }
  }
}

void WriteCsvTextConverted(const char* text) {
  if (text == nullptr) return;
  if (OutputEncoding().empty()) {
    WriteCsvText(GetPageOutputHost(), text);
    return;
  }
  // This must outlive the write, because the converted view points into it.
  CUString converted;
  WriteCsvText(GetPageOutputHost(), Convert(text, OutputEncoding().c_str(), converted));
}

void WriteCsvTextUtf8(const char* text) {
  if (text == nullptr) return;
  CUString converted;
  WriteCsvText(GetPageOutputHost(), Convert(text, "UTF-8", converted));
}

void WriteRawText(std::string_view text) {
  text = UpToNul(text);
  platform::OutputWriter& out = platform::StandardOutput();
  while (!text.empty()) {
    size_t cr = text.find('\r');
    // Without a carriage return, substr(0, npos) takes all that is left. "a\r\nb\rc" goes out as
    // "a", "\nb" and "c".
    out.Write(text.substr(0, cr));
    if (cr == std::string_view::npos) return;
    text.remove_prefix(cr + 1);
  }
}

void WriteRawTextConverted(const char* text) {
  if (text == nullptr) return;
  if (OutputEncoding().empty()) {
    WriteRawText(text);
    return;
  }
  CUString converted;
  WriteRawText(Convert(text, OutputEncoding().c_str(), converted));
}

// Null is stored as "", the value the converting writers test for to skip conversion.
void SetOutputEncoding(const char* name) { OutputEncoding() = name != nullptr ? name : ""; }

const std::string& GetOutputEncoding() { return OutputEncoding(); }

void QuoteText(const char* text, std::string& out) {
  // Cleared before the null test so that old content never survives; hence `text` must not point
  // into `out`.
  out.clear();
  if (text == nullptr) return;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    // The line feed stays with its line, so an empty line still gets its mark: "a\n\nb" becomes ">
    // a\n> \n> b".
    size_t take = lf == std::string_view::npos ? rest.size() : lf + 1;
    out += "> ";
    out.append(rest.substr(0, take));
    rest.remove_prefix(take);
  }
}

std::string IsolatedNameMarkup(const CUString& name, std::string (*escape)(std::string_view)) {
  std::string out = "<bdi>";
  const std::u16string_view units = name.text();
  size_t plain = 0;  // start of the units not yet written
  const auto write_plain = [&](size_t end) {
    // Nothing is pending when a control opens or ends the name or follows another control.
    if (end == plain) return;
    // `escape` works on byte text, so each run of units is converted to the locale's encoding
    // first.
    CUString piece = CUString::FromUTF16(units.substr(plain, end - plain));
    out += escape(piece.ToLocal());
  };
  for (size_t i = 0; i < units.size(); ++i) {
    const char* control = BidiControlName(units[i]);
    if (control == nullptr) continue;
    write_plain(i);
    // A 16-bit unit needs at most four hex digits and the NUL, so eight bytes suffice; 0x202E
    // gives "202E".
    char code[8];
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(units[i]));
    out += std::string("<span class=\"bidi-mark\" title=\"U+") + code + "\">" + control + "</span>";
    plain = i + 1;
  }
  write_plain(units.size());
  return out + "</bdi>";
}

CUString IsolatedNameText(const CUString& name) {
  std::u16string out;
  for (char16_t unit : name.text()) {
    const char* control = BidiControlName(unit);
    if (control == nullptr) {
      out.push_back(unit);
      continue;
    }
    out.push_back(u'[');
    // Each byte is widened to one unit, which is right only while the control names are ASCII.
    for (const char* c = control; *c != '\0'; ++c) out.push_back(static_cast<char16_t>(*c));
    out.push_back(u']');
  }
  return CUString::FromUTF16(out);
}
