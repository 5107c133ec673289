/*
 * Keeps one application running in the process and hands out light objects that lead back to it.
 * Namespaces, folders and item lists reach the contacts or calendar state through FolderOf on each
 * use, and FolderOf fails once the application quit, so objects that outlive Quit throw instead of
 * showing old data. ReadItemFile turns stored text into a contact, a distribution list or an
 * appointment.
 */
#include "platform/pim/application.h"

#include "platform/pim/pim_error.h"

namespace platform::pim {

namespace {

// The running application: kept until Quit, as the desktop PIM keeps
// running when its callers let go of it.
std::shared_ptr<Application>& RunningApplication() {
  static std::shared_ptr<Application> running;
  return running;
}

}  // namespace

std::shared_ptr<Item> ReadItemFile(const std::shared_ptr<FolderState>& folder, const std::string& name,
                                   std::string_view text) {
  const std::vector<ContentLine> lines = ParseContentLines(text);
  std::shared_ptr<Item> item;
  if (folder->folder_type() == kContactsFolder) {
    if (IsGroupCard(lines)) {
      // For a group card this is the check that refuses a text; contacts and appointments are
      // refused by their own Parse.
      if (lines.empty() || lines.front().name != "BEGIN") return nullptr;
      auto list = std::make_shared<DistListItem>(folder);
      list->Parse(lines);
      item = list;
    } else {
      auto contact = std::make_shared<ContactItem>(folder);
      if (!contact->Parse(lines)) return nullptr;
      item = contact;
    }
  } else {
    auto appointment = std::make_shared<AppointmentItem>(folder);
    if (!appointment->Parse(lines)) return nullptr;
    item = appointment;
  }
  item->file_name_ = name;
  // A text without a UID gets one in memory; nothing here writes it back to the file.
  if (item->uid_.empty()) item->uid_ = NewUid();
  return item;
}

void Window::SetWindowState(int state) {
  if (state < 0 || state > 2) ThrowPimError(kInvalidArgument, "The window state is 0, 1 or 2.");
  state_ = state;
}

int Items::Count() const { return static_cast<int>(application_->FolderOf(folder_type_)->Items().size()); }

std::shared_ptr<pim::Item> Items::Item(int index) const {
  // `items` refers into the folder state, so this shared pointer is held for as long as the
  // reference is used.
  const auto folder = application_->FolderOf(folder_type_);
  const auto& items = folder->Items();
  // Indexes start at 1: with three items, 1 to 3 are valid and read slots 0 to 2, while 0 and 4
  // throw.
  if (index < 1 || index > static_cast<int>(items.size()))
    ThrowPimError(kBadIndex, "The item index " + std::to_string(index) + " is out of range.");
  return items[static_cast<size_t>(index - 1)];
}

Items Folder::Items() const {
  application_->FolderOf(folder_type_);  // fails once the application quit
  return pim::Items(application_, folder_type_);
}

void Folder::Display() { application_->ShowWindow(std::make_shared<Explorer>()); }

void Namespace::Logon() { application_->FolderOf(kContactsFolder); }

std::shared_ptr<Folder> Namespace::GetDefaultFolder(int folder_type) {
  // Called for its checks alone: an unknown type fails here rather than on the folder's first use.
  application_->FolderOf(folder_type);
  return std::make_shared<Folder>(application_, folder_type);
}

Application::Application(const std::string& contacts_dir, const std::string& calendar_dir)
    : contacts_dir_(contacts_dir), calendar_dir_(calendar_dir) {
  contacts_ = std::make_shared<FolderState>(kContactsFolder, contacts_dir, ".vcf");
  calendar_ = std::make_shared<FolderState>(kCalendarFolder, calendar_dir, ".ics");
}

std::shared_ptr<Application> Application::Create(const std::string& contacts_dir, const std::string& calendar_dir) {
  auto& running = RunningApplication();
  if (running) {
    // Compared as text, so the same directory written with a trailing slash counts as another one.
    if (running->contacts_dir_ != contacts_dir || running->calendar_dir_ != calendar_dir)
      ThrowPimError(kFail, "The application is already running on other directories.");
    return running;
  }
  running = std::make_shared<Application>(contacts_dir, calendar_dir);
  return running;
}

void Application::CheckRunning() const {
  if (quit_) ThrowPimError(kFail, "The application has quit.");
}

std::shared_ptr<Namespace> Application::GetNamespace(const std::string& type) {
  CheckRunning();
  if (type != "MAPI") ThrowPimError(kInvalidArgument, "The only namespace is MAPI.");
  return std::make_shared<Namespace>(shared_from_this());
}

std::shared_ptr<Item> Application::CreateItem(int item_type) {
  CheckRunning();
  switch (item_type) {
    case kAppointmentItemType: return std::make_shared<AppointmentItem>(calendar_);
    case kContactItemType: return std::make_shared<ContactItem>(contacts_);
    case kDistListItemType: return std::make_shared<DistListItem>(contacts_);
    default: ThrowPimError(kInvalidArgument, "Items of type " + std::to_string(item_type) + " cannot be made.");
  }
}

std::shared_ptr<Window> Application::ActiveWindow() {
  CheckRunning();
  // Null until a window is first shown.
  return active_window_;
}

void Application::Quit() {
  CheckRunning();
  // Set before the folders are dropped, so FolderOf throws from here on instead of returning null.
  // A second Quit throws as well.
  quit_ = true;
  active_window_.reset();
  contacts_.reset();
  calendar_.reset();
  // Last, since the slot may hold the final reference and clearing it then destroys this object.
  // Afterwards Create can start a new application, on other directories too.
  if (RunningApplication().get() == this) RunningApplication().reset();
}

std::shared_ptr<FolderState> Application::FolderOf(int folder_type) {
  CheckRunning();
  if (folder_type == kContactsFolder) return contacts_;
  if (folder_type == kCalendarFolder) return calendar_;
  ThrowPimError(kNotFound, "The store has no default folder " + std::to_string(folder_type) + ".");
}

void Application::ShowWindow(std::shared_ptr<Window> window) {
  CheckRunning();
  active_window_ = std::move(window);
}

}  // namespace platform::pim
