#include "httpserver/settings/server_settings.h"

#include <algorithm>
#include <cstdint>

#include "httpserver/settings/profile_file.h"
#include "platform/files/file_system.h"

namespace {

constexpr char kGeneral[] = "General";

bool EndsWithSeparator(const std::string& text) {
  return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

void DropOneTrailingSeparator(std::string* text) {
  if (EndsWithSeparator(*text)) text->pop_back();
}

std::string AliasSection(size_t position) { return "Dir" + std::to_string(position); }

// The positions n <= count for which the file has a section "Dir<n>", in
// ascending order. Reading only these is the same as reading every section
// up to the count, since a missing section reads as empty and is dropped,
// but a count of millions cannot stall a load.
bool IsAliasSectionName(const std::string& name) {
  if (name.size() < 4 || name.size() > 13) return false;
  if ((name[0] | 0x20) != 'd' || (name[1] | 0x20) != 'i' || (name[2] | 0x20) != 'r') return false;
  std::string digits = name.substr(3);
  return digits[0] != '0' && digits.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<size_t> AliasPositions(const CProfileFile& profile, uint64_t count) {
  std::vector<size_t> positions;
  for (const std::string& name : profile.SectionNames()) {
    if (!IsAliasSectionName(name)) continue;
    uint64_t n = std::stoull(name.substr(3));
    if (n <= count) positions.push_back(static_cast<size_t>(n));
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

}  // namespace

CServerSettings::CServerSettings() { set_ini_path(executable_directory() + "/zws.ini"); }

void CServerSettings::Load() {
  CIniObject::Load();
  CProfileFile profile(ini_path());
  profile.Read();
  setting_problems_.clear();
  unknown_keys_.clear();
  refused_.clear();
  std::vector<std::string>* problems = &setting_problems_;
  // A refused key holds its default, which a save must not write over the
  // line that was typed: it remembers which, and with what.
  auto number = [&](const std::string& section, const char* key, int64_t default_value,
                    int64_t least, int64_t most) {
    const size_t before = problems->size();
    const int64_t value = profile.GetNumber(section, key, default_value, least, most, problems);
    if (problems->size() != before) refused_[section + "\n" + key] = std::to_string(value);
    return value;
  };

  port_ = static_cast<int>(number(kGeneral, "Port", 80, 1, 65535));
  root_ = profile.GetString(kGeneral, "Root", "");
  log_ = static_cast<int>(number(kGeneral, "Log", 1, 0, 1));
  log_daily_ = static_cast<int>(number(kGeneral, "LogDaily", 1, 0, 1));
  log_dir_ = profile.GetString(kGeneral, "LogDir", "");
  // No limit at all would let silent clients hold every connection again.
  request_timeout_ = static_cast<int>(number(
      kGeneral, "RequestTimeout", kDefaultRequestTimeout, 1, kMaxRequestTimeout));
  // 0 turns the per-address limit and the body rate off.
  max_connections_per_address_ = static_cast<int>(number(
      kGeneral, "MaxConnectionsPerAddress", kDefaultMaxConnectionsPerAddress, 0, 1000000));
  min_body_rate_ = static_cast<int>(
      number(kGeneral, "MinBodyRate", kDefaultMinBodyRate, 0, INT32_MAX));
  request_time_limit_ = static_cast<int>(
      number(kGeneral, "RequestTimeLimit", kDefaultRequestTimeLimit, 1, INT32_MAX));
  request_time_limit_ = std::max(request_time_limit_, request_timeout_);
  log_file_size_ = number(kGeneral, "LogFileSize", kDefaultLogFileSize,
                                     kLeastLogFileSize, kMostLogFileSize);
  log_files_ = static_cast<int>(number(kGeneral, "LogFiles", 10, 1, 1000));
  // The count is unsigned in the file format.
  uint64_t count =
      static_cast<uint64_t>(number(kGeneral, "Dirs", 0, 0, UINT32_MAX));

  RemoveAllAliases();
  for (size_t n : AliasPositions(profile, count)) {
    std::string section = AliasSection(n);
    AddAlias(profile.GetString(section, "Dir", ""), profile.GetString(section, "Alias", ""),
             static_cast<int>(number(section, "Read", 1, 0, 1)),
             static_cast<int>(number(section, "Exec", 0, 0, 1)));
  }
  // Sections past the count stay in the file (a save that dropped an alias
  // leaves them) and are not read: they are not unknown either.
  for (const std::string& name : profile.SectionNames()) {
    if (!IsAliasSectionName(name)) continue;
    for (const char* key : {"Dir", "Alias", "Read", "Exec"}) profile.Find(name, key);
  }
  for (const CProfileFile::KeyLine& line : profile.UnknownKeys()) {
    unknown_keys_.push_back(ini_path() + " line " + std::to_string(line.line) + ": " + line.key +
                            "=" + line.value + " is no setting of " +
                            (line.section.empty() ? std::string("the file's top")
                                                  : "[" + line.section + "]") +
                            " and is not read");
  }

  if (!root_.empty()) {
    DropOneTrailingSeparator(&root_);
  } else {
    root_ = executable_directory() + "/wwwroot";
    if (count == 0) AddAlias(executable_directory() + "/scripts", "/scripts", 0, 1);
  }
  if (!log_dir_.empty()) {
    DropOneTrailingSeparator(&log_dir_);
  } else {
    log_dir_ = executable_directory() + "/logfiles";
  }
}

bool CServerSettings::Save() {
  CProfileFile profile(ini_path());
  // A file that is there but cannot be read is not replaced by one that
  // holds only these keys: its other lines would be lost.
  if (!profile.Read() && platform::GetFileStatus(ini_path()).exists) return false;
  // A value that cannot be stored (a line break) fails the whole save
  // rather than leaving its old value in place unnoticed. A key refused at
  // the load and not changed since keeps its line as it was typed.
  auto put = [&](const std::string& section, const char* key, const std::string& value) {
    auto refused = refused_.find(section + "\n" + key);
    if (refused != refused_.end() && refused->second == value) return true;
    return profile.SetString(section, key, value);
  };
  bool stored = put(kGeneral, "Port", std::to_string(port_));
  stored &= profile.SetString(kGeneral, "Root", root_);
  stored &= put(kGeneral, "Log", std::to_string(log_));
  stored &= put(kGeneral, "LogDaily", std::to_string(log_daily_));
  stored &= profile.SetString(kGeneral, "LogDir", log_dir_);
  stored &= put(kGeneral, "RequestTimeout", std::to_string(request_timeout_));
  stored &= put(kGeneral, "Dirs", std::to_string(aliases_.size()));
  for (size_t i = 0; i < aliases_.size(); ++i) {
    const CDirAlias& alias = *aliases_[i];
    std::string section = AliasSection(i + 1);
    stored &= profile.SetString(section, "Dir", alias.Dir);
    stored &= profile.SetString(section, "Alias", alias.Alias);
    stored &= put(section, "Read", std::to_string(alias.Read));
    stored &= put(section, "Exec", std::to_string(alias.Exec));
  }
  return stored && profile.Write();
}

CDirAlias* CServerSettings::AddAlias(const std::string& dir, const std::string& alias, int read,
                                     int exec) {
  if (dir.empty() || alias.empty() || alias == "/") return nullptr;
  auto record = std::make_unique<CDirAlias>();
  record->Dir = dir;
  DropOneTrailingSeparator(&record->Dir);
  record->Alias = alias.front() == '/' ? alias : "/" + alias;
  if (record->Alias.back() == '/') record->Alias.pop_back();
  if (record->Alias.empty() || record->Alias == "/") return nullptr;
  record->Read = read;
  record->Exec = exec;
  aliases_.push_back(std::move(record));
  return aliases_.back().get();
}

void CServerSettings::RemoveAllAliases() { aliases_.clear(); }

void CServerSettings::RemoveAlias(int index) {
  if (index < 0 || static_cast<size_t>(index) >= aliases_.size()) return;
  aliases_.erase(aliases_.begin() + index);
}

CDirAlias* CServerSettings::GetAlias(int index) {
  if (index < 0 || static_cast<size_t>(index) >= aliases_.size()) return nullptr;
  return aliases_[static_cast<size_t>(index)].get();
}

bool CServerSettings::ModifyAlias(CDirAlias* record, const std::string& dir,
                                  const std::string& alias, int read, int exec) {
  if (record == nullptr || dir.empty() || alias.empty()) return false;
  record->Dir = dir;
  record->Alias = alias.front() == '/' ? alias : "/" + alias;
  record->Read = read;
  record->Exec = exec;
  return true;
}
