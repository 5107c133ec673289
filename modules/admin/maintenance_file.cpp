#include "modules/admin/maintenance_file.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "modules/admin/admin_errors.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "platform/time/time_zone.h"
#include "store/time/time_zone.h"

namespace admin {

namespace {

constexpr const char* kTitle = "Maintenance : File";

std::string OneLine(const char* text) {
  std::string line = text != nullptr ? text : "";
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

// The two characters after the key as a number; 0 when the key is missing
// or fewer than two characters follow it.
int KeyValue(std::string_view line, std::string_view key) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos || at + key.size() + 2 > line.size()) return 0;
  const char tens = line[at + key.size()];
  const char ones = line[at + key.size() + 1];
  return (tens - '0') * 10 + (ones - '0');
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  platform::File file;
  platform::FileOpenMode mode;
  mode.share = platform::FileShare::kDenyWrite;
  if (!file.Open(path, mode)) return false;
  char buffer[4096];
  for (size_t read; (read = file.Read(buffer, sizeof buffer)) != 0;) contents.append(buffer, read);
  return true;
}

}  // namespace

CTimeOfDay MinuteTime(int hour, int minute) {
  if (hour < 0 || hour > 24 || minute < 0 || minute > 59) return CTimeOfDay::Null();
  CTimeOfDay time;
  time.Set(hour, minute, 0, 0);
  return time;
}

namespace {

bool IsExactZoneText(const std::string& text) {
  if (platform::IsZoneNameForm(text) && platform::FindNamedZoneRule(text) != nullptr) return true;
  platform::PosixZoneRule rule;
  return platform::ParsePosixZoneText(text, &rule);
}

}  // namespace

void WriteMaintenanceFile(const std::string& path, const CTimeOfDay& start, const CTimeOfDay& end,
                          const char* message, const char* zone, bool cancel) {
  if (cancel) {
    platform::RemoveFile(path);
    return;
  }
  if (!start.IsValid()) throw kErrorStartTime;
  if (!end.IsValid()) throw kErrorEndTime;
  if (start.Compare(end) >= 0) throw kErrorTimeOrder;
  if (zone == nullptr) throw kErrorNoZone;
  std::string zone_line = OneLine(zone);
  if (!zone_line.empty()) {
    std::string checked = zone_line;
    CheckZoneText(checked);
    // A window is a new setting, not an older text kept readable: only a
    // zone the system knows as it is typed, a tz name or a POSIX text. A
    // bare "Tokyo" would otherwise be read as a zone at UTC and "JST+-9"
    // be cut to another offset, without a word.
    if (!IsExactZoneText(zone_line)) throw kErrorBadZoneText;
  }
  char times[64];
  std::snprintf(times, sizeof times, "sh=%02dsm=%02deh=%02dem=%02d", start.hour, start.minute,
                end.hour, end.minute);
  const std::string contents = std::string(kTitle) + "\r\n" + times + "\r\n" + OneLine(message) +
                               "\r\n" + zone_line + "\r\n";
  if (!platform::ReplacePrivateFile(path, contents)) throw kErrorFile;
}

void ReadMaintenanceFile(const std::string& path, CTimeOfDay& start, CTimeOfDay& end,
                         std::string& message, std::string& zone) {
  std::string contents;
  if (!ReadWholeFile(path, contents)) return;
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < contents.size() && lines.size() < 4) {
    size_t stop = contents.find('\n', begin);
    if (stop == std::string::npos) stop = contents.size();
    std::string line = contents.substr(begin, stop - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    begin = stop + 1;
  }
  if (lines.size() >= 2) {
    const std::string& times = lines[1];
    // Through MinuteTime, so that a damaged line cannot wrap into a valid time.
    start = MinuteTime(KeyValue(times, "sh="), KeyValue(times, "sm="));
    end = MinuteTime(KeyValue(times, "eh="), KeyValue(times, "em="));
  }
  if (lines.size() >= 3) message = lines[2];
  if (lines.size() >= 4) zone = lines[3];
}

}  // namespace admin
