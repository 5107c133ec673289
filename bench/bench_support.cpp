/*
 * Failures travel as exceptions: Check throws, Exec goes through it, and RunReportingFailure turns
 * what was thrown into a printed line and a return code of 1. The unwinding also destroys any
 * ScratchDirectory on the way, which removes its files.
 */
#include "bench/bench_support.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace bench {

void Check(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(what);
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Exec(sqlite3* db, const char* sql) {
  // The SQL text itself becomes the failure message.
  Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
}

long long FileSize(const std::string& path) {
  struct stat info;
  // -1 keeps a failed stat apart from an empty file's 0.
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

void Report(const char* ours_label, const char* what, double ours, double theirs) {
  std::printf("%-32s %s %8.3f s   SQLite %8.3f s   ratio %.2f\n", what, ours_label, ours,
              theirs, ours / theirs);
}

void ReportAim(const char* what, double ours, double theirs, double aim) {
  const double ratio = ours / theirs;
  // The unrounded ratio decides: 1.504 against an aim of 1.5 prints "not met (1.50)".
  std::printf("aim %s at most %.1f x SQLite: %s (%.2f)\n", what, aim,
              ratio <= aim ? "met" : "not met", ratio);
}

int RunReportingFailure(const char* program, const std::function<void()>& work) {
  try {
    work();
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", program, failure.what());
  } catch (int code) {
    std::fprintf(stderr, "%s: error %d\n", program, code);
  }
  return 1;
}

ScratchDirectory::ScratchDirectory(const std::string& parent, const char* prefix) {
  std::string dir = parent.empty() ? std::filesystem::temp_directory_path().string() : parent;
  path_ = dir + "/" + prefix + ".XXXXXX";
  // mkdtemp replaces the X's inside path_ itself, so path_ then names the real directory.
  ok_ = mkdtemp(path_.data()) != nullptr;
}

ScratchDirectory::~ScratchDirectory() {
  if (!ok_) return;
  // With an error_code a failed removal is reported here, not thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace bench
