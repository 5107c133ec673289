/*
 * Implements user properties, the saving and deleting of items, the loading of folders and the
 * property lines of item files. An item finds its folder through a weak pointer and writes through
 * the folder's directory; its file name is empty until the first save succeeds, which is how Save
 * tells a new item from a stored one. UserProperty objects are thin handles on data shared with
 * the property list, so a value set through one shows through the others and in the next save.
 */
#include "platform/pim/pim_item.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/files/file_system.h"
#include "platform/pim/pim_error.h"
#include "platform/service/secret_key.h"

namespace platform::pim {

double UserProperty::ValueNumber() const {
  double number = 0;
  const char* begin = data_->value.data();
  const char* end = begin + data_->value.size();
  // from_chars stops at the first character that does not fit, so the end pointer is compared too:
  // "12x" would otherwise pass as 12.
  const auto result = std::from_chars(begin, end, number);
  if (data_->value.empty() || result.ec != std::errc() || result.ptr != end)
    ThrowPimError(kTypeMismatch, "The value of " + data_->name + " is no number.");
  return number;
}

void UserProperty::SetValue(std::string_view text) {
  if (data_->type == kNumberProperty) {
    double number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
      ThrowPimError(kTypeMismatch, "The property " + data_->name + " takes only numbers.");
    // Storing by way of the double brings the text to its shortest form: "1.50" becomes "1.5". It
    // also refuses "inf" and "nan", which from_chars accepts.
    SetValue(number);
    return;
  }
  data_->value = std::string(text);
}

void UserProperty::SetValue(double number) {
  if (!std::isfinite(number)) ThrowPimError(kInvalidArgument, "The number is not finite.");
  char text[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double:
  // 17.0 gives "17".
  const auto result = std::to_chars(text, text + sizeof text, number);
  data_->value.assign(text, result.ptr);
}

std::shared_ptr<UserProperty> UserProperties::Item(int index) const {
  if (index < 1 || index > Count()) ThrowPimError(kBadIndex, "The user property index is out of range.");
  // The handle shares the data, so it still works after the property is removed from the list.
  return std::make_shared<UserProperty>((*list_)[static_cast<size_t>(index - 1)]);
}

std::shared_ptr<UserProperty> UserProperties::Add(const std::string& name, int type, bool) {
  // Looked up before the checks: an existing name is answered whatever type was asked for.
  if (auto existing = Find(name)) return existing;
  if (name.empty()) ThrowPimError(kInvalidArgument, "A user property needs a name.");
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      ThrowPimError(kInvalidArgument, "A user property name cannot hold control characters.");
  if (type != kTextProperty && type != kNumberProperty)
    ThrowPimError(kInvalidArgument, "User properties are of type 1 (text) or 3 (number).");
  auto data = std::make_shared<UserPropertyData>();
  data->name = name;
  data->type = type;
  // An empty value would make ValueNumber fail on a new number property.
  if (type == kNumberProperty) data->value = "0";
  list_->push_back(data);
  return std::make_shared<UserProperty>(data);
}

std::shared_ptr<UserProperty> UserProperties::Find(const std::string& name) const {
  for (const auto& data : *list_)
    if (data->name == name) return std::make_shared<UserProperty>(data);
  return nullptr;
}

void UserProperties::Remove(int index) {
  if (index < 1 || index > Count()) ThrowPimError(kBadIndex, "The user property index is out of range.");
  list_->erase(list_->begin() + (index - 1));
}

Item::Item(ItemKind kind, const std::shared_ptr<FolderState>& folder)
    : folder_(folder), kind_(kind), created_(LocalFromUtc(CurrentFileTime().seconds)) {}

std::shared_ptr<FolderState> Item::OwnFolder() const {
  auto folder = folder_.lock();
  if (!folder) ThrowPimError(kFail, "The application that held the item has quit.");
  return folder;
}

void Item::CheckLive() const {
  if (deleted_) ThrowPimError(kFail, "The item was deleted.");
}

LocalTime Item::LastModificationTime() const {
  CheckLive();
  if (file_name_.empty()) return created_;
  return OwnFolder()->directory().ModifiedTime(file_name_);
}

void Item::Save() {
  CheckLive();
  auto folder = OwnFolder();
  const bool is_new = file_name_.empty();
  if (is_new) folder->Items();  // read the folder before the new file is there
  const int64_t now = CurrentFileTime().seconds;
  const std::string name = is_new ? uid_ + folder->directory().extension() : file_name_;
  // One time serves for both the stamp in the text and the file's modification time, so the two
  // agree.
  folder->directory().Write(name, Serialize(now), now);
  // Reached only when Write did not throw, so a failed first save leaves the item new. Had the
  // folder not been loaded before, its first load would find this file and add a second object for
  // it.
  if (is_new) {
    file_name_ = name;
    folder->Append(shared_from_this());
  }
}

void Item::Delete() {
  CheckLive();
  auto folder = OwnFolder();
  // An item that was never saved has no file and is not in the folder's list; it is just marked.
  // If removing the file throws, the item stays live.
  if (!file_name_.empty()) {
    folder->directory().Remove(file_name_);
    folder->Remove(this);
  }
  deleted_ = true;
}

OtherItem::OtherItem(const std::shared_ptr<FolderState>& folder, std::string file_name)
    : Item(ItemKind::kOther, folder) {
  file_name_ = std::move(file_name);
}

void OtherItem::Save() {
  ThrowPimError(kAccessDenied, "The file " + file_name_ + " cannot be read as an item and is not written.");
}

void OtherItem::Delete() {
  ThrowPimError(kAccessDenied, "The file " + file_name_ + " cannot be read as an item and is not deleted.");
}

const std::vector<std::shared_ptr<Item>>& FolderState::Items() {
  if (!loaded_) {
    loaded_ = true;
    for (const std::string& name : directory_.ListItemFiles()) {
      std::string text;
      std::shared_ptr<Item> item;
      if (directory_.Read(name, &text)) item = ReadItemFile(shared_from_this(), name, text);
      // A file that cannot be read or parsed still takes its place in the list, as an item that
      // refuses Save and Delete.
      if (!item) item = std::make_shared<OtherItem>(shared_from_this(), name);
      items_.push_back(std::move(item));
    }
  }
  return items_;
}

void FolderState::Append(const std::shared_ptr<Item>& item) { items_.push_back(item); }

void FolderState::Remove(const Item* item) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->get() == item) {
      items_.erase(it);
      return;
    }
  }
}

std::string NewUid() {
  unsigned char bytes[16];
  RandomBytes(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string uid;
  for (unsigned char b : bytes) {
    // High half first: byte 0x3F gives "3f", so 16 bytes make 32 digits.
    uid += kHex[b >> 4];
    uid += kHex[b & 15];
  }
  return uid;
}

void AppendUserPropertyLines(std::string* out, const UserPropertyList& list) {
  for (const auto& data : list) {
    AppendFolded(out, "X-FENWARP-USERPROP;X-NAME=" + QuoteParam(data->name) +
                          ";X-TYPE=" + std::to_string(data->type) + ":" + EscapeText(data->value));
  }
}

bool ReadUserPropertyLine(const ContentLine& line, UserPropertyList* list) {
  if (line.name != "X-FENWARP-USERPROP") return false;
  auto data = std::make_shared<UserPropertyData>();
  // A parameter cannot carry control bytes, so a name never has them.
  for (char c : DecodeCaret(line.Param("X-NAME")))
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) data->name += c;
  // A type other than "3", or none, is read as text.
  data->type = line.Param("X-TYPE") == "3" ? kNumberProperty : kTextProperty;
  data->value = UnescapeText(line.value);
  if (data->name.empty()) return false;  // kept as an unknown line
  // The first line of a name wins; a later one is refused and not added to the list.
  for (const auto& existing : *list)
    if (existing->name == data->name) return false;
  list->push_back(std::move(data));
  return true;
}

std::string FormatUtcStamp(int64_t utc_seconds) {
  const time_t t = static_cast<time_t>(utc_seconds);
  std::tm fields{};
  ::gmtime_r(&t, &fields);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  return text;
}

}  // namespace platform::pim
