// The items of the PIM stand-in's folders and what they share: the entry id
// (the item's UID), the modification time (its file's), user properties,
// saving and deleting through the folder's directory.
//
// Objects are shared: a folder keeps its items, and every caller that asks
// for an item gets the same object, so a change made through one reference
// shows through all. A folder reads its directory at the first read of its
// items, in file-name order; an item saved for the first time is appended
// and a deleted one taken out, so later indexes shift.
#ifndef PLATFORM_PIM_PIM_ITEM_H_
#define PLATFORM_PIM_PIM_ITEM_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pim/content_line.h"
#include "platform/pim/item_directory.h"
#include "platform/pim/pim_time.h"

namespace platform::pim {

class Item;

enum class ItemKind { kContact, kDistList, kAppointment, kOther };

// The folder numbers of the desktop PIM's default folders.
inline constexpr int kCalendarFolder = 9;
inline constexpr int kContactsFolder = 10;

class FolderState : public std::enable_shared_from_this<FolderState> {
 public:
  FolderState(int folder_type, std::string path, std::string extension)
      : folder_type_(folder_type), directory_(std::move(path), std::move(extension)) {}

  int folder_type() const { return folder_type_; }
  ItemDirectory& directory() { return directory_; }
  // The items, read from the directory at the first call.
  const std::vector<std::shared_ptr<Item>>& Items();
  void Append(const std::shared_ptr<Item>& item);
  void Remove(const Item* item);

 private:
  int folder_type_;
  ItemDirectory directory_;
  bool loaded_ = false;
  std::vector<std::shared_ptr<Item>> items_;
};

// User property types the stand-in keeps.
inline constexpr int kTextProperty = 1;
inline constexpr int kNumberProperty = 3;

struct UserPropertyData {
  std::string name;
  int type = kTextProperty;
  std::string value;  // a number as its shortest text
};
using UserPropertyList = std::vector<std::shared_ptr<UserPropertyData>>;

class UserProperty {
 public:
  explicit UserProperty(std::shared_ptr<UserPropertyData> data) : data_(std::move(data)) {}
  const std::string& Name() const { return data_->name; }
  int Type() const { return data_->type; }
  // The value as text (a number in its shortest form).
  const std::string& ValueText() const { return data_->value; }
  // The value as a number; a text that is none fails.
  double ValueNumber() const;
  // A number property refuses a text that is no number.
  void SetValue(std::string_view text);
  void SetValue(double number);

 private:
  std::shared_ptr<UserPropertyData> data_;
};

class UserProperties {
 public:
  explicit UserProperties(std::shared_ptr<UserPropertyList> list) : list_(std::move(list)) {}
  int Count() const { return static_cast<int>(list_->size()); }
  // 1-based.
  std::shared_ptr<UserProperty> Item(int index) const;
  // The property of the name (compared case-sensitively) when it exists,
  // its type unchanged; else a new one of the type (text or number).
  std::shared_ptr<UserProperty> Add(const std::string& name, int type, bool add_to_folder_fields = true);
  // The property of the name, or null.
  std::shared_ptr<UserProperty> Find(const std::string& name) const;
  void Remove(int index);

 private:
  std::shared_ptr<UserPropertyList> list_;
};

class Item : public std::enable_shared_from_this<Item> {
 public:
  virtual ~Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  ItemKind Kind() const { return kind_; }
  // The UID; an item read without one has one made at once, and written at
  // its first save.
  virtual std::string EntryID() const { return uid_; }
  // The file's modification time, whole seconds, local.
  virtual LocalTime LastModificationTime() const;
  virtual void Save();
  virtual void Delete();
  // The item's file name, empty before its first save.
  const std::string& FileName() const { return file_name_; }

 protected:
  Item(ItemKind kind, const std::shared_ptr<FolderState>& folder);
  // The folder; throws once the application has quit.
  std::shared_ptr<FolderState> OwnFolder() const;
  // The file's text, stamped with the save's time.
  virtual std::string Serialize(int64_t now_utc) const = 0;
  void CheckLive() const;

  // Weak: the folder keeps its items, and they die with the application.
  std::weak_ptr<FolderState> folder_;
  std::string file_name_;
  std::string uid_;
  bool deleted_ = false;

 private:
  ItemKind kind_;
  LocalTime created_;

  friend class FolderState;
  friend std::shared_ptr<Item> ReadItemFile(const std::shared_ptr<FolderState>&, const std::string&,
                                            std::string_view);
};

// A file of the folder that cannot be read as an item of its kind: it
// answers no item interface and is never written or deleted.
class OtherItem : public Item {
 public:
  OtherItem(const std::shared_ptr<FolderState>& folder, std::string file_name);
  std::string EntryID() const override { return file_name_; }
  void Save() override;
  void Delete() override;

 private:
  std::string Serialize(int64_t) const override { return {}; }
};

// Reads an item file of the folder's kind; null when it is none.
std::shared_ptr<Item> ReadItemFile(const std::shared_ptr<FolderState>& folder, const std::string& name,
                                   std::string_view text);

// 32 random hex digits: the UID and file name of a new item.
std::string NewUid();

// The user property lines of vCard and iCalendar files.
void AppendUserPropertyLines(std::string* out, const UserPropertyList& list);
// True when the line is one; it is then added to the list.
bool ReadUserPropertyLine(const ContentLine& line, UserPropertyList* list);
// "20270104T090000Z"
std::string FormatUtcStamp(int64_t utc_seconds);

}  // namespace platform::pim

#endif  // PLATFORM_PIM_PIM_ITEM_H_
