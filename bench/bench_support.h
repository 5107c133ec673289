// What the benchmarks against SQLite share: failure checks, wall-clock
// timing, a scratch directory removed at the end, SQLite statements, file
// sizes and the report line (our time, SQLite's time and their ratio).
#ifndef BENCH_BENCH_SUPPORT_H_
#define BENCH_BENCH_SUPPORT_H_

#include <sqlite3.h>

#include <functional>
#include <string>

namespace bench {

// Throws std::runtime_error(what) when the condition is false.
void Check(bool condition, const char* what);
double Seconds(const std::function<void()>& work);
void Exec(sqlite3* db, const char* sql);
long long FileSize(const std::string& path);
// "<what>  <ours_label> 1.234 s   SQLite 0.456 s   ratio 2.71"
void Report(const char* ours_label, const char* what, double ours, double theirs);
// "aim <what> at most 1.5 x SQLite: met (1.23)", or "not met".
void ReportAim(const char* what, double ours, double theirs, double aim);

// Runs `work`: 0, or 1 once a failure it raised (a std::exception or a
// store error code) is printed as "<program>: ..." on standard error.
int RunReportingFailure(const char* program, const std::function<void()>& work);

// A fresh directory "<parent>/<prefix>.XXXXXX", removed with everything in it
// when the object goes; parent "" means the system's temporary directory.
class ScratchDirectory {
 public:
  ScratchDirectory(const std::string& parent, const char* prefix);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

}  // namespace bench

#endif  // BENCH_BENCH_SUPPORT_H_
