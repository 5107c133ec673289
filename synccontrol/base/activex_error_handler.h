// The one place to which every catch block of the sync control reports a
// failure it caught. It writes one line to standard error and keeps
// nothing; the caller's E_FAIL is what reaches the page.
//
// The line holds only the error's source and description, which come from
// the desktop PIM or the control itself, never a cookie or a password.
#ifndef SYNCCONTROL_BASE_ACTIVEX_ERROR_HANDLER_H_
#define SYNCCONTROL_BASE_ACTIVEX_ERROR_HANDLER_H_

#include <string>

#include "synccontrol/base/com_types.h"

namespace synccontrol {

class CActivexErrorHandler {
 public:
  CActivexErrorHandler() = default;
  virtual ~CActivexErrorHandler() = default;

  static CActivexErrorHandler& GetInstance();

  void HandleComError(const ComError& error);
  void HandleUnknownException();

  // For a catch-all block: sorts the exception being handled into a COM
  // error (ComError, or an error of the desktop PIM) or an unknown failure.
  void HandleCurrentException();

  // An expected case worth a line only to someone tracing a run (an
  // appointment made on the desktop has no local id until its first sync):
  // written to standard error in the same form, only while verbose.
  void Note(const std::string& source, const std::string& description);
  void SetVerbose(bool verbose) { verbose_ = verbose; }
  bool IsVerbose() const { return verbose_; }

  // The line last written, for the tests.
  static std::string FormatMessage(const std::string& source, const std::string& description);

 private:
  bool verbose_ = false;
};

// For a catch-all block of the stores and coordinators.
inline void ReportCurrentException() { CActivexErrorHandler::GetInstance().HandleCurrentException(); }

// One slot of a store or coordinator: its own answer, or E_FAIL for a
// failure, reported.
template <typename Slot>
HRESULT AnswerOrReport(Slot slot) {
  try {
    return slot();
  } catch (...) {
    ReportCurrentException();
    return E_FAIL;
  }
}

// One step of a run: a failure ends the step, reported, and the run goes on.
template <typename Step>
void RunStep(Step step) {
  try {
    step();
  } catch (...) {
    ReportCurrentException();
  }
}

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_ACTIVEX_ERROR_HANDLER_H_
