// The settings of the HTTP server, kept in "zws.ini" in the server's
// directory and shared by the server and its manager: port, document root,
// the ordered list of virtual directories, the access-log options and the
// time a client has to send its request.
//
// Loading fills in defaults for what the file lacks (a "wwwroot" document
// root, a "logfiles" log directory and, when the file names neither a root
// nor aliases, the "/scripts" alias that runs programs); saving writes every
// value, so those defaults become explicit. Aliases are normalised and bad
// ones rejected on the way in. The object owns its alias records.
#ifndef HTTPSERVER_SETTINGS_SERVER_SETTINGS_H_
#define HTTPSERVER_SETTINGS_SERVER_SETTINGS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "httpserver/settings/dir_alias.h"
#include "httpserver/settings/ini_object.h"

class CServerSettings : public CIniObject {
 public:
  static constexpr int kDefaultRequestTimeout = 30;
  static constexpr int kMaxRequestTimeout = 86400;
  static constexpr int64_t kDefaultLogFileSize = int64_t{10} * 1024 * 1024;
  // A smaller file would rotate at nearly every flush.
  static constexpr int64_t kLeastLogFileSize = 4096;
  static constexpr int64_t kMostLogFileSize = int64_t{1} << 40;
  static constexpr int kDefaultMaxConnectionsPerAddress = 48;
  static constexpr int kDefaultMinBodyRate = 4096;
  static constexpr int kDefaultRequestTimeLimit = 3600;

  CServerSettings();

  // A missing or unreadable file gives every default. Every number is read
  // whole and within its range or refused (setting_problems), and keys that
  // no setting reads are named (unknown_keys).
  void Load() override;
  // False when the file could not be written (the server ignores that;
  // the manager reports it).
  bool Save() override;

  // Normalises the pair and appends it; null, and nothing added, when Dir or
  // Alias is empty or the alias is "/".
  CDirAlias* AddAlias(const std::string& dir, const std::string& alias, int read, int exec);
  void RemoveAllAliases();
  // Positions count from 0; out-of-range positions do nothing or give null.
  void RemoveAlias(int index);
  CDirAlias* GetAlias(int index);
  // Replaces the four fields in place; false, and no change, when Dir or
  // Alias is empty. Only a missing leading "/" is added: the server's next
  // load normalises or drops what this stores.
  bool ModifyAlias(CDirAlias* record, const std::string& dir, const std::string& alias, int read,
                   int exec);

  int port() const { return port_; }
  void set_port(int port) { port_ = port; }
  const std::string& root() const { return root_; }
  void set_root(std::string root) { root_ = std::move(root); }
  bool log() const { return log_ != 0; }
  void set_log(bool on) { log_ = on ? 1 : 0; }
  bool log_daily() const { return log_daily_ != 0; }
  void set_log_daily(bool on) { log_daily_ = on ? 1 : 0; }
  const std::string& log_dir() const { return log_dir_; }
  void set_log_dir(std::string dir) { log_dir_ = std::move(dir); }
  const std::vector<std::unique_ptr<CDirAlias>>& aliases() const { return aliases_; }
  // Seconds, at least 1: the request line and headers must arrive within
  // this time of the connection's start, and no pause in a body may last
  // longer.
  int request_timeout() const { return request_timeout_; }
  void set_request_timeout(int seconds) { request_timeout_ = seconds; }
  // What one client may hold ("MaxConnectionsPerAddress", 48; 0 for no
  // limit): connections from one address at once, past which a new one is
  // answered 503 without being read.
  int max_connections_per_address() const { return max_connections_per_address_; }
  // The least rate of a whole body, in bytes a second ("MinBodyRate",
  // 4096; 0 for none): a body of N bytes must be in by the request time-out
  // and N / rate seconds after its head, however it is paced.
  int min_body_rate() const { return min_body_rate_; }
  // Seconds in which the whole request, head and body, must arrive
  // ("RequestTimeLimit", 3600; never less than the request time-out).
  int request_time_limit() const { return request_time_limit_; }
  // The access log's caps ("LogFileSize" in bytes, 10 MiB, and "LogFiles",
  // 10): a file past the size moves to ".1" (the older ones up, the oldest
  // dropped), and of the daily files only that many newest are kept. Read
  // from the file as an administrator wrote them; the manager leaves them.
  int64_t log_file_size() const { return log_file_size_; }
  int log_files() const { return log_files_; }

  // What the last Load refused, one text each ("/srv/office/zws.ini line 3:
  // Port=63640x is not a whole number (1 to 65535)"); the refused keys hold
  // their defaults, which nothing may run on: a server neither starts nor
  // reloads with a refusal.
  const std::vector<std::string>& setting_problems() const { return setting_problems_; }
  // The lines of keys that no setting reads (a misspelt key), named the
  // same way; they do not keep the settings from being used.
  const std::vector<std::string>& unknown_keys() const { return unknown_keys_; }

 private:
  int port_ = 80;
  std::string root_;
  std::vector<std::unique_ptr<CDirAlias>> aliases_;
  int log_ = 1;
  int log_daily_ = 1;
  std::string log_dir_;
  int request_timeout_ = kDefaultRequestTimeout;
  int max_connections_per_address_ = kDefaultMaxConnectionsPerAddress;
  int min_body_rate_ = kDefaultMinBodyRate;
  int request_time_limit_ = kDefaultRequestTimeLimit;
  int64_t log_file_size_ = kDefaultLogFileSize;
  int log_files_ = 10;
  std::vector<std::string> setting_problems_;
  std::vector<std::string> unknown_keys_;
  // "section\nkey" of each refused key, with the default it holds.
  std::map<std::string, std::string> refused_;
};

#endif  // HTTPSERVER_SETTINGS_SERVER_SETTINGS_H_
