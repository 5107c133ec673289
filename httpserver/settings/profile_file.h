// A private-profile ("ini") file held in memory: "[section]" lines followed
// by "key=value" lines.
//
// Sections and keys are found case-insensitively, the first match in file
// order wins, blanks around names and values are trimmed and a value is cut
// at 1023 characters, as the profile functions the settings were written
// for behave. Writing changes or adds one line and keeps every other line as
// it was (comments, order, line ends); the file is replaced as a whole
// through a temporary file and a rename, so a reader never sees half of it.
#ifndef HTTPSERVER_SETTINGS_PROFILE_FILE_H_
#define HTTPSERVER_SETTINGS_PROFILE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CProfileFile {
 public:
  // The longest value a read returns; longer values are cut.
  static constexpr size_t kMaxValueLength = 1023;

  explicit CProfileFile(std::string path) : path_(std::move(path)) {}

  // Reads the file; false when it is missing or unreadable, which leaves
  // the profile empty.
  bool Read();
  // Replaces the file with the profile's lines.
  bool Write() const;

  // A key looked up is known to its reader, whether it was found or not
  // (see UnknownKeys).
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // The line, counted from 1, of the key that Find finds; 0 when missing.
  size_t FindLine(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value) const;
  // The leading decimal number of the value (0 when it has none); the
  // default when the key is missing or its value empty. The profile
  // functions' reading, kept for their callers: a setting a program runs on
  // is read with GetNumber, which refuses what this would take apart.
  int GetInt(std::string_view section, std::string_view key, int default_value) const;

  // The value read whole as a decimal number from `least` to `most`; the
  // default when the key is missing or its value empty. A value that is not
  // such a number ("63640x", "2k", "99999" for a port) gives the default
  // and adds the refusal, naming the file, line, key and value, to
  // `problems`: its reader must not run on it.
  int64_t GetNumber(std::string_view section, std::string_view key, int64_t default_value,
                    int64_t least, int64_t most, std::vector<std::string>* problems) const;

  // Sets a key, adding the section and the key when missing. False, and no
  // change, when a name or the value holds a line break or a NUL, which
  // would add lines of its own to the file.
  bool SetString(std::string_view section, std::string_view key, std::string_view value);

  // The names of every section, in file order (repeated names repeat).
  std::vector<std::string> SectionNames() const;

  struct KeyLine {
    std::string section;  // "" before the first section header
    std::string key;
    std::string value;
    size_t line = 0;  // counted from 1
  };
  // The "key=value" lines that no Find, FindLine or Get call asked for
  // since the file was read, in file order: a misspelt key is read by
  // nobody, and its reader names it rather than passing over it.
  std::vector<KeyLine> UnknownKeys() const;

  const std::string& path() const { return path_; }

 private:
  struct Range {
    size_t begin;  // first line after the section header
    size_t end;    // one past the last line of the section
  };
  std::vector<Range> FindSections(std::string_view section) const;
  // The index of the line Find finds, or lines_.size().
  size_t FindIndex(std::string_view section, std::string_view key) const;

  std::string path_;
  std::vector<std::string> lines_;
  std::string line_end_ = "\n";
  // Keys asked for, as "section\nkey" folded to lower case.
  mutable std::vector<std::string> asked_;
};

#endif  // HTTPSERVER_SETTINGS_PROFILE_FILE_H_
