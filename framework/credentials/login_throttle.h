// CLoginThrottle: pauses the password tries of an account, of a client
// address or of the whole office, and of the administrator password, that
// somebody keeps guessing.
//
// A try is counted under several counts at once, each with its own limit:
// the account it names ("user:ID", or "name:HASH" for a name no user has,
// so that an unknown account is paused just as a known one), the address
// it came from ("client:ADDRESS", a higher limit: an office behind one
// address signs in together) and every sign-in of the office together
// ("signin", higher still), so that guesses spread over many accounts are
// paused as guesses at one account are. The administrator password has
// the one count "admin". After as many failures of a count as its limit
// within kWindowSeconds, every try that count takes is refused for
// kPauseSeconds (error 10107), the right password too, so that guessing
// gains nothing; a refused try does not count. A right password resets the
// account's count (and the administrator's), not the counts of an address
// or of the office, which a guesser who has one account of their own
// would otherwise reset at will.
//
// A try counts from its start (BeginTry): while its process checks the
// password it is pending, and once the process ended without RecordSuccess
// it failed. A try that finds as many tries pending or failed under one of
// its counts as may fail waits (up to ten seconds, then it is refused as
// paused) until one of them ends, so that many requests sent at once
// cannot all be checked before the first of them is counted, while right
// passwords sent at once all get in.
//
// The counts live in the file "signin.throttle" of the data directory
// (mode 0600), one line a key: the key, the time its pause ends (0 for
// none) and the times of its recent failures, in seconds since 1970. Each
// process reads and changes it under an exclusive lock, so the CGI
// processes of concurrent requests count together; lines that cannot be
// read are dropped, and keys without a pause or recent failure are left
// out when the file is written. A file that cannot be used pauses nothing
// (it is logged), so a broken disk never shuts every user out. Lift takes
// keys out of the file: how an administrator ends a pause early.
//
// The time is the system's, unless the test clock QRV_THROTTLE_CLOCK
// (platform/time/test_clock.h) holds seconds since 1970 above 0: tests set
// it to move the clock; a browser cannot.
#ifndef FRAMEWORK_CREDENTIALS_LOGIN_THROTTLE_H_
#define FRAMEWORK_CREDENTIALS_LOGIN_THROTTLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "framework/credentials/credentials_errors.h"

class CFilePaths;

class CLoginThrottle {
 public:
  // The limit of an account's count and of the administrator password's.
  static constexpr int kMaxFailures = 5;
  // An address: an office signing in together through one address makes a
  // few typing errors, never twenty within the window.
  static constexpr int kMaxClientFailures = 20;
  // The whole office: spraying from many addresses.
  static constexpr int kMaxOverallFailures = 100;
  static constexpr int64_t kWindowSeconds = 15 * 60;
  static constexpr int64_t kPauseSeconds = 15 * 60;
  static constexpr const char* kFileName = "signin.throttle";
  static constexpr const char* kAdminKey = "admin";
  static constexpr const char* kOverallKey = "signin";

  // One count a try is taken under.
  struct Count {
    std::string key;
    int max_failures = kMaxFailures;
    // A right password forgets the count's failures (an account's count);
    // otherwise it only ends its own try.
    bool reset_by_success = true;
  };

  // The throttle of the instance those paths lead to; without a program
  // directory it pauses nothing.
  explicit CLoginThrottle(const CFilePaths& paths);

  static std::string UserKey(int32_t user_id);
  // The key of a sign-in name that names no user (any text).
  static std::string NameKey(const std::string& name);
  // The key of a client address.
  static std::string ClientKey(const std::string& address);
  // The counts of a sign-in of the account key from the client address
  // (none for an empty address, as qrv4-invoke runs).
  static std::vector<Count> SignInCounts(const std::string& account_key,
                                         const std::string& client_address);
  // Seconds since 1970, from QRV_THROTTLE_CLOCK when it is set.
  static int64_t Now();

  // A password try of the counts: throws kErrorPaused while one of them is
  // paused (the failure that fills a count starts its pause); otherwise
  // counts the try as pending until RecordSuccess or the process's end.
  void BeginTry(const std::vector<Count>& counts);
  // The password was right: the counts reset by a success start again.
  void RecordSuccess(const std::vector<Count>& counts);
  // The same for one key with the account's limit.
  void BeginTry(const std::string& key);
  void RecordSuccess(const std::string& key);
  // Takes the keys (all keys when `keys` is empty) out of the file, pauses
  // and failures alike; tries still being checked stay. The number of keys
  // that were paused or had failures; -1 when the file cannot be used.
  int Lift(const std::vector<std::string>& keys);

 private:
  enum class Admission { kAdmitted, kWait, kPaused };
  // Reads and rewrites the file under its lock.
  Admission Update(const std::vector<Count>& counts, bool success);

  std::string path_;
  const CFilePaths& paths_;
};

#endif  // FRAMEWORK_CREDENTIALS_LOGIN_THROTTLE_H_
