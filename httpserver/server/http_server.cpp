#include "httpserver/server/http_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <system_error>

#include "httpserver/server/access_log.h"
#include "httpserver/settings/product_text.h"
#include "platform/files/file_error.h"
#include "platform/files/file_system.h"
#include "platform/net/socket.h"
#include "platform/process/signals.h"
#include "platform/process/stop_signals.h"

CHttpServer::CHttpServer() {
  platform::IgnoreBrokenPipe();
  // Room for every connection that can run at once, so that starting a
  // head wait never allocates.
  reading_.reserve(kWorkerCount + kMaxConnectionThreadsWhileCutting);
  live_.reserve(kWorkerCount + kMaxConnectionThreadsWhileCutting);
}

CHttpServer::~CHttpServer() {
  CloseListener();
  // Threads a stop left running still use the server: they are waited for
  // here too, workers as well as connection threads.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kThreadEndWaitMs);
  bool workers_ended = EndWorkers(deadline);
  WaitForConnectionThreads(deadline);
  if (!workers_ended) {
    // Only a process that exits at once may still hold such a thread.
    for (int i = 0; i < kWorkerCount; ++i) {
      if (slots_[i].thread.joinable()) slots_[i].thread.detach();
    }
    (void)slots_.release();
  }
}

void CHttpServer::Load() {
  {
    std::unique_lock lock(settings_lock_);
    CServerSettings::Load();
  }
  std::lock_guard lock(log_mutex_);
  log_on_ = log();
  log_daily_ = log_daily();
  log_dir_ = log_dir();
  log_file_size_ = log_file_size();
  log_files_ = log_files();
  log_path_ = LogFilePath(log_dir_, log_daily_, log_date_);
  if (!cgi_error_fd_.valid()) {
    const std::string path = log_dir_ + "/" + kCgiErrorLogName;
    auto open_log = [&path] {
      return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    };
    cgi_error_fd_.Reset(open_log());
    // A log directory named but not made yet is made, as its files are.
    if (!cgi_error_fd_.valid() && errno == ENOENT && ::mkdir(log_dir_.c_str(), 0755) == 0) {
      cgi_error_fd_.Reset(open_log());
    }
    log_dir_error_ = cgi_error_fd_.valid() ? 0 : errno;
  }
}

void CHttpServer::LogServerProblem(const std::string& text) {
  if (!run_as_service()) std::fprintf(stderr, "zws: %s\n", text.c_str());
  const time_t now = ::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line = std::string(stamp) + " [" + std::to_string(::getpid()) + "] ";
  for (char c : text) line += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
  std::string dir;
  {
    std::lock_guard lock(log_mutex_);
    dir = log_dir_;
  }
  platform::AppendPrivateLogLine(dir + "/" + kServerErrorLogName, line, kServerErrorLogSize, 2);
}

bool CHttpServer::SettingsAreUsable(const CServerSettings& settings, const char* refusal) {
  for (const std::string& unknown : settings.unknown_keys()) LogServerProblem(unknown);
  if (settings.setting_problems().empty()) return true;
  for (const std::string& problem : settings.setting_problems()) {
    LogServerProblem(problem + "; " + refusal);
  }
  return false;
}

void CHttpServer::Run() {
  if (run_mode_ == RunMode::kControlFile) {
    // Whoever started us made the file; without it we were not asked to run.
    std::string control_file = control_file_path();
    if (!platform::GetFileStatus(control_file).exists) {
      std::fprintf(stderr,
                   "zws: the control file %s does not exist; with ZWS_CONTROL_FILE=1 zws runs\n"
                   "     while it exists, so make it first (touch %s)\n",
                   control_file.c_str(), control_file.c_str());
      exit_code_ = 1;
      return;
    }
    ::unlink(control_file.c_str());
  }
  {
    std::lock_guard lock(log_mutex_);
    log_date_ = ::time(nullptr);
  }
  Load();
  if (!SettingsAreUsable(*this, "zws does not start with it")) {
    std::lock_guard lock(listener_mutex_);
    stop_reason_ = setting_problems().front();
    exit_code_ = 1;
    return;
  }
  if (log_dir_error_ != 0) {
    std::lock_guard lock(listener_mutex_);
    stop_reason_ = "the log directory " + log_dir() + " cannot be written: " +
                   platform::ErrnoName(log_dir_error_);
    if (!run_as_service()) std::fprintf(stderr, "zws: %s\n", stop_reason_.c_str());
    exit_code_ = 1;
    return;
  }
  host_name_ = platform::GetLocalHostName();
  try {
    StartWorkers();
  } catch (const std::bad_alloc&) {
    if (!run_as_service()) std::fprintf(stderr, "Out of memory.\n");
    exit_code_ = 1;
    return;
  }
  if (OpenListener()) {
    WaitInRunMode();
  } else {
    exit_code_ = 1;
  }
  Shutdown();
}

void CHttpServer::Shutdown() {
  using std::chrono::milliseconds;
  auto began = std::chrono::steady_clock::now();
  WriteLog(nullptr);
  CloseListener();
  // No client, however slow, and no program holds the stop up for longer
  // than the grace and the wait: the stop signal is obeyed within seconds.
  AbortConnections(SIGTERM);
  if (!WaitForConnectionsToEnd(began + milliseconds(kProgramStopGraceMs))) {
    AbortConnections(SIGKILL);
  }
  auto deadline = began + milliseconds(kStopWaitMs);
  WaitForConnectionsToEnd(deadline);
  if (!EndWorkers(deadline)) unfinished_threads_ = true;
  if (!WaitForConnectionThreads(deadline)) unfinished_threads_ = true;
  // What connections logged while they ended.
  WriteLog(nullptr);
}

CServerContext::Admission CHttpServer::ConnectionBegins(CHttpConnection* connection) {
  int most = 0;
  {
    std::shared_lock settings(settings_lock_);
    most = max_connections_per_address();
  }
  std::lock_guard lock(live_mutex_);
  if (stopping_) return Admission::kStopping;
  int& count = per_address_[connection->peer_address()];
  if (most > 0 && count >= most) return Admission::kTooMany;
  ++count;
  live_.push_back(connection);
  return Admission::kServe;
}

void CHttpServer::ConnectionEnds(CHttpConnection* connection) {
  std::lock_guard lock(live_mutex_);
  auto found = std::find(live_.begin(), live_.end(), connection);
  if (found != live_.end()) {
    *found = live_.back();
    live_.pop_back();
    auto counted = per_address_.find(connection->peer_address());
    if (counted != per_address_.end() && --counted->second <= 0) per_address_.erase(counted);
  }
  if (live_.empty()) live_ended_.notify_all();
}

void CHttpServer::AbortConnections(int signal) {
  // A connection takes itself off the list before its socket closes, so
  // every one reached here still owns its socket.
  std::lock_guard lock(live_mutex_);
  stopping_ = true;
  for (CHttpConnection* connection : live_) connection->Abort(signal);
}

bool CHttpServer::WaitForConnectionsToEnd(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(live_mutex_);
  return live_ended_.wait_until(lock, deadline, [this] { return live_.empty(); });
}

void CHttpServer::Stop() { stop_event_.Set(); }

void CHttpServer::Reload() {
  {
    // Checked before anything is replaced: a typo must not take the place
    // of a setting the server runs on.
    CServerSettings candidate;
    candidate.Load();
    if (!SettingsAreUsable(candidate, "zws keeps the settings it runs on")) {
      // Said once per save, not at every look at the file.
      CIniObject::Load();
      return;
    }
  }
  int old_port = port();
  Load();
  if (port() == old_port) return;
  // No mapping can run on the old settings: Load replaced them under the
  // exclusive settings lock.
  CloseListener();
  if (!OpenListener()) Stop();
}

bool CHttpServer::OpenListener() {
  std::lock_guard lock(listener_mutex_);
  if (accept_thread_.joinable()) return true;
  int wanted_port = port();
  {
    std::unique_lock use(listener_use_);
    if (!listener_.Create() || !listener_.Bind(wanted_port, listen_address_) ||
        !listener_.Listen()) {
      const int error = errno;
      stop_reason_ = "TCP port " + std::to_string(wanted_port);
      // The address is named where it is the cause.
      if (!listen_address_.empty() && (error == EINVAL || error == EADDRNOTAVAIL)) {
        stop_reason_ += " of the address " + listen_address_;
      }
      stop_reason_ += " cannot be opened: " + platform::ErrnoName(error);
      if (error == EINVAL && !listen_address_.empty() && !platform::IsIpv4Address(listen_address_)) {
        stop_reason_ += " (ZWS_ADDRESS must be a dotted IPv4 address of this machine)";
      } else if (error == EADDRNOTAVAIL) {
        stop_reason_ += " (no interface of this machine has that address)";
      }
      listener_.Close();
      if (!run_as_service()) {
        std::fprintf(stderr, "zws: %s\n", stop_reason_.c_str());
      }
      return false;
    }
    // A worker woken for a connection then finds its request there rather
    // than sleeping once more to wait for it; a client that sends nothing
    // is handed over a second late and then gets its time limit as usual.
    platform::DeferAcceptUntilData(listener_.handle(), 1);
    listener_.DelayAcks();
  }
  accepting_ = true;
  try {
    accept_thread_ = std::thread(&CHttpServer::AcceptConnections, this);
  } catch (const std::system_error&) {
    accepting_ = false;
    std::unique_lock use(listener_use_);
    listener_.Close();
    if (!run_as_service()) std::fprintf(stderr, "Out of memory.\n");
    return false;
  }
  listening_port_ = platform::GetLocalPort(listener_.handle());
  for (int i = 0; i < kWorkerCount && slots_; ++i) {
    std::lock_guard lock(slots_[i].mutex);
    slots_[i].wake.notify_one();
  }
  return true;
}

void CHttpServer::CloseListener() {
  std::lock_guard lock(listener_mutex_);
  accepting_ = false;
  {
    std::lock_guard idle(idle_mutex_);
  }
  no_idle_worker_.notify_all();
  // Ends every accept, the accept thread's and the workers', and makes any
  // accept still to come fail.
  listener_.InterruptAccept();
  if (accept_thread_.joinable()) accept_thread_.join();
  {
    std::unique_lock use(listener_use_);
    listener_.Close();
  }
  listening_port_ = 0;
}

void CHttpServer::AcceptConnections() {
  while (accepting_) {
    {
      // An idle worker is already waiting in its own accept.
      std::unique_lock lock(idle_mutex_);
      no_idle_worker_.wait(lock, [this] { return idle_workers_.load() == 0 || !accepting_; });
    }
    if (!accepting_) return;
    // A worker that turns idle now waits behind this accept, so its
    // connection may still get a thread of its own: only at a moment when
    // every worker was busy.
    platform::UniqueFd socket = listener_.Accept();
    if (!socket.valid()) {
      if (!accepting_ || errno == EINVAL || errno == EBADF) return;
      // Out of descriptors or memory: give the workers time to free some.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      continue;
    }
    try {
      Dispatch(std::make_unique<CHttpConnection>(this, std::move(socket)));
    } catch (const std::bad_alloc&) {
      // The socket was dropped with the connection that could not be built.
    }
  }
}

void CHttpServer::Dispatch(std::unique_ptr<CHttpConnection> connection) {
  {
    std::lock_guard lock(threads_mutex_);
    if (connection_threads_ >= kMaxConnectionThreads) {
      // A cut connection answers and ends at once, so its thread is one
      // too many only briefly; the ceiling bounds endings that take long.
      // A connection its address may not have would be refused anyway: it
      // cuts nobody.
      if (connection_threads_ >= kMaxConnectionThreadsWhileCutting ||
          AddressIsFull(*connection) || !CutSlowestReading()) {
        return;  // closed unanswered
      }
    }
    ++connection_threads_;
  }
  CHttpConnection* alone = connection.release();
  try {
    std::thread(&CHttpServer::ServeAlone, this, alone).detach();
  } catch (const std::system_error&) {
    delete alone;
    std::lock_guard lock(threads_mutex_);
    --connection_threads_;
    threads_ended_.notify_all();
  }
}

bool CHttpServer::AddressIsFull(CHttpConnection& connection) {
  int most = 0;
  {
    std::shared_lock settings(settings_lock_);
    most = max_connections_per_address();
  }
  if (most <= 0 || !connection.GetPeerAddress()) return false;
  std::lock_guard lock(live_mutex_);
  auto counted = per_address_.find(connection.peer_address());
  return counted != per_address_.end() && counted->second >= most;
}

bool CHttpServer::CutSlowestReading() {
  using std::chrono::duration;
  std::lock_guard lock(reading_mutex_);
  if (reading_.empty()) return false;
  const auto now = std::chrono::steady_clock::now();
  const auto grace = std::chrono::milliseconds(kCutGraceMs);
  auto oldest = reading_.begin();
  auto slowest = reading_.end();
  double slowest_rate = 0;
  for (auto it = reading_.begin(); it != reading_.end(); ++it) {
    if ((*it)->started() < (*oldest)->started()) oldest = it;
    const auto age = now - (*it)->started();
    if (age < grace) continue;
    const double rate = static_cast<double>((*it)->received_bytes()) / duration<double>(age).count();
    if (slowest == reading_.end() || rate < slowest_rate) {
      slowest = it;
      slowest_rate = rate;
    }
  }
  auto cut = slowest != reading_.end() ? slowest : oldest;
  (*cut)->Cut();
  // Off the list, so that it is not cut twice.
  *cut = reading_.back();
  reading_.pop_back();
  return true;
}

void CHttpServer::ReadingBegins(CHttpConnection* connection) {
  std::lock_guard lock(reading_mutex_);
  reading_.push_back(connection);
}

void CHttpServer::ReadingEnds(CHttpConnection* connection) {
  std::lock_guard lock(reading_mutex_);
  ++ended_reads_;
  auto found = std::find(reading_.begin(), reading_.end(), connection);
  if (found == reading_.end()) return;  // it was cut
  *found = reading_.back();
  reading_.pop_back();
}

void CHttpServer::ServeAlone(CHttpConnection* connection) {
  std::unique_ptr<CHttpConnection> owned(connection);
  owned->Process();
  owned.reset();
  std::lock_guard lock(threads_mutex_);
  --connection_threads_;
  threads_ended_.notify_all();
}

platform::UniqueFd CHttpServer::AcceptAsWorker() {
  std::shared_lock use(listener_use_);
  if (!accepting_) {
    errno = EINVAL;
    return {};
  }
  return listener_.Accept();
}

void CHttpServer::ServeSlot(CWorkerSlot* slot) {
  CStaticFileCache file_cache;
  for (;;) {
    {
      std::unique_lock lock(slot->mutex);
      slot->wake.wait(lock, [this, slot] { return slot->quit || accepting_.load(); });
      if (slot->quit) break;
    }
    platform::UniqueFd socket = AcceptAsWorker();
    if (!socket.valid()) {
      // Out of descriptors or memory: give the connections time to free
      // some. A closed listener sends the worker back to its wait.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      continue;
    }
    if (idle_workers_.fetch_sub(1) == 1) {
      // The last idle worker is busy now: the accept thread takes over.
      std::lock_guard idle(idle_mutex_);
      no_idle_worker_.notify_one();
    }
    try {
      CHttpConnection connection(this, std::move(socket), &file_cache);
      connection.Process();
    } catch (const std::bad_alloc&) {
      // The socket was dropped with the connection that could not be built.
    }
    idle_workers_.fetch_add(1);
  }
  idle_workers_.fetch_sub(1);
  std::lock_guard lock(slot->mutex);
  slot->ended = true;
  slot->finished.notify_all();
}

void CHttpServer::StartWorkers() {
  slots_ = std::make_unique<CWorkerSlot[]>(kWorkerCount);
  for (int i = 0; i < kWorkerCount; ++i) {
    idle_workers_.fetch_add(1);
    try {
      slots_[i].thread = std::thread(&CHttpServer::ServeSlot, this, &slots_[i]);
    } catch (const std::system_error&) {
      // The slot stays without a thread and is never used.
      idle_workers_.fetch_sub(1);
    }
  }
}

bool CHttpServer::EndWorkers(std::chrono::steady_clock::time_point deadline) {
  if (!slots_) return true;
  // Every worker is told before any is waited for, so that a late one
  // leaves the others their share of the wait.
  for (int i = 0; i < kWorkerCount; ++i) {
    CWorkerSlot& slot = slots_[i];
    if (!slot.thread.joinable()) continue;
    std::lock_guard lock(slot.mutex);
    slot.quit = true;
    slot.wake.notify_one();
  }
  bool all_ended = true;
  for (int i = 0; i < kWorkerCount; ++i) {
    CWorkerSlot& slot = slots_[i];
    if (!slot.thread.joinable()) continue;
    std::unique_lock lock(slot.mutex);
    bool ended = slot.finished.wait_until(lock, deadline, [&slot] { return slot.ended; });
    lock.unlock();
    // A late worker stays joinable, so that a later call still waits for it.
    if (ended) {
      slot.thread.join();
    } else {
      all_ended = false;
    }
  }
  if (all_ended) slots_.reset();
  return all_ended;
}

bool CHttpServer::WaitForConnectionThreads(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(threads_mutex_);
  return threads_ended_.wait_until(lock, deadline, [this] { return connection_threads_ == 0; });
}

void CHttpServer::WaitInRunMode() {
  switch (run_mode_) {
    case RunMode::kInteractive:
      return WaitInteractively();
    case RunMode::kService:
      return WaitAsService();
    case RunMode::kControlFile:
      return WaitOnControlFile();
  }
}

bool CHttpServer::IsLogOn() const {
  // A reload from another thread may be replacing the settings.
  std::shared_lock lock(settings_lock_);
  return log();
}

void CHttpServer::WaitAsService() {
  if (on_running_) on_running_();
  while (!stop_event_.Wait(kLogFlushIntervalMs)) {
    if (IsLogOn()) WriteLog(nullptr);
  }
}

void CHttpServer::WaitOnControlFile() {
  std::string control_file = control_file_path();
  platform::UniqueFd made(
      ::open(control_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  struct stat own{};
  bool have_file = made.valid() && ::fstat(made.get(), &own) == 0;
  made.Reset();

  std::vector<int> sources = {stop_event_.fd()};
  if (stop_signal_fd_ >= 0) sources.push_back(stop_signal_fd_);
  bool file_removed = false;
  // The log's lines wait at most their flush interval, however seldom the
  // control file is looked at.
  const int wait_ms = std::min(control_file_poll_ms_, kLogFlushIntervalMs);
  while (!stop_event_.IsSet()) {
    int ready = platform::WaitReadable(sources, wait_ms);
    if (ready == 0) break;
    if (ready == 1) {
      // Hang-ups are ignored: only the file's removal or a stop ends us.
      int signal = platform::ReadStopSignal(stop_signal_fd_);
      if (signal == SIGTERM || signal == SIGINT) Stop();
      continue;
    }
    if (IsLogOn()) WriteLog(nullptr);
    if (!platform::GetFileStatus(control_file).exists) {
      file_removed = true;
      Stop();
    } else if (IsIniModified()) {
      Reload();
    }
  }
  // Stopped for another reason: the file no longer tells the truth, unless
  // it is no longer ours. Inode numbers are handed out again, so the
  // change time must match too.
  struct stat now{};
  if (!file_removed && have_file && ::stat(control_file.c_str(), &now) == 0 &&
      now.st_dev == own.st_dev && now.st_ino == own.st_ino &&
      now.st_ctim.tv_sec == own.st_ctim.tv_sec && now.st_ctim.tv_nsec == own.st_ctim.tv_nsec) {
    ::unlink(control_file.c_str());
  }
}

void CHttpServer::WaitInteractively() {
  std::thread flusher;
  bool logging = IsLogOn();
  if (logging) flusher = std::thread(&CHttpServer::FlushLogPeriodically, this);
  // On a terminal the console shows what the About box of the original
  // window showed, and how to close it; a pipe gets the one line that
  // scripts wait for.
  if (::isatty(STDOUT_FILENO)) std::printf("%s\n%s\n", kProductNameAndVersion, kProductCopyright);
  std::printf("%s listening on port %d\n", kServerNameAndVersion, listening_port());
  if (stop_on_enter_ && ::isatty(STDOUT_FILENO)) {
    std::printf("Press Enter (OK) or Ctrl-C to stop the server.\n");
  }
  std::fflush(stdout);

  std::vector<int> sources = {stop_event_.fd()};
  int signal_index = -1, terminal_index = -1;
  if (stop_signal_fd_ >= 0) {
    signal_index = static_cast<int>(sources.size());
    sources.push_back(stop_signal_fd_);
  }
  if (stop_on_enter_) {
    terminal_index = static_cast<int>(sources.size());
    sources.push_back(0);
  }
  while (!stop_event_.IsSet()) {
    int ready = platform::WaitReadable(sources, -1);
    if (ready == signal_index) {
      platform::ReadStopSignal(stop_signal_fd_);
      Stop();
    } else if (ready == terminal_index) {
      bool line_end = false;
      if (!platform::DrainInput(0, &line_end) || line_end) Stop();
    }
  }
  if (flusher.joinable()) flusher.join();
}

void CHttpServer::FlushLogPeriodically() {
  while (!stop_event_.Wait(kLogFlushIntervalMs)) WriteLog(nullptr);
}

void CHttpServer::WriteLog(std::unique_ptr<CLogEntry> entry) {
  std::lock_guard lock(log_mutex_);
  bool flush = entry == nullptr;
  if (entry) log_queue_.push_back(std::move(entry));
  if (!flush && log_queue_.size() < kLogBatch) return;

  platform::UniqueFd file;
  if (log_on_) file = platform::OpenForAppending(log_path_);
  std::string lines;
  auto write_out = [&] {
    if (file.valid() && !lines.empty()) platform::WriteAll(file.get(), lines.data(), lines.size());
    lines.clear();
  };
  for (const auto& queued : log_queue_) {
    if (log_on_ && log_daily_ && !IsSameLocalDay(queued->request_time, log_date_)) {
      write_out();
      log_date_ = queued->request_time;
      log_path_ = LogFilePath(log_dir_, true, log_date_);
      file = platform::OpenForAppending(log_path_);
      PruneDailyLogs(log_dir_, log_files_);
    }
    if (file.valid()) lines += FormatLogLine(*queued);
  }
  write_out();
  log_queue_.clear();
  if (file.valid() && log_file_size_ > 0) {
    file.Reset();
    RotateLogFile(log_path_, log_file_size_, log_files_);
  }
}
