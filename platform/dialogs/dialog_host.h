// What a front end supplies to the dialog model: the nested loop of user
// input that runs a modal dialog, message boxes, a busy mark while the
// program waits, and the program's sleeps (tests replace the sleeper so
// that nothing waits for real).
#ifndef PLATFORM_DIALOGS_DIALOG_HOST_H_
#define PLATFORM_DIALOGS_DIALOG_HOST_H_

#include <chrono>
#include <string>

namespace platform {

class Dialog;

// Results of modal dialogs and message boxes.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

enum class MessageBoxType { kOk, kOkCancel };

class DialogHost {
 public:
  virtual ~DialogHost() = default;

  // Feeds user input to `dialog`, already created, until it has ended
  // (Dialog::ended). A host whose input runs out ends the dialog as Cancel
  // would.
  virtual void RunModalLoop(Dialog& dialog) = 0;
  // Shows `text` and answers kIdOk or kIdCancel.
  virtual int MessageBox(const std::string& text, const std::string& caption,
                         MessageBoxType type) = 0;
  // A busy mark between the two calls; they nest.
  virtual void BeginWait() {}
  virtual void EndWait() {}
  // The program's own waits, for real unless a test replaces it.
  virtual void Sleep(std::chrono::milliseconds duration);
};

// Shows the host's busy mark for its lifetime.
class WaitScope {
 public:
  explicit WaitScope(DialogHost& host) : host_(host) { host_.BeginWait(); }
  ~WaitScope() { host_.EndWait(); }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  DialogHost& host_;
};

}  // namespace platform

#endif  // PLATFORM_DIALOGS_DIALOG_HOST_H_
