// The desktop PIM's side of the address sync: the contacts of the default
// contacts folder, read, made, changed and deleted through the PIM's object
// model, each synced contact carrying its local id in the user property
// "VelkarRecordID", and sorted into added, updated and deleted ones since
// the last sync.
//
// Texts go in and out as UTF-8 (the control's "ANSI" form is UTF-8 too, so
// the conversions only check the text). Contacts are addressed by field
// number: -1 and -2 the names, 14680063 the categories, 0 to 37 the fields
// the server's settings map. Every operation that calls the PIM catches
// what it raises, reports it to the error reporter and answers E_FAIL or a
// null reference; nothing is cached between operations but the contacts of
// the two change maps.
#ifndef SYNCCONTROL_ADDRESS_OUTLOOK_ADDRESS_H_
#define SYNCCONTROL_ADDRESS_OUTLOOK_ADDRESS_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/pim/application.h"
#include "platform/pim/contact_item.h"
#include "synccontrol/base/com_types.h"

namespace synccontrol {

using ContactRef = std::shared_ptr<platform::pim::ContactItem>;
using ContactMap = std::map<int32_t, ContactRef>;
using IdMap = std::map<int32_t, int32_t>;

// The field numbers of the contact properties besides 0 to 37.
inline constexpr int kFirstNameField = -1;
inline constexpr int kLastNameField = -2;
inline constexpr int kCategoriesField = 0xDFFFFF;
inline constexpr int kFirstMailField = 14;
inline constexpr int kContactFieldCount = 38;
// The user property type of a local id (a number).
inline constexpr int kLocalIdPropertyType = 3;

class COutlookAddressIf {
 public:
  virtual ~COutlookAddressIf() = default;
  virtual HRESULT Open() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT DeleteAllContacts() = 0;
  virtual std::shared_ptr<platform::pim::Items> GetContactItems() = 0;
  virtual std::string GetFirstCategory(const ContactRef& contact) = 0;
  virtual ContactRef CreateContact(int32_t* local_id) = 0;
  virtual ContactRef FindContact(int32_t local_id) = 0;
  virtual HRESULT SetField(const ContactRef& contact, const std::string& text, int number) = 0;
  virtual HRESULT GetField(const ContactRef& contact, std::string* text, int number) = 0;
  virtual HRESULT AssignLocalId(const ContactRef& contact, int32_t* local_id) = 0;
  virtual HRESULT GetLocalId(const ContactRef& contact, int32_t* local_id) = 0;
  virtual HRESULT ClassifyChanges() = 0;
  virtual ContactMap& GetUpdatedContacts() = 0;
  virtual ContactMap& GetAddedContacts() = 0;
  virtual std::list<int32_t>& GetDeletedIds() = 0;
  virtual IdMap& GetServerToLocalMap() = 0;
  virtual IdMap& GetLocalToServerMap() = 0;
  virtual void SetServerToLocalMap(const IdMap& map) = 0;
  virtual void SetLocalToServerMap(const IdMap& map) = 0;
  virtual int32_t GetTimestamp() = 0;
  virtual void SetTimestamp(int32_t timestamp) = 0;
  virtual void Clear() = 0;
};

class COutlookAddressImp : public COutlookAddressIf {
 public:
  COutlookAddressImp() = default;
  ~COutlookAddressImp() override = default;

  HRESULT Open() override;
  HRESULT Close() override;
  // Every contact of the folder, last to first, logged as deleted on the
  // desktop and deleted.
  HRESULT DeleteAllContacts() override;
  // Null when the folder cannot be opened.
  std::shared_ptr<platform::pim::Items> GetContactItems() override;
  // The category first in byte order; empty for none or a null contact.
  std::string GetFirstCategory(const ContactRef& contact) override;
  // A saved contact with a new local id (exactly one id drawn), or null.
  ContactRef CreateContact(int32_t* local_id) override;
  // The last contact of the folder whose local id is the one asked for.
  ContactRef FindContact(int32_t local_id) override;
  // Not saved here; E_FAIL for a null contact or an unknown number.
  HRESULT SetField(const ContactRef& contact, const std::string& text, int number) override;
  // `text` is left as it was when the read fails.
  HRESULT GetField(const ContactRef& contact, std::string* text, int number) override;
  // Draws the next address id, writes it into "VelkarRecordID" and saves;
  // E_FAIL (and -1) when no id could be drawn. The contact's earlier id is
  // kept for RevokeAssignedIds.
  HRESULT AssignLocalId(const ContactRef& contact, int32_t* local_id) override;
  // 0 and E_FAIL without the property.
  HRESULT GetLocalId(const ContactRef& contact, int32_t* local_id) override;
  HRESULT ClassifyChanges() override;
  ContactMap& GetUpdatedContacts() override { return updated_; }
  ContactMap& GetAddedContacts() override { return added_; }
  std::list<int32_t>& GetDeletedIds() override { return deleted_ids_; }
  IdMap& GetServerToLocalMap() override { return server_to_local_; }
  IdMap& GetLocalToServerMap() override { return local_to_server_; }
  void SetServerToLocalMap(const IdMap& map) override;
  void SetLocalToServerMap(const IdMap& map) override;
  int32_t GetTimestamp() override { return timestamp_; }
  void SetTimestamp(int32_t timestamp) override { timestamp_ = timestamp; }
  // Empties the maps and lists (and the ids assigned in the run); the
  // timestamp stays.
  void Clear() override;

  // Gives every contact that got an id since the last Clear its earlier id
  // back (none: the property is removed) and saves it, so that a run whose
  // upload failed leaves no contact with an id the server never related:
  // the next two-way run would take such a contact for a stale one and
  // delete it. Contacts deleted since are passed over.
  HRESULT RevokeAssignedIds();

  // The property name of the number, or null for an unknown number.
  static const char* FieldPropertyName(int number);

 private:
  std::shared_ptr<platform::pim::Application> Application() const;

  ContactMap added_;
  ContactMap updated_;
  std::list<int32_t> deleted_ids_;
  IdMap server_to_local_;
  IdMap local_to_server_;
  int32_t timestamp_ = 0;
  // Contacts given an id in this run, with the id they had before (0: none).
  std::vector<std::pair<ContactRef, int32_t>> assigned_;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_ADDRESS_OUTLOOK_ADDRESS_H_
