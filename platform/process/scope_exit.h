// ScopeExit runs a cleanup when the scope it guards is left, by its end, a
// return or an exception, in place of a catch that cleans up and rethrows.
// A cleanup meant for failure only is dismissed where the guarded work has
// succeeded: Dismiss() as the last step of the success path.
//
// A cleanup that throws on the way out of a successful scope throws to the
// caller, as the cleanup after a try block would. One that throws while an
// exception is already leaving the scope gives way to that exception: the
// first failure is the one that names the error, and a second exception in
// flight would end the process.
#ifndef PLATFORM_PROCESS_SCOPE_EXIT_H_
#define PLATFORM_PROCESS_SCOPE_EXIT_H_

#include <exception>
#include <utility>

namespace platform {

template <class Cleanup>
class ScopeExit {
 public:
  explicit ScopeExit(Cleanup cleanup)
      : cleanup_(std::move(cleanup)), exceptions_(std::uncaught_exceptions()) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  ~ScopeExit() noexcept(false) {
    if (!armed_) return;
    if (std::uncaught_exceptions() == exceptions_) {
      cleanup_();
      return;
    }
    try {
      cleanup_();
    } catch (...) {
      // The exception already on its way is the one the caller sees.
    }
  }

  // The cleanup will not run.
  void Dismiss() { armed_ = false; }

 private:
  Cleanup cleanup_;
  int exceptions_;
  bool armed_ = true;
};

}  // namespace platform

#endif  // PLATFORM_PROCESS_SCOPE_EXIT_H_
