// Settings of an instance that an administrator changes without
// rebuilding: the file "qrv4.ini" in the program directory, lines of
// "Name = value" ("#" or ";" begin a comment line, "[...]" lines are
// ignored). A missing file leaves every default.
//
//   MaxBodyLength   the largest request body read, in bytes (200 MiB);
//                   a larger one fails the request with 10302
//   ErrorLogSize    the size past which the error log is rotated, in
//                   bytes (10 MiB, at least 4096)
//   ErrorLogFiles   how many error log files are kept, the one written
//                   included (10, 1 to 1000)
//
// A value is read whole or refused: "2k", "10MB" or "1e3" is no number of
// bytes, and a typo must not run the office on a default without a word.
// A refusal names the file, the line, the key and the value; the program
// then answers every request with its error page (101) and logs the
// refusal. A name that is no setting (a misspelt one) is named in the log
// but refuses nothing.
#ifndef FRAMEWORK_REQUEST_INSTANCE_SETTINGS_H_
#define FRAMEWORK_REQUEST_INSTANCE_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

struct CInstanceSettings {
  static constexpr const char* kFileName = "qrv4.ini";
  static constexpr int64_t kLeastErrorLogSize = 4096;
  int64_t max_body_length = int64_t{200} * 1024 * 1024;
  int64_t error_log_size = int64_t{10} * 1024 * 1024;
  int64_t error_log_files = 10;
  // "FILE line N: KEY=VALUE WHY", one each; the refused keys keep their
  // defaults.
  std::vector<std::string> problems;
  // The lines of names that are no setting, named the same way.
  std::vector<std::string> unknown_keys;
};

// The settings of the instance whose program directory (ending in "/") is
// given.
CInstanceSettings ReadInstanceSettings(const std::string& program_directory);
// The same from the file's text; `file` names it in the refusals.
CInstanceSettings ParseInstanceSettings(const std::string& text,
                                        const std::string& file = CInstanceSettings::kFileName);

#endif  // FRAMEWORK_REQUEST_INSTANCE_SETTINGS_H_
