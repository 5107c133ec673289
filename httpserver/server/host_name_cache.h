// The names of client addresses for the access log, looked up once per
// address and kept for kKeepSeconds. While one lookup of an address is
// under way, other connections from it log the bare address instead of
// waiting: a client whose name server answers slowly (or never) holds at
// most one thread of the server in the lookup, however many connections it
// opens. At most kMaxEntries addresses are kept; past that the expired
// ones go, and then all.
#ifndef HTTPSERVER_SERVER_HOST_NAME_CACHE_H_
#define HTTPSERVER_SERVER_HOST_NAME_CACHE_H_

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

class CHostNameCache {
 public:
  static constexpr int kKeepSeconds = 300;
  static constexpr size_t kMaxEntries = 4096;

  using Resolver = std::function<std::string(const std::string& address)>;
  explicit CHostNameCache(Resolver resolve) : resolve_(std::move(resolve)) {}

  // The address's name, "" when it has none or its lookup is under way.
  std::string Lookup(const std::string& address);

 private:
  struct Entry {
    std::string name;
    std::chrono::steady_clock::time_point until;
    bool pending = false;
  };

  Resolver resolve_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

#endif  // HTTPSERVER_SERVER_HOST_NAME_CACHE_H_
