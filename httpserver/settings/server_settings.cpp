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
std::vector<size_t> AliasPositions(const CProfileFile& profile, uint64_t count) {
  std::vector<size_t> positions;
  for (const std::string& name : profile.SectionNames()) {
    if (name.size() < 4 || name.size() > 13) continue;
    if ((name[0] | 0x20) != 'd' || (name[1] | 0x20) != 'i' || (name[2] | 0x20) != 'r') continue;
    std::string digits = name.substr(3);
    if (digits[0] == '0' || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    uint64_t n = std::stoull(digits);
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

  port_ = profile.GetInt(kGeneral, "Port", 80);
  root_ = profile.GetString(kGeneral, "Root", "");
  log_ = profile.GetInt(kGeneral, "Log", 1);
  log_daily_ = profile.GetInt(kGeneral, "LogDaily", 1);
  log_dir_ = profile.GetString(kGeneral, "LogDir", "");
  request_timeout_ = profile.GetInt(kGeneral, "RequestTimeout", kDefaultRequestTimeout);
  // No limit at all would let silent clients hold every connection again.
  if (request_timeout_ < 1) request_timeout_ = kDefaultRequestTimeout;
  // A negative value is no value: the limits stay on.
  max_connections_per_address_ =
      profile.GetInt(kGeneral, "MaxConnectionsPerAddress", kDefaultMaxConnectionsPerAddress);
  if (max_connections_per_address_ < 0) {
    max_connections_per_address_ = kDefaultMaxConnectionsPerAddress;
  }
  min_body_rate_ = profile.GetInt(kGeneral, "MinBodyRate", kDefaultMinBodyRate);
  if (min_body_rate_ < 0) min_body_rate_ = kDefaultMinBodyRate;
  request_time_limit_ = profile.GetInt(kGeneral, "RequestTimeLimit", kDefaultRequestTimeLimit);
  if (request_time_limit_ < 1) request_time_limit_ = kDefaultRequestTimeLimit;
  request_time_limit_ = std::max(request_time_limit_, request_timeout_);
  log_file_size_ = profile.GetInt(kGeneral, "LogFileSize", 10 * 1024 * 1024);
  if (log_file_size_ < 4096) log_file_size_ = 10 * 1024 * 1024;
  log_files_ = profile.GetInt(kGeneral, "LogFiles", 10);
  if (log_files_ < 1 || log_files_ > 1000) log_files_ = 10;
  // The count is unsigned in the file format: "-1" is a huge count.
  uint64_t count = static_cast<uint32_t>(profile.GetInt(kGeneral, "Dirs", 0));

  RemoveAllAliases();
  for (size_t n : AliasPositions(profile, count)) {
    std::string section = AliasSection(n);
    AddAlias(profile.GetString(section, "Dir", ""), profile.GetString(section, "Alias", ""),
             profile.GetInt(section, "Read", 1), profile.GetInt(section, "Exec", 0));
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
  // rather than leaving its old value in place unnoticed.
  bool stored = profile.SetString(kGeneral, "Port", std::to_string(port_));
  stored &= profile.SetString(kGeneral, "Root", root_);
  stored &= profile.SetString(kGeneral, "Log", std::to_string(log_));
  stored &= profile.SetString(kGeneral, "LogDaily", std::to_string(log_daily_));
  stored &= profile.SetString(kGeneral, "LogDir", log_dir_);
  stored &= profile.SetString(kGeneral, "RequestTimeout", std::to_string(request_timeout_));
  stored &= profile.SetString(kGeneral, "Dirs", std::to_string(aliases_.size()));
  for (size_t i = 0; i < aliases_.size(); ++i) {
    const CDirAlias& alias = *aliases_[i];
    std::string section = AliasSection(i + 1);
    stored &= profile.SetString(section, "Dir", alias.Dir);
    stored &= profile.SetString(section, "Alias", alias.Alias);
    stored &= profile.SetString(section, "Read", std::to_string(alias.Read));
    stored &= profile.SetString(section, "Exec", std::to_string(alias.Exec));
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
