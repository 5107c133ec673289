/*
 * Finds the directory that holds the server's files and gives settings objects profile access to
 * one ini file. Nothing of the file's text is kept between calls: a read or write parses it anew
 * in its own CProfileFile, so another program's edit shows at the next call. Only the modification
 * time is remembered, by the constructor and by Load, and IsIniModified compares against it.
 * RecordStopReason and LastStopReason exchange one line of text through a small file in the same
 * directory.
 */
#include "httpserver/settings/ini_object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "httpserver/settings/profile_file.h"
#include "platform/process/unique_fd.h"

// An empty ZWS_HOME counts as unset. Trailing slashes go until one character is left: "/srv/zws//"
// gives "/srv/zws", while "/" stays "/".
std::string GetServerDirectory() {
  const char* home = std::getenv("ZWS_HOME");
  if (home == nullptr || *home == '\0') return platform::GetExecutableDirectory();
  std::string directory = home;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

// The directory needs both read and search permission. `complaint` is written only when the result
// is false.
bool HomeDirectoryIsUsable(const char* program, std::string* complaint) {
  const char* home = std::getenv("ZWS_HOME");
  if (home == nullptr) return true;
  struct stat status {};
  if (::stat(home, &status) == 0 && S_ISDIR(status.st_mode) && ::access(home, R_OK | X_OK) == 0) {
    return true;
  }
  *complaint = std::string(program) + ": ZWS_HOME names " + home + ", which is not a directory " +
               program + " can read";
  return false;
}

void RecordStopReason(const std::string& reason) {
  const std::string path = GetServerDirectory() + "/" + kStopReasonFileName;
  // An empty reason removes the file, and one that is already gone (ENOENT) counts as removed.
  if (reason.empty() ? ::unlink(path.c_str()) == 0 || errno == ENOENT
                     : platform::ReplaceFile(path, reason + "\n")) {
    return;
  }
  // A service that runs as a user of its own may not change the server
  // directory, which stays its installer's; the installer gave it this
  // file, which it writes in place (empty: no reason).
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  // For an empty reason the open itself has done the work, since O_TRUNC emptied the file. Without
  // O_CREAT the open succeeds only on a file that is already there.
  if (!fd.valid() || reason.empty()) return;
  const std::string text = reason + "\n";
  ssize_t written = ::write(fd.get(), text.data(), text.size());
  (void)written;  // a reason that cannot be kept is only not shown
}

// A missing file and an emptied one both read as "", so either way of clearing the reason works.
std::string LastStopReason() {
  std::string text;
  if (!platform::ReadWholeFile(GetServerDirectory() + "/" + kStopReasonFileName, &text)) return "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Starting from the current time means that an ini file created after construction counts as
// modified even if Load found none.
CIniObject::CIniObject()
    : remembered_time_(platform::CurrentFileTime()), executable_directory_(GetServerDirectory()) {}

// A derived Load calls this before it reads its settings: a save made during the reading then has
// a later time and is still noticed. When there is no file, the earlier time stands.
void CIniObject::Load() {
  platform::FileTime time;
  if (GetIniFileTime(&time)) remembered_time_ = time;
}

std::string CIniObject::GetString(const std::string& section, const std::string& key,
                                  const std::string& default_value) const {
  CProfileFile profile(ini_path_);
  profile.Read();
  return profile.GetString(section, key, default_value);
}

int CIniObject::GetInt(const std::string& section, const std::string& key,
                       int default_value) const {
  CProfileFile profile(ini_path_);
  profile.Read();
  return profile.GetInt(section, key, default_value);
}

// Write runs only once SetString has accepted the text, so a refused value leaves the file
// untouched.
bool CIniObject::WriteString(const std::string& section, const std::string& key,
                             const std::string& text) {
  CProfileFile profile(ini_path_);
  profile.Read();
  return profile.SetString(section, key, text) && profile.Write();
}

bool CIniObject::WriteInt(const std::string& section, const std::string& key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool CIniObject::GetIniFileTime(platform::FileTime* time) const {
  platform::FileStatus status = platform::GetFileStatus(ini_path_);
  if (!status.exists) return false;
  *time = status.modified;
  return true;
}

bool CIniObject::IsIniModified() const {
  platform::FileTime time;
  return GetIniFileTime(&time) && time > remembered_time_;
}
