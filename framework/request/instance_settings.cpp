#include "framework/request/instance_settings.h"

#include <strings.h>

#include <string_view>

#include "framework/request/cgi_application.h"
#include "platform/files/file_system.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

CInstanceSettings ParseInstanceSettings(const std::string& text) {
  CInstanceSettings settings;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = Trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string name(Trimmed(line.substr(0, equals)));
    const std::string value(Trimmed(line.substr(equals + 1)));
    const int64_t number = ParseContentLength(value.c_str());
    if (number < 0) continue;
    if (strcasecmp(name.c_str(), "MaxBodyLength") == 0) {
      settings.max_body_length = number;
    } else if (strcasecmp(name.c_str(), "ErrorLogSize") == 0 && number > 0) {
      settings.error_log_size = number;
    } else if (strcasecmp(name.c_str(), "ErrorLogFiles") == 0 && number > 0 && number <= 1000) {
      settings.error_log_files = number;
    }
  }
  return settings;
}

CInstanceSettings ReadInstanceSettings(const std::string& program_directory) {
  std::string text;
  if (!platform::ReadWholeFile(program_directory + CInstanceSettings::kFileName, &text)) {
    return CInstanceSettings();
  }
  return ParseInstanceSettings(text);
}
