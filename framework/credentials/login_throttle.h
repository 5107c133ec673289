// CLoginThrottle: pauses the password tries of an account, or of the
// administrator password, that somebody keeps guessing.
//
// After kMaxFailures wrong passwords of one key within kWindowSeconds,
// from wherever they came, every try of that key is refused for
// kPauseSeconds (error 10107), the right password too, so that guessing
// gains nothing; a refused try does not count. A right password resets
// the count. Keys are "user:ID" for an account and "admin" for the
// administrator password.
//
// A try counts from its start (BeginTry): while its process checks the
// password it is pending, and once the process ended without RecordSuccess
// it failed. A try that finds as many tries pending or failed as may fail
// waits (up to ten seconds, then it is refused as paused) until one of
// them ends, so that many requests sent at once cannot all be checked
// before the first of them is counted, while right passwords sent at once
// all get in.
//
// The counts live in the file "signin.throttle" of the data directory
// (mode 0600), one line a key: the key, the time its pause ends (0 for
// none) and the times of its recent failures, in seconds since 1970. Each
// process reads and changes it under an exclusive lock, so the CGI
// processes of concurrent requests count together; lines that cannot be
// read are dropped, and keys without a pause or recent failure are left
// out when the file is written. A file that cannot be used pauses nothing
// (it is logged), so a broken disk never shuts every user out.
//
// The time is the system's, unless the environment variable
// QRV_THROTTLE_CLOCK holds seconds since 1970: tests set it to move the
// clock; a browser cannot, since it reaches the CGI environment only as
// HTTP_ variables.
#ifndef FRAMEWORK_CREDENTIALS_LOGIN_THROTTLE_H_
#define FRAMEWORK_CREDENTIALS_LOGIN_THROTTLE_H_

#include <cstdint>
#include <string>

class CFilePaths;

class CLoginThrottle {
 public:
  static constexpr int kMaxFailures = 5;
  static constexpr int64_t kWindowSeconds = 15 * 60;
  static constexpr int64_t kPauseSeconds = 15 * 60;
  static constexpr const char* kFileName = "signin.throttle";
  static constexpr const char* kAdminKey = "admin";
  static constexpr const char* kClockVariable = "QRV_THROTTLE_CLOCK";
  // The error of a try while the key is paused.
  static constexpr int kErrorPaused = 10107;

  // The throttle of the instance those paths lead to; without a program
  // directory it pauses nothing.
  explicit CLoginThrottle(const CFilePaths& paths);

  static std::string UserKey(int32_t user_id);
  // Seconds since 1970, from QRV_THROTTLE_CLOCK when it is set.
  static int64_t Now();

  // A password try of the key: throws kErrorPaused while its tries are
  // paused (the failure that fills the count starts the pause); otherwise
  // counts the try as pending until RecordSuccess or the process's end.
  void BeginTry(const std::string& key);
  // The password was right: the key's count starts again.
  void RecordSuccess(const std::string& key);

 private:
  enum class Admission { kAdmitted, kWait, kPaused };
  // Reads and rewrites the file under its lock.
  Admission Update(const std::string& key, bool success);

  std::string path_;
  const CFilePaths& paths_;
};

#endif  // FRAMEWORK_CREDENTIALS_LOGIN_THROTTLE_H_
