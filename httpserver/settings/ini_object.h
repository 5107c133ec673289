// Base of every object whose settings live in an ini file beside the
// program: where the program and the file are, profile access on the file,
// and the change test that lets a running server notice a save made by
// another program.
//
// The program's directory is that of its executable, or the directory named
// by the environment variable ZWS_HOME when it is set, so that tests and
// instances can keep the settings elsewhere. File times are compared with
// nanoseconds: a save within the same second as the last load still counts.
#ifndef HTTPSERVER_SETTINGS_INI_OBJECT_H_
#define HTTPSERVER_SETTINGS_INI_OBJECT_H_

#include <string>

#include "platform/files/file_system.h"

class CIniObject {
 public:
  CIniObject();
  virtual ~CIniObject() = default;
  CIniObject(const CIniObject&) = delete;
  CIniObject& operator=(const CIniObject&) = delete;

  // Remembers the ini file's modification time when the file exists.
  virtual void Load();
  // False when the file could not be written.
  virtual bool Save() { return true; }
  virtual void Run() {}
  virtual void Stop() {}
  virtual void Reload() {}

  // Profile access on the ini path; each call reads or rewrites the file.
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& default_value) const;
  int GetInt(const std::string& section, const std::string& key, int default_value) const;
  bool WriteString(const std::string& section, const std::string& key, const std::string& text);
  bool WriteInt(const std::string& section, const std::string& key, int value);

  // False when the file does not exist.
  bool GetIniFileTime(platform::FileTime* time) const;
  // True only when the file exists and is newer than at the last load.
  bool IsIniModified() const;

  const std::string& executable_directory() const { return executable_directory_; }
  const std::string& ini_path() const { return ini_path_; }
  bool run_as_service() const { return run_as_service_; }
  void set_run_as_service(bool on) { run_as_service_ = on; }

 protected:
  void set_ini_path(std::string path) { ini_path_ = std::move(path); }

 private:
  platform::FileTime remembered_time_;
  std::string executable_directory_;
  std::string ini_path_;
  bool run_as_service_ = false;
};

// The directory the server and its manager keep their files in: ZWS_HOME
// when set (without a trailing "/"), else the executable's directory.
std::string GetServerDirectory();
// Whether ZWS_HOME, when set, names a directory the program can read;
// else the line that says it does not, "PROGRAM: ZWS_HOME names ...". A
// home named but not there would have zws serve its defaults, on port 80
// of every address, and zwm write a zws.ini no server reads.
bool HomeDirectoryIsUsable(const char* program, std::string* complaint);

// Why the server last stopped of itself ("TCP port 80 cannot be opened:
// ..."), kept as "zws.stopped" in the server directory until a stop it was
// asked for, so that the manager's status can say it; "" when there is none.
constexpr const char* kStopReasonFileName = "zws.stopped";
void RecordStopReason(const std::string& reason);
std::string LastStopReason();

#endif  // HTTPSERVER_SETTINGS_INI_OBJECT_H_
