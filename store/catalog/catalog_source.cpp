/*
 * Reads a catalog source line by line into the settings and sections of a CCatalogSource. Load
 * starts a Parser on the top file; each line is checked for control bytes and UTF-8, then its
 * first non-blank character sends it to the directive, header or entry code. An include runs
 * ParseFile again one level deeper. The line number, block and section belong to one file, while
 * the target charset and the collected items are shared by the whole include tree. Errors travel
 * as exceptions until Load turns them into a message.
 */
#include "store/catalog/catalog_source.h"

#include <strings.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/text/text_encoding.h"
#include "store/objects/locale.h"

namespace {

// A failure in a line, before it is told where.
struct ParseFailure {
  std::string message;
};

// A failure with its place ("file:line: what").
struct LocatedFailure {
  std::string message;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The position of the first "=" that no backslash escapes, or npos.
size_t FindSeparator(std::string_view line) {
  // The byte after a backslash is skipped: in "a\=b = c" the "=" at index 2 is passed over and 5
  // is returned.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '=') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Resolves the escapes of a key or text and drops the blanks at both ends
// that no backslash keeps.
std::string Unescape(std::string_view raw) {
  std::string out;
  size_t keep = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    bool escaped = false;
    if (c == '\\') {
      if (i + 1 == raw.size()) throw ParseFailure{"a backslash ends the line"};
      const char next = raw[++i];
      escaped = true;
      if (next == 'n') {
        c = '\n';
      } else if (next == 't') {
        c = '\t';
      } else if (std::strchr("\\=#@[ ", next) != nullptr) {
        // A NUL, which strchr would match as the end of its list, cannot get here: ParseLine
        // refuses control bytes first.
        c = next;
      } else {
        throw ParseFailure{std::string("unknown escape \"\\") + next + "\""};
      }
    } else if (out.empty() && IsBlank(c)) {
      // Once an escaped blank is in out, the plain blanks after it are no longer leading ones and
      // are added.
      continue;
    }
    out += c;
    if (escaped || !IsBlank(c)) keep = out.size();
  }
  out.resize(keep);
  return out;
}

bool IsSettingName(const std::string& name) {
  for (char c : name) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return !name.empty();
}

// The lookup runs once, on the first call; later calls reuse the converter.
const platform::TextEncoding& Utf8() {
  static const platform::TextEncoding* utf8 = platform::TextEncoding::Lookup("UTF-8");
  return *utf8;
}

// Keeps the slash so that a relative name can be appended: "a/b.txt" gives "a/". A bare "b.txt"
// gives an empty text, which leaves the name relative to the working directory.
std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

class CCatalogSource::Parser {
 public:
  explicit Parser(CCatalogSource& source) : source_(source) {}

  void ParseFile(const std::string& path, int depth);

 private:
  enum class Block { kNone, kSettings, kMessages };

  // What is being read in one file.
  struct File {
    std::string path;
    int depth = 0;
    int line = 0;
    bool locale_named = false;
    Block block = Block::kNone;
    // Index into source_.sections_, used only while block is kMessages. An included file may add
    // sections and make the vector move its elements; an index survives that, a reference would
    // not.
    size_t section = 0;
  };

  void ParseLine(File& file, std::string_view line);
  void ParseDirective(File& file, std::string_view line);
  void NameLocale(File& file, const std::string& name);
  void ParseHeader(File& file, std::string_view line);
  void ParseItem(File& file, std::string_view line);
  void AddSetting(Item item);
  void AddMessage(File& file, Item item);
  void RequireLocale(const File& file) const;
  void CheckCharset(const std::string& text, const std::string& what) const;
  static std::string Where(const File& file) { return file.path + ":" + std::to_string(file.line); }

  CCatalogSource& source_;
  // Set by the top file's @locale and left alone by included files. CheckCharset uses it without a
  // null check, which holds because headers and includes call RequireLocale first and entries need
  // an open block.
  const platform::TextEncoding* target_ = nullptr;
};

// Each file gets a File of its own, so an include does not change the block or section its
// includer is in.
void CCatalogSource::Parser::ParseFile(const std::string& path, int depth) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LocatedFailure{"cannot read " + path};
  File file;
  file.path = path;
  file.depth = depth;
  std::string line;
  while (std::getline(in, line)) {
    ++file.line;
    try {
      ParseLine(file, line);
    } catch (const ParseFailure& failure) {
      // Adds the place to a failure of this file only. One from an included file is already a
      // LocatedFailure and passes this handler.
      throw LocatedFailure{Where(file) + ": " + failure.message};
    }
  }
  // getline also stops on a read error; without this check a file read only in part would count as
  // complete.
  if (in.bad()) throw LocatedFailure{"cannot read " + path};
  if (!file.locale_named) throw LocatedFailure{path + ": no @locale line"};
}

void CCatalogSource::Parser::ParseLine(File& file, std::string_view line) {
  // Must come before the control byte check, which would refuse the CR of a CR LF line.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) throw ParseFailure{"a control character"};
  }
  // Text that does not come back byte for byte is refused here, so the later decoding of names and
  // texts starts from valid UTF-8.
  if (Utf8().Encode(Utf8().Decode(line)) != line) throw ParseFailure{"not UTF-8 text"};
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == '#') return;
  if (trimmed.front() == '@') return ParseDirective(file, trimmed);
  if (trimmed.front() == '[') return ParseHeader(file, trimmed);
  // An entry keeps its trailing blanks until the escapes are resolved: an
  // escaped blank at the end counts.
  ParseItem(file, line);
}

void CCatalogSource::Parser::ParseDirective(File& file, std::string_view line) {
  line.remove_prefix(1);
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  const std::string_view word = line.substr(0, end);
  const std::string argument(Trim(line.substr(end)));
  if (argument.empty()) throw ParseFailure{"@" + std::string(word) + " needs an argument"};
  if (word == "locale") return NameLocale(file, argument);
  if (word != "include") throw ParseFailure{"unknown directive @" + std::string(word)};
  RequireLocale(file);
  // The top file has depth 0, so with a limit of 8 files are read at depths 0 to 7, and an include
  // in a file at depth 7 is refused.
  if (file.depth + 1 >= kMaxIncludeDepth) {
    throw ParseFailure{"includes nest deeper than " + std::to_string(kMaxIncludeDepth) +
                       " (an include cycle?)"};
  }
  const std::string included = argument.front() == '/' ? argument : Directory(file.path) + argument;
  try {
    ParseFile(included, file.depth + 1);
  } catch (const LocatedFailure& failure) {
    // file.line still stands at the @include line. Every level adds its own place on the way out,
    // so the message lists the includers from the innermost to the top file.
    throw LocatedFailure{failure.message + "\n  included from " + Where(file)};
  }
}

void CCatalogSource::Parser::NameLocale(File& file, const std::string& name) {
  if (file.locale_named) throw ParseFailure{"a second @locale line"};
  if (file.block != Block::kNone) throw ParseFailure{"@locale must come before the first block"};
  int32_t language, country, charset;
  ParseLocaleName(name.c_str(), &language, &country, &charset);
  const CLocale locale(language, country, charset);
  // The canonical name can differ from the one written: "ja_JP.Shift_JIS" becomes "ja_JP.sjis". An
  // empty one means the locale is not known.
  const std::string canonical = locale.GetName();
  if (canonical.empty()) throw ParseFailure{"unknown locale " + name};
  file.locale_named = true;
  if (file.depth > 0) {
    // Only the language has to match. The target stays as the top file set it, so a UTF-8 file
    // included by a Shift_JIS one has its texts checked against Shift_JIS.
    if (language != source_.language_id_) {
      throw ParseFailure{"an included catalog of another language (" + canonical + " in " +
                         source_.locale_name_ + ")"};
    }
    return;
  }
  target_ = platform::TextEncoding::Lookup(locale.GetCharsetInfo());
  if (target_ == nullptr) throw ParseFailure{"no converter for the charset of " + canonical};
  source_.locale_name_ = canonical;
  source_.charset_ = locale.GetCharsetInfo();
  source_.language_id_ = language;
}

void CCatalogSource::Parser::ParseHeader(File& file, std::string_view line) {
  RequireLocale(file);
  // A lone "[" fails here too, so the line has at least two characters below and size() - 2 cannot
  // wrap around.
  if (line.back() != ']') throw ParseFailure{"a block header must end with \"]\""};
  const std::string_view inside = Trim(line.substr(1, line.size() - 2));
  if (inside == "settings") {
    file.block = Block::kSettings;
    source_.has_settings_ = true;
    return;
  }
  constexpr std::string_view kMessages = "messages";
  // The word needs a blank after it, which rules out "[messagesX]" and "[messages]". As inside is
  // trimmed, a blank there also means that a name follows, so a section name is not empty.
  if (inside.substr(0, kMessages.size()) != kMessages || inside.size() == kMessages.size() ||
      !IsBlank(inside[kMessages.size()])) {
    throw ParseFailure{"unknown block [" + std::string(inside) +
                       "]: write [settings] or [messages SECTION]"};
  }
  const std::string name(Trim(inside.substr(kMessages.size())));
  CheckCharset(name, "the section name");
  file.block = Block::kMessages;
  // The section may have been opened by another file of the include tree; its messages then go on
  // in the same list.
  for (size_t i = 0; i < source_.sections_.size(); ++i) {
    if (source_.sections_[i].name == name) {
      file.section = i;
      return;
    }
  }
  source_.sections_.push_back(Section{name, {}});
  file.section = source_.sections_.size() - 1;
}

void CCatalogSource::Parser::ParseItem(File& file, std::string_view line) {
  if (file.block == Block::kNone) throw ParseFailure{"an entry outside a block"};
  const size_t separator = FindSeparator(line);
  if (separator == std::string_view::npos) throw ParseFailure{"expected NAME = TEXT"};
  // The line is split before the escapes are resolved; afterwards an "=" that belongs to the key
  // would look like the separator.
  Item item{Unescape(line.substr(0, separator)), Unescape(line.substr(separator + 1)), Where(file)};
  if (item.name.empty()) throw ParseFailure{"an entry without a name"};
  if (file.block == Block::kSettings) return AddSetting(std::move(item));
  AddMessage(file, std::move(item));
}

void CCatalogSource::Parser::AddSetting(Item item) {
  if (!IsSettingName(item.name)) {
    throw ParseFailure{"setting names are letters, digits and \"_\": " + item.name};
  }
  // The list is shared by the include tree, so a setting that an included file already gave cannot
  // be overridden; it counts as a repeat.
  for (const Item& other : source_.settings_) {
    if (strcasecmp(other.name.c_str(), item.name.c_str()) == 0) {
      throw ParseFailure{"the setting " + item.name + " repeats (first at " + other.where + ")"};
    }
  }
  CheckCharset(item.text, "the text of " + item.name);
  source_.settings_.push_back(std::move(item));
}

void CCatalogSource::Parser::AddMessage(File& file, Item item) {
  // An empty message would be stored as no message; say so instead of
  // falling back behind the author's back.
  if (item.text.empty()) throw ParseFailure{"the message " + item.name + " has no text"};
  Section& section = source_.sections_[file.section];
  // Keys compare byte for byte, so "Save" and "save" are two keys here, unlike setting names.
  // Including a file with messages twice fails at this check.
  for (const Item& other : section.messages) {
    if (other.name == item.name) {
      throw ParseFailure{"the key " + item.name + " repeats in [messages " + section.name +
                         "] (first at " + other.where + ")"};
    }
  }
  CheckCharset(item.name, "the key " + item.name);
  CheckCharset(item.text, "the text of " + item.name);
  section.messages.push_back(std::move(item));
}

void CCatalogSource::Parser::RequireLocale(const File& file) const {
  if (!file.locale_named) throw ParseFailure{"@locale must come first"};
}

// Converts the text to the target charset and back; a character lost or replaced on the way makes
// the two wide texts differ. The item itself keeps its UTF-8 form.
void CCatalogSource::Parser::CheckCharset(const std::string& text, const std::string& what) const {
  const std::u16string wide = Utf8().Decode(text);
  if (target_->Decode(target_->Encode(wide)) != wide) {
    throw ParseFailure{what + " has characters that " + source_.charset_ + " cannot hold"};
  }
}

// The parser writes straight into this object, so it is emptied before the start and again after a
// failure. Catching LocatedFailure is enough for parse errors, since ParseFile turns each
// ParseFailure into one.
bool CCatalogSource::Load(const std::string& path, std::string* error) {
  *this = CCatalogSource();
  try {
    Parser(*this).ParseFile(path, 0);
    return true;
  } catch (const LocatedFailure& failure) {
    *this = CCatalogSource();
    if (error != nullptr) *error = failure.message;
    return false;
  }
}
