// The one server object of zws: the settings, the listening socket and its
// accept thread, a pool of ten worker threads, a thread of its own for a
// connection that finds no worker idle (at most 256 at once), the reload of
// the settings, and the access log, which connections fill through a locked
// queue that is written out in batches.
//
// An idle worker waits in accept on the listener itself and serves the
// connection it gets, so a connection costs no hand-over between threads
// (the system wakes one waiting worker per connection). The accept thread
// accepts only while no worker is idle, and gives each connection it gets a
// thread of its own.
// Each worker keeps the small static files it served open for the
// connections that follow (CStaticFileCache); a thread of its own keeps
// nothing.
//
// When all 256 threads are taken, the slowest connection still reading its
// request, head or body, is cut (it answers 408 and ends at once) and the
// new one gets a thread: the one that brought the fewest bytes a second
// since it began, of those reading for kCutGraceMs at least (else the
// oldest). Only when no connection is reading, or 512 threads still run,
// is a new connection closed unanswered. A client address may hold
// MaxConnectionsPerAddress connections at once; one more is answered 503
// unread. So a client on many slow connections cannot keep another's
// request out.
//
// Run starts everything, waits in the run mode until Stop, and shuts down:
// interactively until a stop signal or a line typed on the terminal; as a
// service until Stop, after reporting that it runs; in control-file mode
// while the control file "zws.srv" exists (polled, with reloads when the
// settings file changed). In control-file mode the file must exist when Run
// starts and is taken away at once; it is made again once the server
// listens, so that it means "the server runs", and a server that stops for
// any other reason than its removal takes away the file it made.
//
// Stopping, whatever the clients do: the log is written out and the
// listener closed; every connection is aborted (its socket closed both
// ways, so no slow client holds it, and its running program sent SIGTERM);
// programs still running after kProgramStopGraceMs are killed (SIGKILL);
// workers and connection threads are waited for until kStopWaitMs after
// the stop began. A Stop that comes before Run reaches its wait is kept, so
// a stop during start-up is not lost. Threads are never killed: one that
// does not end in time is left to the process's exit, and
// has_unfinished_threads() tells the caller to exit without running
// destructors. A caller that destroys the server all the same (tests) waits
// in the destructor until such threads end, for kThreadEndWaitMs at most,
// since they still use the server.
#ifndef HTTPSERVER_SERVER_HTTP_SERVER_H_
#define HTTPSERVER_SERVER_HTTP_SERVER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "httpserver/server/host_name_cache.h"
#include "httpserver/server/http_connection.h"
#include "httpserver/server/server_context.h"
#include "httpserver/server/tcp_socket.h"
#include "httpserver/server/worker_slot.h"
#include "httpserver/settings/server_settings.h"
#include "platform/process/event.h"
#include "platform/net/socket.h"
#include "platform/process/unique_fd.h"

// The log of what CGI programs write to standard error, in LogDir.
constexpr const char* kCgiErrorLogName = "cgi-error.log";
// The server's own complaints, in LogDir ("TIME [PID] TEXT", UTC): settings
// it refused at a start or a reload, keys it does not know. Past
// kServerErrorLogSize it moves to ".1", which replaces the older one.
constexpr const char* kServerErrorLogName = "zws-error.log";
constexpr uint64_t kServerErrorLogSize = 1024 * 1024;

class CHttpServer : public CServerSettings, public CServerContext {
 public:
  static constexpr int kWorkerCount = 10;
  static constexpr int kMaxConnectionThreads = 256;
  // Threads of cut connections that have not ended yet may take the count
  // this far past the cap.
  static constexpr int kMaxConnectionThreadsWhileCutting = 2 * kMaxConnectionThreads;
  static constexpr size_t kLogBatch = 1000;
  // A request's log line reaches the file within this long of its end (or
  // at once with the batch), so a kill loses at most that much.
  static constexpr int kLogFlushIntervalMs = 1000;
  static constexpr int kThreadEndWaitMs = 600000;
  static constexpr int kProgramStopGraceMs = 2500;
  static constexpr int kStopWaitMs = 4000;
  static constexpr int kControlFilePollMs = 5000;
  // A connection younger than this is not judged by its rate yet.
  static constexpr int kCutGraceMs = 1000;

  enum class RunMode { kInteractive, kService, kControlFile };

  CHttpServer();
  ~CHttpServer() override;

  // The settings, then the log file path. Run refuses to start on
  // settings with a refusal or a log directory it cannot write (both kept
  // as the stop reason).
  void Load() override;
  // Returns when the server has stopped.
  void Run() override;
  // Callable from any thread, at any time.
  void Stop() override;
  // Reads the settings again; a new port moves the listener, and a port
  // that cannot be opened stops the server. Settings with a refusal are not
  // taken: the server runs on with its old ones and logs why.
  void Reload() override;

  // True when listening (also when it already was).
  bool OpenListener();
  void CloseListener();
  // Gives a connection that found no idle worker a thread of its own.
  void Dispatch(std::unique_ptr<CHttpConnection> connection);

  const CServerSettings& Settings() const override { return *this; }
  std::shared_mutex& SettingsLock() const override { return settings_lock_; }
  const std::string& HostName() const override { return host_name_; }
  // Queues the entry; writes the queue out at kLogBatch entries or when
  // called with null.
  void WriteLog(std::unique_ptr<CLogEntry> entry) override;
  void ReadingBegins(CHttpConnection* connection) override;
  void ReadingEnds(CHttpConnection* connection) override;
  Admission ConnectionBegins(CHttpConnection* connection) override;
  void ConnectionEnds(CHttpConnection* connection) override;
  int CgiErrorFd() const override { return cgi_error_fd_.get(); }
  // Through the cache, so that slow name servers hold no more than a thread
  // per client address.
  std::string HostNameOf(const std::string& address) override { return host_names_.Lookup(address); }

  // What ends the interactive wait besides Stop: a descriptor that turns
  // readable on a stop signal, and a line (or the end) typed on the
  // terminal that is standard input.
  void set_stop_signal_fd(int fd) { stop_signal_fd_ = fd; }
  void set_stop_on_enter(bool on) { stop_on_enter_ = on; }
  void set_run_mode(RunMode mode) { run_mode_ = mode; }
  // Service mode: called once the server listens, before it waits.
  void set_on_running(std::function<void()> on_running) { on_running_ = std::move(on_running); }
  void set_control_file_poll_ms(int ms) { control_file_poll_ms_ = ms; }
  std::string control_file_path() const { return executable_directory() + "/zws.srv"; }
  // The dotted address to listen on; empty listens on every address.
  void set_listen_address(std::string address) { listen_address_ = std::move(address); }

  // 0 after a clean stop; 1 when the port could not be opened (or, in
  // control-file mode, the control file was missing).
  int exit_code() const { return exit_code_; }
  // Why the server stopped of itself ("TCP port 80 cannot be opened:
  // EADDRINUSE (Address already in use)"); empty after a stop it was asked
  // for.
  std::string stop_reason() const {
    std::lock_guard lock(listener_mutex_);
    return stop_reason_;
  }
  bool has_unfinished_threads() const { return unfinished_threads_; }
  // The port being listened on, or 0; for callers that wait for start-up.
  int listening_port() const { return listening_port_.load(); }
  // How many connections have stopped reading their request, complete,
  // cut, refused or timed out, since the server was built; for tests.
  uint64_t ended_reads() {
    std::lock_guard lock(reading_mutex_);
    return ended_reads_;
  }
  // How many connections read their request now; for tests.
  size_t reading_count() {
    std::lock_guard lock(reading_mutex_);
    return reading_.size();
  }

 private:
  void AcceptConnections();
  void ServeSlot(CWorkerSlot* slot);
  // A worker's accept on the listener; invalid (errno set) when it failed or
  // the listener is closed or closing.
  platform::UniqueFd AcceptAsWorker();
  void ServeAlone(CHttpConnection* connection);
  // Cuts the slowest reading connection (above); false when no connection
  // is reading.
  bool CutSlowestReading();
  // Whether the connection's address holds as many connections as it may.
  bool AddressIsFull(CHttpConnection& connection);
  void FlushLogPeriodically();
  // To standard error (but as a service) and to kServerErrorLogName.
  void LogServerProblem(const std::string& text);
  // Logs the settings' unknown keys and refusals (each with `refusal`
  // after it); false when there is a refusal.
  bool SettingsAreUsable(const CServerSettings& settings, const char* refusal);
  void WaitInRunMode();
  void WaitInteractively();
  bool IsLogOn() const;
  void WaitAsService();
  void WaitOnControlFile();
  void StartWorkers();
  // Both wait until `deadline` at most; false when a thread has not ended.
  // A worker that has not stays in its slot, to be waited for again.
  bool EndWorkers(std::chrono::steady_clock::time_point deadline);
  bool WaitForConnectionThreads(std::chrono::steady_clock::time_point deadline);
  // Aborts every live connection and keeps new ones from starting; the
  // first call closes their sockets, each signals their programs.
  void AbortConnections(int signal);
  // True when no connection lives any more by `deadline`.
  bool WaitForConnectionsToEnd(std::chrono::steady_clock::time_point deadline);
  // The stop of Run, bounded in time.
  void Shutdown();

  std::string host_name_;
  CHostNameCache host_names_{platform::LookupHostName};
  std::string listen_address_;
  CTcpSocket listener_;
  mutable std::mutex listener_mutex_;  // OpenListener and CloseListener
  std::thread accept_thread_;
  std::atomic<bool> accepting_{false};
  // Workers hold it shared while they accept, so the listener is closed
  // only once none of them can still use its descriptor.
  std::shared_mutex listener_use_;
  std::atomic<int> listening_port_{0};

  std::unique_ptr<CWorkerSlot[]> slots_;
  // Workers that serve no connection; the accept thread waits on
  // `no_idle_worker_` until there is none.
  std::atomic<int> idle_workers_{0};
  std::mutex idle_mutex_;
  std::condition_variable no_idle_worker_;
  std::mutex threads_mutex_;
  std::condition_variable threads_ended_;
  int connection_threads_ = 0;
  // Connections reading their request. A connection takes itself off
  // before it ends, so one found here under the lock is alive.
  std::mutex reading_mutex_;
  std::vector<CHttpConnection*> reading_;
  uint64_t ended_reads_ = 0;
  // Every connection between ConnectionBegins and ConnectionEnds; once
  // `stopping_` is set, no connection begins.
  std::mutex live_mutex_;
  std::condition_variable live_ended_;
  std::vector<CHttpConnection*> live_;
  // The live connections of each client address.
  std::unordered_map<std::string, int> per_address_;
  bool stopping_ = false;

  mutable std::shared_mutex settings_lock_;
  platform::Event stop_event_;
  int stop_signal_fd_ = -1;
  bool stop_on_enter_ = false;
  RunMode run_mode_ = RunMode::kInteractive;
  std::function<void()> on_running_;
  int control_file_poll_ms_ = kControlFilePollMs;

  std::mutex log_mutex_;  // everything below
  std::string log_path_;
  // "cgi-error.log" of the log directory the server started with: what
  // the programs it runs write to standard error is the operator's, never
  // the client's. Opened once, since connections hand it to their programs
  // while a reload runs.
  platform::UniqueFd cgi_error_fd_;
  int log_dir_error_ = 0;  // errno of the first open of cgi-error.log
  time_t log_date_ = 0;
  bool log_on_ = true;
  bool log_daily_ = true;
  std::string log_dir_;
  int64_t log_file_size_ = 0;
  int log_files_ = 10;
  std::vector<std::unique_ptr<CLogEntry>> log_queue_;

  int exit_code_ = 0;
  std::string stop_reason_;  // under listener_mutex_
  bool unfinished_threads_ = false;
};

#endif  // HTTPSERVER_SERVER_HTTP_SERVER_H_
