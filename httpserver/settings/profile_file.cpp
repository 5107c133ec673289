/*
 * Holds an ini file as lines without their ends and scans them again for each lookup, with no
 * index to keep in step. Find, FindLine and GetNumber go through FindIndex, which also notes the
 * name in `asked_`; UnknownKeys reports the key lines whose names are not noted there. A reader
 * therefore makes its lookups first and asks for unknown keys last, and Read starts both lists
 * afresh. SetString changes the lines in memory, and the file changes only at Write.
 */
#include "httpserver/settings/profile_file.h"

#include <algorithm>
#include <cstdlib>

#include "platform/files/file_system.h"
#include "platform/text/setting_number.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and lives no longer than that text. A "\r" is
// dropped at the end only.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Folds ASCII letters alone, whatever the locale: 'P' (80) becomes 'p' (112). Other bytes must
// match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The name of a "[name]" line, or nullopt when the line is no section header.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the "]" is ignored. In "[ab] x" the bracket is at 3, so two characters from
  // position 1 give "ab"; "[]" gives an empty name.
  return Trim(line.substr(1, close - 1));
}

// Splits "key=value"; false for comments and lines without "=".
bool SplitKeyLine(std::string_view line, std::string_view* key, std::string_view* value) {
  std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return false;
  // The first "=" splits the line, so a value may hold more of them: "a=b=c" gives key "a" and
  // value "b=c".
  size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return false;
  *key = Trim(trimmed.substr(0, equals));
  *value = Trim(trimmed.substr(equals + 1));
  return true;
}

// The newline keeps the pair unambiguous, since a line of the file cannot contain one: "ab" with
// "c" differs from "a" with "bc". The folding must stay the same as in EqualsNoCase, or a key that
// was found would be reported as unknown.
std::string AskedName(std::string_view section, std::string_view key) {
  std::string name;
  for (char c : section) name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  name += '\n';
  for (char c : key) name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return name;
}

// The length 3 is needed: without it the set would end at its NUL and a NUL in the text would go
// unnoticed.
bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

bool CProfileFile::Read() {
  lines_.clear();
  asked_.clear();
  line_end_ = "\n";
  std::string contents;
  if (!platform::ReadWholeFile(path_, &contents)) return false;
  // The first line's end decides for the whole file: Write uses it for every line, so a file with
  // mixed ends comes out uniform.
  size_t first_break = contents.find('\n');
  if (first_break != std::string::npos && first_break > 0 && contents[first_break - 1] == '\r') {
    line_end_ = "\r\n";
  }
  size_t start = 0;
  // A final line without a line end is kept, and a final line end adds no empty line: "a\nb" and
  // "a\nb\n" both give two lines.
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string line = contents.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

bool CProfileFile::Write() const {
  std::string contents;
  for (const std::string& line : lines_) {
    contents += line;
    contents += line_end_;
  }
  return platform::ReplaceFile(path_, contents);
}

// An end equal to lines_.size() marks a range as still open, and the next header of whatever name
// closes it. For the lines "[a]", "x=1", "[b]", "y=2", "[A]", "z=3" and the section "a", the
// ranges are 1 to 2 and 5 to 6, ends excluded.
std::vector<CProfileFile::Range> CProfileFile::FindSections(std::string_view section) const {
  std::vector<Range> ranges;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::optional<std::string_view> name = SectionName(lines_[i]);
    if (!name) continue;
    if (!ranges.empty() && ranges.back().end == lines_.size()) ranges.back().end = i;
    if (EqualsNoCase(*name, section)) ranges.push_back({i + 1, lines_.size()});
  }
  return ranges;
}

std::vector<std::string> CProfileFile::SectionNames() const {
  std::vector<std::string> names;
  for (const std::string& line : lines_) {
    if (std::optional<std::string_view> name = SectionName(line)) names.emplace_back(*name);
  }
  return names;
}

// The name is noted before the search, so a key that is missing counts as asked for too. SetString
// does its own search and notes nothing.
size_t CProfileFile::FindIndex(std::string_view section, std::string_view key) const {
  asked_.push_back(AskedName(section, key));
  for (const Range& range : FindSections(section)) {
    for (size_t i = range.begin; i < range.end; ++i) {
      std::string_view name, value;
      if (SplitKeyLine(lines_[i], &name, &value) && EqualsNoCase(name, key)) return i;
    }
  }
  return lines_.size();
}

std::optional<std::string> CProfileFile::Find(std::string_view section,
                                              std::string_view key) const {
  const size_t index = FindIndex(section, key);
  if (index == lines_.size()) return std::nullopt;
  std::string_view name, value;
  SplitKeyLine(lines_[index], &name, &value);
  return std::string(value.substr(0, kMaxValueLength));
}

size_t CProfileFile::FindLine(std::string_view section, std::string_view key) const {
  const size_t index = FindIndex(section, key);
  return index == lines_.size() ? 0 : index + 1;
}

// Matching is by name, not by line: once "Port" has been asked for, a second "port=9" in the same
// section is not reported either.
std::vector<CProfileFile::KeyLine> CProfileFile::UnknownKeys() const {
  std::vector<KeyLine> unknown;
  std::string section;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (std::optional<std::string_view> name = SectionName(lines_[i])) {
      section = std::string(*name);
      continue;
    }
    std::string_view key, value;
    if (!SplitKeyLine(lines_[i], &key, &value)) continue;
    const std::string asked = AskedName(section, key);
    if (std::find(asked_.begin(), asked_.end(), asked) != asked_.end()) continue;
    unknown.push_back({section, std::string(key), std::string(value.substr(0, kMaxValueLength)), i + 1});
  }
  return unknown;
}

std::string CProfileFile::GetString(std::string_view section, std::string_view key,
                                    std::string_view default_value) const {
  std::optional<std::string> value = Find(section, key);
  if (value) return *value;
  return std::string(default_value.substr(0, kMaxValueLength));
}

int CProfileFile::GetInt(std::string_view section, std::string_view key,
                         int default_value) const {
  std::optional<std::string> value = Find(section, key);
  if (!value || value->empty()) return default_value;
  return static_cast<int>(std::strtol(value->c_str(), nullptr, 10));
}

// Works from the line index because a refusal names the line and the key as typed. The value is
// checked at full length, without the cut that Find makes. `problems` must not be null, as a
// refused value is added to it.
int64_t CProfileFile::GetNumber(std::string_view section, std::string_view key,
                               int64_t default_value, int64_t least, int64_t most,
                               std::vector<std::string>* problems) const {
  const size_t index = FindIndex(section, key);
  if (index == lines_.size()) return default_value;
  std::string_view name, value;
  SplitKeyLine(lines_[index], &name, &value);
  if (value.empty()) return default_value;
  int64_t number = 0;
  std::string why;
  if (platform::ReadSettingNumber(value, least, most, &number, &why)) return number;
  problems->push_back(platform::SettingProblemText(path_, index + 1, name, value, why));
  return default_value;
}

// Replaces the line a lookup would find, with the key in the caller's spelling and no blanks
// around "=". The names and the value are checked before the first change, so a refusal leaves the
// lines as they were.
bool CProfileFile::SetString(std::string_view section, std::string_view key,
                             std::string_view value) {
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
    return false;
  }
  std::string line = std::string(key) + "=" + std::string(value);
  std::vector<Range> ranges = FindSections(section);
  for (const Range& range : ranges) {
    for (size_t i = range.begin; i < range.end; ++i) {
      std::string_view name, old_value;
      if (SplitKeyLine(lines_[i], &name, &old_value) && EqualsNoCase(name, key)) {
        lines_[i] = std::move(line);
        return true;
      }
    }
  }
  if (!ranges.empty()) {
    // After the section's last non-blank line, so a blank line that
    // separates it from the next section stays where it is.
    size_t at = ranges.front().end;
    while (at > ranges.front().begin && Trim(lines_[at - 1]).empty()) --at;
    // With "[General]", "Port=80", "", "[Dir1]" the range is 1 to 3; `at` steps back from 3 to 2,
    // and the new key lands before the blank line. In a section with no keys it lands right below
    // the header.
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return true;
  }
  // A blank line sets the new section apart, unless the profile is empty or already ends in one.
  if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
  lines_.push_back("[" + std::string(section) + "]");
  lines_.push_back(std::move(line));
  return true;
}
