// The desktop PIM's application object as the sync control calls it: a
// namespace with the default contacts and calendar folders, their live
// item lists, new items, the active window and Quit.
//
// The application is one per process: Create answers the running one while
// it has not quit (for the same directories), and another process cannot
// create one on the same directories, since the application locks both
// until Quit. After Quit every object of it fails.
#ifndef PLATFORM_PIM_APPLICATION_H_
#define PLATFORM_PIM_APPLICATION_H_

#include <memory>
#include <string>

#include "platform/pim/appointment_item.h"
#include "platform/pim/contact_item.h"
#include "platform/pim/pim_item.h"

namespace platform::pim {

class Application;

// The item types of CreateItem.
inline constexpr int kAppointmentItemType = 1;
inline constexpr int kContactItemType = 2;
inline constexpr int kDistListItemType = 7;

// 0 maximised, 1 minimised, 2 normal.
class Window {
 public:
  virtual ~Window() = default;
  int WindowState() const { return state_; }
  void SetWindowState(int state);

 private:
  int state_ = 2;
};

class Explorer : public Window {};
class Inspector : public Window {};

// The live item list of a folder.
class Items {
 public:
  Items(std::shared_ptr<Application> application, int folder_type)
      : application_(std::move(application)), folder_type_(folder_type) {}
  int Count() const;
  // 1-based; the item answers its kind's interface (std::dynamic_pointer_cast).
  std::shared_ptr<pim::Item> Item(int index) const;

 private:
  // The folder is looked up at every call, so a list outliving Quit fails
  // instead of keeping the directories locked.
  std::shared_ptr<Application> application_;
  int folder_type_;
};

class Folder {
 public:
  Folder(std::shared_ptr<Application> application, int folder_type)
      : application_(std::move(application)), folder_type_(folder_type) {}
  pim::Items Items() const;
  // Shows the folder in a new explorer, which becomes the active window.
  void Display();

 private:
  std::shared_ptr<Application> application_;
  int folder_type_;
};

class Namespace {
 public:
  explicit Namespace(std::shared_ptr<Application> application) : application_(std::move(application)) {}
  // The profile arguments are accepted and not used: there is one store.
  void Logon();
  // 9 (calendar) or 10 (contacts); other folders fail.
  std::shared_ptr<Folder> GetDefaultFolder(int folder_type);

 private:
  std::shared_ptr<Application> application_;
};

class Application : public std::enable_shared_from_this<Application> {
 public:
  // The running application, or a new one on the two directories (which
  // must exist); throws PimError when another process holds them.
  static std::shared_ptr<Application> Create(const std::string& contacts_dir, const std::string& calendar_dir);

  // "MAPI" only.
  std::shared_ptr<Namespace> GetNamespace(const std::string& type);
  // 1 appointment, 2 contact (7 a distribution list, for fixtures); saved
  // into the default folder of its kind.
  std::shared_ptr<Item> CreateItem(int item_type);
  // The window shown last, or null before any.
  std::shared_ptr<Window> ActiveWindow();
  // Closes the windows, drops the folders and their locks.
  void Quit();

  // For the folder and namespace objects.
  std::shared_ptr<FolderState> FolderOf(int folder_type);
  void ShowWindow(std::shared_ptr<Window> window);

  Application(const std::string& contacts_dir, const std::string& calendar_dir);

 private:
  void CheckRunning() const;

  std::string contacts_dir_, calendar_dir_;
  std::shared_ptr<FolderState> contacts_, calendar_;
  std::shared_ptr<Window> active_window_;
  bool quit_ = false;
};

}  // namespace platform::pim

#endif  // PLATFORM_PIM_APPLICATION_H_
