// zws reading one request from a connection (request line, headers, body),
// mapping its path and answering it from a small site; and the path
// mapping alone on the raw request target. Input: the bytes the client
// sends before it closes its side.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "httpserver/server/http_connection.h"
#include "httpserver/server/path_mapping.h"
#include "httpserver/server/server_context.h"
#include "httpserver/settings/server_settings.h"
#include "platform/files/directory.h"
#include "platform/process/unique_fd.h"
#include "store/base/scratch_dir.h"

namespace {

class Context : public CServerContext {
 public:
  CServerSettings settings;

  const CServerSettings& Settings() const override { return settings; }
  std::shared_mutex& SettingsLock() const override { return lock_; }
  const std::string& HostName() const override { return host_; }
  int CgiTimeoutMs() const override { return 2000; }
  void WriteLog(std::unique_ptr<CLogEntry>) override {}

 private:
  mutable std::shared_mutex lock_;
  std::string host_ = "fuzzhost";
};

// A document root with a file, a directory with a default document, and
// aliases with every combination of rights.
Context& Site() {
  static ScratchDir home;
  static Context context = [] {
    const std::string root = home.Path("wwwroot");
    for (const char* dir : {"wwwroot", "wwwroot/docs", "scripts", "files"}) {
      platform::MakeDirectory(home.Path(dir));
    }
    ScratchDir::WriteAll(home.Path("wwwroot/a.txt"), "hello\n");
    ScratchDir::WriteAll(home.Path("wwwroot/docs/index.html"), "<p>index</p>");
    ScratchDir::WriteAll(home.Path("scripts/page.htm"), "never sent");
    ScratchDir::WriteAll(home.Path("files/data.bin"), "bytes");
    ScratchDir::WriteAll(home.Path("zws.ini"),
                         "[General]\nRoot=" + root + "\nDirs=2\n[Dir1]\nDir=" + home.Path("scripts") +
                             "\nAlias=/scripts\nRead=0\nExec=1\n[Dir2]\nDir=" + home.Path("files") +
                             "\nAlias=/files\nRead=1\nExec=0\n");
    setenv("ZWS_HOME", home.Path("").c_str(), 1);
    return Context();
  }();
  static bool loaded = (context.settings.Load(), true);
  (void)loaded;
  return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Context& context = Site();

  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  platform::UniqueFd client(ends[0]);
  int buffer = 1 << 20;
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  ::setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  ::setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  // The whole request is queued before the server reads, then the client
  // closes its side, so every read ends.
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = ::send(ends[0], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(ends[0], SHUT_WR);

  CHttpConnection connection(&context, platform::UniqueFd(ends[1]));
  connection.Process();

  const std::string target(reinterpret_cast<const char*>(data), size);
  if (!IsRefusedRequestPath(target)) {
    std::shared_lock lock(context.SettingsLock());
    CPathMapping mapping = MapRequestPath(context.settings, target, target.size() % 2 == 0);
    (void)IsExecutable(mapping.mapped_path);
  }
  std::string path = target;
  std::string tail;
  while (SplitLastSegment(&tail, &path)) {
  }
  return 0;
}
