/*
 * Turns a page's HTML into the name and value pairs a browser would submit, and converts such
 * pairs to and from a urlencoded body. FormFields first normalizes the line ends and makes a
 * lower-case copy for case-blind searches; ReadControls then walks the tags of each form with
 * ReadTag. Positions found in the lower-case copy are used in the original text, so the two must
 * keep the same length. The resulting list is plain data that callers may change before FormBody
 * encodes it.
 */
#include "tests/form_fields.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>

namespace cgitest {
namespace {

// Works byte by byte, so the result has the same length and the same positions as the input. The
// cast to unsigned char matters for UTF-8 bytes, which as negative values would be undefined for
// tolower.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Picks the sequence length by the size of the code: 233 takes the two-byte branch and gives 0xC3
// (0xC0 | 3) and 0xA9 (0x80 | 41).
void AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads the text once and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<".
std::string DecodeEntities(const std::string& text) {
  static const std::map<std::string, std::string> kNamed = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An ampersand without a semicolon within ten characters is plain text, as in "Q3 & Q4", and
    // is copied as it stands.
    const size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
    if (end == std::string::npos || end - i > 10) {
      out += text[i];
      continue;
    }
    const std::string name = text.substr(i + 1, end - i - 1);
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      // "&#65;" and "&#x41;" both give "A": the digits start after "#" in the first and after "#x"
      // in the second.
      AppendUtf8(out, std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10));
    } else if (auto found = kNamed.find(name); found != kNamed.end()) {
      out += found->second;
    } else {
      // For an unknown name just the ampersand is copied; the scan goes on with the next
      // character, so the name follows as text.
      out += text[i];
      continue;
    }
    i = end;
  }
  return out;
}

struct Tag {
  std::string name;                           // lower case
  std::map<std::string, std::string> attrs;  // lower-case names, decoded values
  size_t end = 0;                             // just past ">"
};

// The tag that opens at `at` ("<"), with its attributes.
Tag ReadTag(const std::string& html, size_t at) {
  Tag tag;
  size_t i = at + 1;
  // The slash is part of the name, so a closing tag reads as "/select" and is not taken for a
  // control.
  while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '/'))
    tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
  while (i < html.size() && html[i] != '>') {
    if (std::isspace(static_cast<unsigned char>(html[i])) || html[i] == '/') {
      ++i;
      continue;
    }
    std::string name;
    while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
           html[i] != '=' && html[i] != '>')
      name += html[i++];
    std::string value;
    if (i < html.size() && html[i] == '=') {
      ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i++];
        const size_t close = html.find(quote, i);
        // A quoted value may hold ">" without ending the tag. If the closing quote is missing, the
        // value runs to the end of the page.
        value = html.substr(i, close - i);
        i = close == std::string::npos ? html.size() : close + 1;
      } else {
        while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
               html[i] != '>')
          value += html[i++];
      }
    }
    // emplace keeps the first of two attributes with the same name, as HTML does. One without "="
    // is stored with "", which lets Has find "checked".
    tag.attrs.emplace(Lower(name), DecodeEntities(value));
  }
  tag.end = i < html.size() ? i + 1 : html.size();
  return tag;
}

bool Has(const Tag& tag, const char* attr) { return tag.attrs.count(attr) != 0; }
std::string Attr(const Tag& tag, const char* attr) {
  auto found = tag.attrs.find(attr);
  return found == tag.attrs.end() ? "" : found->second;
}

// The position of the closing tag `</name` at or after `from` (case-blind).
size_t FindClose(const std::string& lower_html, const std::string& name, size_t from) {
  // `name` must be lower case. Without a closing tag the end of the page stands in, so callers can
  // use the result in substr unchecked.
  const size_t at = lower_html.find("</" + name, from);
  return at == std::string::npos ? lower_html.size() : at;
}

// The successful controls between `begin` and `end` that `belongs` keeps.
std::vector<FormField> ReadControls(const std::string& html, const std::string& lower,
                                    size_t begin, size_t end,
                                    const std::function<bool(const Tag&)>& belongs) {
  std::vector<FormField> fields;
  for (size_t at = html.find('<', begin); at < end; at = html.find('<', at + 1)) {
    const Tag tag = ReadTag(html, at);
    const std::string name = Attr(tag, "name");
    if (!belongs(tag)) {
      // The content of a text area or select that is not wanted is still jumped over, or markup
      // inside it would be read as controls.
      if (tag.name == "textarea" || tag.name == "select") at = FindClose(lower, tag.name, tag.end);
      continue;
    }
    if (tag.name == "input") {
      const std::string type = Lower(Attr(tag, "type"));
      if (name.empty() || Has(tag, "disabled") || type == "submit" || type == "button" ||
          type == "reset" || type == "image" || type == "file")
        continue;
      // An unticked box sends nothing at all. Has tells value="" (sends "") from no value
      // attribute (sends "on").
      if (type == "checkbox" || type == "radio") {
        if (Has(tag, "checked")) fields.emplace_back(name, Has(tag, "value") ? Attr(tag, "value") : "on");
        continue;
      }
      fields.emplace_back(name, Attr(tag, "value"));
    } else if (tag.name == "textarea") {
      const size_t close = FindClose(lower, "textarea", tag.end);
      std::string text = html.substr(tag.end, close - tag.end);
      // A line break right after the start tag is not part of the value.
      if (text.starts_with("\r\n")) text.erase(0, 2);
      else if (text.starts_with("\n")) text.erase(0, 1);
      // The page's line ends are CR LF; the HTML parser makes each a LF.
      for (size_t cr; (cr = text.find("\r\n")) != std::string::npos;) text.erase(cr, 1);
      // Entities are decoded after the leading line break is cut, so a break written as "&#10;"
      // stays in the value.
      if (!name.empty() && !Has(tag, "disabled")) fields.emplace_back(name, DecodeEntities(text));
      at = close;
    } else if (tag.name == "select") {
      const size_t close = FindClose(lower, "select", tag.end);
      const bool multiple = Has(tag, "multiple");
      std::vector<std::string> selected;
      std::string first;
      bool any = false;
      for (size_t o = lower.find("<option", tag.end); o < close; o = lower.find("<option", o + 1)) {
        const Tag option = ReadTag(html, o);
        std::string value;
        if (Has(option, "value")) {
          value = Attr(option, "value");
        } else {
          const size_t next = html.find('<', option.end);
          // An option without a value attribute sends its text, up to the next tag or the end of
          // the select, less trailing blanks.
          value = DecodeEntities(html.substr(option.end, std::min(next, close) - option.end));
          while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
        }
        // `any` tells a select without options, which sends nothing, from one whose first option
        // is empty, which sends "".
        if (!any) first = value;
        any = true;
        if (Has(option, "selected")) selected.push_back(value);
      }
      if (!name.empty() && !Has(tag, "disabled")) {
        if (selected.empty() && !multiple && any) selected.push_back(first);
        // A single select sends one value: with A and B both marked, B, the last one, is kept.
        if (!multiple && selected.size() > 1) selected.erase(selected.begin(), selected.end() - 1);
        for (const std::string& value : selected) fields.emplace_back(name, value);
      }
      at = close;
    }
  }
  return fields;
}

std::string Encode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      out += escape;
    }
  }
  return out;
}

}  // namespace

std::vector<FormField> FormFields(const std::string& page, const std::string& field) {
  // The parser reads every CR LF and lone CR of a document as LF.
  std::string html;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page[i] != '\r') html += page[i];
    else if (i + 1 >= page.size() || page[i + 1] != '\n') html += '\n';
  }
  const std::string lower = Lower(html);
  for (size_t at = lower.find("<form"); at != std::string::npos; at = lower.find("<form", at + 1)) {
    const Tag form = ReadTag(html, at);
    const size_t close = FindClose(lower, "form", form.end);
    const std::string id = Attr(form, "id");
    // A control belongs to the form it sits in unless its "form" attribute
    // names another; one outside belongs to the form its attribute names.
    std::vector<FormField> fields = ReadControls(html, lower, form.end, close, [&](const Tag& tag) {
      return !Has(tag, "form") || Attr(tag, "form") == id;
    });
    // A form without an id is skipped here, because Attr gives "" for a control without a "form"
    // attribute and "" would equal the empty id.
    if (!id.empty()) {
      const auto owned = [&](const Tag& tag) { return Attr(tag, "form") == id; };
      for (const FormField& f : ReadControls(html, lower, 0, at, owned)) fields.push_back(f);
      for (const FormField& f : ReadControls(html, lower, close, html.size(), owned)) fields.push_back(f);
    }
    const size_t equals = field.find('=');
    for (const FormField& f : fields) {
      if (equals == std::string::npos ? f.first == field
                                       : f.first == field.substr(0, equals) &&
                                             f.second == field.substr(equals + 1))
        return fields;
    }
    // A control can also be a button or file input that ReadControls skips.
    if (equals == std::string::npos &&
        html.substr(form.end, close - form.end).find("name=\"" + field + "\"") != std::string::npos)
      return fields;
  }
  return {};
}

std::string FieldValue(const std::vector<FormField>& fields, const std::string& name) {
  for (const FormField& f : fields) {
    if (f.first == name) return f.second;
  }
  return "";
}

void SetField(std::vector<FormField>& fields, const std::string& name, const std::string& value) {
  bool found = false;
  for (FormField& f : fields) {
    if (f.first != name) continue;
    f.second = value;
    found = true;
  }
  if (!found) fields.emplace_back(name, value);
}

std::vector<FormField> WithoutField(std::vector<FormField> fields, const std::string& name) {
  // Works on the copy taken by value; the caller's list keeps its fields.
  std::erase_if(fields, [&](const FormField& f) { return f.first == name; });
  return fields;
}

std::string FormBody(const std::vector<FormField>& fields) {
  // A browser sends every line break of a name or value as CR LF.
  const auto lines = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  std::string body;
  for (const FormField& f : fields) {
    if (!body.empty()) body += '&';
    body += Encode(lines(f.first)) + "=" + Encode(lines(f.second));
  }
  return body;
}

std::vector<FormField> BodyFields(const std::string& body) {
  const auto decode = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] == '%' && i + 2 < text.size() &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        // Two hex digits were checked before, so stoi has digits to read. A "%" without them, as
        // in "100%", is copied as it stands.
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  std::vector<FormField> fields;
  for (size_t at = 0; at <= body.size();) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(at, end - at);
    // Pairs are split before they are decoded, so "%26" inside a value does not end it. Empty
    // pairs are dropped: "a=1&&b" gives a with "1" and b with "".
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      fields.emplace_back(decode(pair.substr(0, equals)),
                          equals == std::string::npos ? "" : decode(pair.substr(equals + 1)));
    }
    at = end + 1;
  }
  return fields;
}

}  // namespace cgitest
