// Contacts and distribution lists of the contacts folder, kept as vCard
// files (3.0 written; 3.0 and 4.0 read; UTF-8).
//
// A contact answers the desktop PIM's contact properties by name: the names,
// the 38 fields the sync offers and "Categories" ("a, b"). Each maps onto a
// vCard line; a second field of one type (Business2, Home2, Email2, Email3)
// is marked with X-FENWARP-FIELD, and lines without the mark fill the free
// fields of their type in file order. Lines, parameters and components the
// model does not hold are written back as they came.
#ifndef PLATFORM_PIM_CONTACT_ITEM_H_
#define PLATFORM_PIM_CONTACT_ITEM_H_

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pim/pim_item.h"

namespace platform::pim {

// The contact properties in order: FirstName, LastName, Categories, then
// the 38 fields of the sync (CompanyName .. Body).
inline constexpr size_t kContactPropertyCount = 41;
extern const std::array<const char*, kContactPropertyCount> kContactPropertyNames;

class ContactItem : public Item {
 public:
  explicit ContactItem(const std::shared_ptr<FolderState>& folder);

  // Throws PimError (unknown name) for a name that is no contact property.
  const std::string& Get(std::string_view property) const;
  void Set(std::string_view property, std::string_view value);
  // The property's index in kContactPropertyNames, or -1.
  static int PropertyIndex(std::string_view property);

  UserProperties GetUserProperties() { return UserProperties(user_properties_); }

  // Reads a vCard whose kind is no group; false when the text is no vCard.
  bool Parse(const std::vector<ContentLine>& lines);

 private:
  std::string Serialize(int64_t now_utc) const override;

  struct Extras {
    std::string group;
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<std::string> components;  // components the model leaves alone
  };

  std::array<std::string, kContactPropertyCount> values_;
  std::array<Extras, kContactPropertyCount> extras_;
  Extras n_extras_, org_extras_;
  std::string kept_fn_;  // written when there are no names
  std::vector<ContentLine> kept_;
  std::shared_ptr<UserPropertyList> user_properties_ = std::make_shared<UserPropertyList>();
};

// A contact group: it answers no contact interface, only its name.
class DistListItem : public Item {
 public:
  explicit DistListItem(const std::shared_ptr<FolderState>& folder);
  const std::string& DLName() const { return name_; }
  void SetDLName(std::string_view name);
  void Parse(const std::vector<ContentLine>& lines);

 private:
  std::string Serialize(int64_t now_utc) const override;

  std::string name_;
  std::vector<ContentLine> kept_;
};

// Whether the lines are a vCard of a group.
bool IsGroupCard(const std::vector<ContentLine>& lines);

}  // namespace platform::pim

#endif  // PLATFORM_PIM_CONTACT_ITEM_H_
