/*
 * Turns the settings file into a structure that starts out with every default and is overwritten
 * line by line. ReadInstanceSettings loads the text and ParseInstanceSettings splits it, looks
 * each name up in a table and stores the number through the table's member pointer. Bad lines are
 * collected rather than thrown, so one pass reports them all.
 */
#include "framework/request/instance_settings.h"

#include <strings.h>

#include <string_view>

#include "framework/request/cgi_application.h"
#include "platform/files/file_system.h"
#include "platform/text/setting_number.h"

namespace {

// Dropping "\r" lets files with CRLF line ends parse like those with LF, as the split is on "\n"
// alone.
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// One accepted name with its bounds and the member it fills; a new numeric setting needs a field
// in CInstanceSettings and a row in the table.
struct NumberSetting {
  const char* name;
  int64_t least;
  int64_t most;
  int64_t CInstanceSettings::*field;
};

constexpr NumberSetting kNumberSettings[] = {
    {"MaxBodyLength", 0, CCgiApplication::kLargestBodyLength, &CInstanceSettings::max_body_length},
    {"ErrorLogSize", CInstanceSettings::kLeastErrorLogSize, int64_t{1} << 40,
     &CInstanceSettings::error_log_size},
    {"ErrorLogFiles", 1, 1000, &CInstanceSettings::error_log_files},
};

}  // namespace

CInstanceSettings ParseInstanceSettings(const std::string& text, const std::string& file) {
  CInstanceSettings settings;
  std::string_view rest = text;
  size_t line_number = 0;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = Trimmed(rest.substr(0, end));
    // A last line without a newline leaves rest empty, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Counted before blank and comment lines are skipped, so the numbers in the messages match the
    // file.
    ++line_number;
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      // "MaxBodyLength 1024" may well be a setting with its "=" left out.
      settings.problems.push_back(file + " line " + std::to_string(line_number) + ": " +
                                  std::string(line) + " is no line of the form Name = value");
      continue;
    }
    const std::string name(Trimmed(line.substr(0, equals)));
    const std::string value(Trimmed(line.substr(equals + 1)));
    const NumberSetting* setting = nullptr;
    for (const NumberSetting& each : kNumberSettings) {
      if (strcasecmp(name.c_str(), each.name) == 0) setting = &each;
    }
    if (setting == nullptr) {
      settings.unknown_keys.push_back(platform::SettingProblemText(
          file, line_number, name, value, "is no setting and is not read"));
      continue;
    }
    if (value.empty()) continue;  // the default, as when the line is missing
    int64_t number = 0;
    std::string why;
    if (!platform::ReadSettingNumber(value, setting->least, setting->most, &number, &why)) {
      settings.problems.push_back(platform::SettingProblemText(file, line_number, name, value, why));
      continue;
    }
    // Reached only by a number that was accepted. When a name occurs twice, the later accepted
    // line wins, while a later refused one leaves the earlier number in place.
    settings.*(setting->field) = number;
  }
  return settings;
}

CInstanceSettings ReadInstanceSettings(const std::string& program_directory) {
  std::string text;
  // The name is appended directly, hence the "/" the directory must end in. The full path then
  // serves as the file name in the messages.
  const std::string path = program_directory + CInstanceSettings::kFileName;
  if (!platform::ReadWholeFile(path, &text)) return CInstanceSettings();
  return ParseInstanceSettings(text, path);
}
