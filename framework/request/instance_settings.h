// Settings of an instance that an administrator changes without
// rebuilding: the file "qrv4.ini" in the program directory, lines of
// "Name = value" ("#" or ";" begin a comment line, "[...]" lines are
// ignored). A missing file, an unknown name or a value that is not a plain
// decimal number leaves the default.
//
//   MaxBodyLength   the largest request body read, in bytes (200 MiB);
//                   a larger one fails the request with 10302
//   ErrorLogSize    the size past which the error log is rotated, in
//                   bytes (10 MiB)
//   ErrorLogFiles   how many rotated error logs are kept (10)
#ifndef FRAMEWORK_REQUEST_INSTANCE_SETTINGS_H_
#define FRAMEWORK_REQUEST_INSTANCE_SETTINGS_H_

#include <cstdint>
#include <string>

struct CInstanceSettings {
  static constexpr const char* kFileName = "qrv4.ini";
  int64_t max_body_length = int64_t{200} * 1024 * 1024;
  int64_t error_log_size = int64_t{10} * 1024 * 1024;
  int64_t error_log_files = 10;
};

// The settings of the instance whose program directory (ending in "/") is
// given.
CInstanceSettings ReadInstanceSettings(const std::string& program_directory);
// The same from the file's text.
CInstanceSettings ParseInstanceSettings(const std::string& text);

#endif  // FRAMEWORK_REQUEST_INSTANCE_SETTINGS_H_
