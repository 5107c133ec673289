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

  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value) const;
  // The leading decimal number of the value (0 when it has none); the
  // default when the key is missing or its value empty.
  int GetInt(std::string_view section, std::string_view key, int default_value) const;

  // Sets a key, adding the section and the key when missing. False, and no
  // change, when a name or the value holds a line break or a NUL, which
  // would add lines of its own to the file.
  bool SetString(std::string_view section, std::string_view key, std::string_view value);

  // The names of every section, in file order (repeated names repeat).
  std::vector<std::string> SectionNames() const;

  const std::string& path() const { return path_; }

 private:
  struct Range {
    size_t begin;  // first line after the section header
    size_t end;    // one past the last line of the section
  };
  std::vector<Range> FindSections(std::string_view section) const;

  std::string path_;
  std::vector<std::string> lines_;
  std::string line_end_ = "\n";
};

#endif  // HTTPSERVER_SETTINGS_PROFILE_FILE_H_
