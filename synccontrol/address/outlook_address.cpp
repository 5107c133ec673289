/*
 * Walks the items of the contacts folder from last to first and handles each contact by the number
 * stored in its user property. ClassifyChanges compares those numbers with local_to_server_ to
 * fill added_, updated_ and deleted_ids_, so the relation map and the timestamp have to be set
 * before it runs. AssignLocalId draws new numbers and notes each stored one in assigned_, from
 * which RevokeAssignedIds undoes them. Clear empties that list as well, so revoking has to come
 * before clearing.
 */
#include "synccontrol/address/outlook_address.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/base/sync_constants.h"
#include "synccontrol/base/window_registry_mgr.h"

namespace synccontrol {
namespace {

using platform::pim::ContactItem;

constexpr const char* kCategoriesProperty = "Categories";

std::string RecordIdName() {
  std::string name;
  BstrToString(kRecordIdPropertyName, &name);
  return name;
}

// The contacts folder's items: namespace "MAPI", logon, default folder 10.
std::shared_ptr<platform::pim::Items> OpenContactItems(const std::shared_ptr<platform::pim::Application>& app) {
  // Throws instead of answering null, so each caller runs this inside a try block or
  // AnswerOrReport.
  if (!app) throw ComError(E_POINTER, "The desktop PIM is not connected");
  std::shared_ptr<platform::pim::Namespace> space = app->GetNamespace("MAPI");
  space->Logon();
  return std::make_shared<platform::pim::Items>(space->GetDefaultFolder(platform::pim::kContactsFolder)->Items());
}

// Items are numbered from 1. The cast gives null for an item that is not a contact, and the loops
// skip those.
ContactRef ContactAt(const platform::pim::Items& items, int index) {
  return std::dynamic_pointer_cast<ContactItem>(items.Item(index));
}

}  // namespace

// The two names and the categories have numbers outside 0 to 37, so they are tested before the
// range check, which would answer null for them. The other numbers are shifted by 3 in the table:
// 0 reads entry 3, 14 entry 17 and 37 entry 40.
const char* COutlookAddressImp::FieldPropertyName(int number) {
  if (number == kFirstNameField) return platform::pim::kContactPropertyNames[0];
  if (number == kLastNameField) return platform::pim::kContactPropertyNames[1];
  if (number == kCategoriesField) return kCategoriesProperty;
  if (number < 0 || number >= kContactFieldCount) return nullptr;
  return platform::pim::kContactPropertyNames[static_cast<size_t>(number) + 3];
}

std::shared_ptr<platform::pim::Application> COutlookAddressImp::Application() const {
  return CConnection::GetInstance().GetApplication();
}

HRESULT COutlookAddressImp::Open() { return CConnection::GetInstance().ConnectOutlook(); }

HRESULT COutlookAddressImp::Close() { return CConnection::GetInstance().DisconnectOutlook(); }

HRESULT COutlookAddressImp::DeleteAllContacts() {
  return AnswerOrReport([&]() -> HRESULT {
    std::shared_ptr<platform::pim::Items> items = OpenContactItems(Application());
    // Counting down keeps the indexes still to come valid. Counting up, a delete would move the
    // next item into the gap and the loop would step over it.
    for (int index = items->Count(); index >= 1; --index) {
      ContactRef contact = ContactAt(*items, index);
      if (!contact) continue;
      std::string first, last, mail;
      int32_t local_id = 0;
      // The values are read before Delete because the log entry needs them. When a read fails its
      // text stays empty or the id stays 0, and the contact is still logged and deleted.
      GetField(contact, &first, kFirstNameField);
      GetField(contact, &last, kLastNameField);
      GetField(contact, &mail, kFirstMailField);
      GetLocalId(contact, &local_id);
      CLogReport::GetAddressReport().AddDeleted(
          CLogReportAddressNode(0, local_id, first, last, mail, kOutlookSide));
      contact->Delete();
    }
    return S_OK;
  });
}

std::shared_ptr<platform::pim::Items> COutlookAddressImp::GetContactItems() {
  try {
    return OpenContactItems(Application());
  } catch (...) {
    ReportCurrentException();
    return nullptr;
  }
}

std::string COutlookAddressImp::GetFirstCategory(const ContactRef& contact) {
  try {
    if (!contact) return {};
    const std::string& categories = contact->Get(kCategoriesProperty);
    if (categories.empty()) return {};
    // The PIM writes "a, b": a comma and the blank after it part two names.
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
      const size_t comma = categories.find(',', from);
      pieces.push_back(categories.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      // In "b, a" the comma is at 1, so the next name starts at 3. The minimum matters when the
      // comma comes last: for "a," comma + 2 is 3 but the size is 2, and substr throws for a start
      // beyond the size.
      from = std::min(comma + 2, categories.size());
    }
    std::sort(pieces.begin(), pieces.end());
    std::string text;
    // The loop stores at least one piece before it can end, so front() is valid here.
    AnsiToUtf8(pieces.front(), &text);
    return text;
  } catch (...) {
    ReportCurrentException();
    return {};
  }
}

ContactRef COutlookAddressImp::CreateContact(int32_t* local_id) {
  try {
    std::shared_ptr<platform::pim::Application> app = Application();
    if (!app) throw ComError(E_POINTER, "The desktop PIM is not connected");
    ContactRef contact = std::dynamic_pointer_cast<ContactItem>(app->CreateItem(platform::pim::kContactItemType));
    if (!contact) throw ComError(E_FAIL, "The desktop PIM made no contact");
    // The new contact is also noted in assigned_ with an earlier id of 0, so RevokeAssignedIds
    // covers it too. A null local_id fails here, and the caller gets no contact.
    if (!Succeeded(AssignLocalId(contact, local_id))) {
      // A contact without an id would come back as a new one at the next
      // two-way run: none is left behind.
      if (!contact->FileName().empty()) contact->Delete();
      return nullptr;
    }
    contact->Save();
    return contact;
  } catch (...) {
    ReportCurrentException();
    return nullptr;
  }
}

ContactRef COutlookAddressImp::FindContact(int32_t local_id) {
  try {
    std::shared_ptr<platform::pim::Items> items = OpenContactItems(Application());
    for (int index = items->Count(); index >= 1; --index) {
      ContactRef contact = ContactAt(*items, index);
      if (!contact) continue;
      int32_t id = 0;
      GetLocalId(contact, &id);
      // GetLocalId leaves 0 when there is no usable id, so a search for 0 would match a contact
      // without one. Callers need to ask for a real id.
      if (id == local_id) return contact;
    }
    return nullptr;
  } catch (...) {
    ReportCurrentException();
    return nullptr;
  }
}

HRESULT COutlookAddressImp::SetField(const ContactRef& contact, const std::string& text, int number) {
  const char* property = FieldPropertyName(number);
  if (!contact || property == nullptr) return E_FAIL;
  try {
    std::string value;
    Utf8ToAnsi(text, &value);
    contact->Set(property, value);
    return S_OK;
  } catch (const platform::pim::PimError& error) {
    ReportCurrentException();
    // The PIM's own code is handed back, so callers should test with Succeeded and not compare
    // with E_FAIL.
    return error.hresult();
  } catch (...) {
    ReportCurrentException();
    return E_FAIL;
  }
}

HRESULT COutlookAddressImp::GetField(const ContactRef& contact, std::string* text, int number) {
  const char* property = FieldPropertyName(number);
  if (text == nullptr || !contact || property == nullptr) return E_FAIL;
  try {
    const std::string& value = contact->Get(property);
    AnsiToUtf8(value, text);
    return S_OK;
  } catch (const platform::pim::PimError& error) {
    ReportCurrentException();
    return error.hresult();
  } catch (...) {
    ReportCurrentException();
    return E_FAIL;
  }
}

HRESULT COutlookAddressImp::AssignLocalId(const ContactRef& contact, int32_t* local_id) {
  if (local_id == nullptr) return E_POINTER;
  *local_id = -1;
  if (!contact) return E_FAIL;
  return AnswerOrReport([&]() -> HRESULT {
    int32_t before = 0;
    // Read before the new number replaces it. A result of 0 later tells RevokeAssignedIds to
    // remove the property and write nothing back.
    GetLocalId(contact, &before);
    int id = 0;
    const HRESULT drawn = CWindowRegistryMgr::GetInstance().NextAddressId(&id);
    if (!Succeeded(drawn)) return E_FAIL;
    *local_id = id;
    // From here on *local_id holds the drawn number even if writing or saving fails, so callers
    // must go by the result and not by the number.
    platform::pim::UserProperties properties = contact->GetUserProperties();
    std::shared_ptr<platform::pim::UserProperty> property =
        properties.Add(RecordIdName(), kLocalIdPropertyType, true);
    property->SetValue(static_cast<double>(id));
    contact->Save();
    // Reached only when Save has not thrown, so the list holds just the contacts whose new id was
    // stored.
    assigned_.emplace_back(contact, before);
    return drawn;
  });
}

HRESULT COutlookAddressImp::GetLocalId(const ContactRef& contact, int32_t* local_id) {
  if (local_id == nullptr) return E_POINTER;
  *local_id = 0;
  if (!contact) return E_FAIL;
  return AnswerOrReport([&]() -> HRESULT {
    const std::string name = RecordIdName();
    platform::pim::UserProperties properties = contact->GetUserProperties();
    const int count = properties.Count();
    for (int index = 1; index <= count; ++index) {
      std::shared_ptr<platform::pim::UserProperty> property = properties.Item(index);
      if (property->Name() != name) continue;
      const double value = property->ValueNumber();
      // Casting a double that is not finite or does not fit is undefined, so such a value counts
      // as no id: 2147483648 leaves 0, and ClassifyChanges then draws a new id. A fraction is cut
      // off, 7.9 giving 7.
      if (!std::isfinite(value) || value < INT32_MIN || value > INT32_MAX) return E_FAIL;
      *local_id = static_cast<int32_t>(value);
      return S_OK;
    }
    return E_FAIL;
  });
}

// Suppose the relation map knows 5 and 6, and the folder holds contacts with 5, with 9 and with no
// id. Then 5 is updated if it changed after the timestamp, 9 is deleted from the folder, the one
// without an id is added under a new number, and 6 goes to deleted_ids_.
HRESULT COutlookAddressImp::ClassifyChanges() {
  return AnswerOrReport([&]() -> HRESULT {
    std::shared_ptr<platform::pim::Items> items = OpenContactItems(Application());
    // The stored timestamp is UTC and is converted once, so that it can be compared with the
    // modification times below.
    const platform::pim::LocalTime since = platform::pim::LocalFromUtc(timestamp_);
    std::set<int32_t> seen;
    for (int index = items->Count(); index >= 1; --index) {
      ContactRef contact = ContactAt(*items, index);
      if (!contact) continue;
      int32_t local_id = 0;
      GetLocalId(contact, &local_id);
      if (local_id > 0) seen.insert(local_id);
      if (local_id == 0) {
        int32_t new_id = 0;
        if (Succeeded(AssignLocalId(contact, &new_id))) added_[new_id] = contact;
        continue;
      }
      // With an empty relation map, each contact that already has an id ends up here and is
      // deleted, so SetLocalToServerMap must have been called first.
      if (local_to_server_.find(local_id) == local_to_server_.end()) {
        // An id the relation table does not know: the contact belonged to
        // a sync whose relations are gone.
        contact->Delete();
        continue;
      }
      if (contact->LastModificationTime() > since) updated_[local_id] = contact;
    }
    for (const auto& [local_id, server_id] : local_to_server_) {
      // Ids are appended, so a second pass without Clear would list the same id twice.
      if (seen.count(local_id) == 0) deleted_ids_.push_back(local_id);
    }
    return S_OK;
  });
}

// Merges and does not replace: {1:10, 2:20} given {2:21} becomes {1:10, 2:21}. Call Clear first to
// be rid of old pairs.
void COutlookAddressImp::SetServerToLocalMap(const IdMap& map) {
  for (const auto& [key, value] : map) server_to_local_[key] = value;
}

void COutlookAddressImp::SetLocalToServerMap(const IdMap& map) {
  for (const auto& [key, value] : map) local_to_server_[key] = value;
}

void COutlookAddressImp::Clear() {
  server_to_local_.clear();
  local_to_server_.clear();
  added_.clear();
  updated_.clear();
  deleted_ids_.clear();
  assigned_.clear();
}

HRESULT COutlookAddressImp::RevokeAssignedIds() {
  HRESULT result = S_OK;
  const std::string name = RecordIdName();
  // Last first, so a contact given two ids in one run ends with its first.
  for (auto it = assigned_.rbegin(); it != assigned_.rend(); ++it) {
    // A contact that had no id and got 8 and then 9 has entries with 0 and 8. Taken backwards, 8
    // is written and then removed; taken forwards, it would wrongly keep 8.
    const auto& [contact, before] = *it;
    // The try block sits inside the loop so that one failing contact does not keep the others from
    // getting their ids back.
    try {
      platform::pim::UserProperties properties = contact->GetUserProperties();
      // Counts down because Remove shifts the later indexes. The property is gone before the
      // earlier id is added again.
      for (int index = properties.Count(); index >= 1; --index) {
        if (properties.Item(index)->Name() == name) properties.Remove(index);
      }
      if (before != 0) properties.Add(name, kLocalIdPropertyType, true)->SetValue(static_cast<double>(before));
      contact->Save();
    } catch (...) {
      // A contact deleted in the run has nothing to give back.
      ReportCurrentException();
      result = E_FAIL;
    }
  }
  // Entries that failed are dropped too, so a second call does not try them again.
  assigned_.clear();
  return result;
}

}  // namespace synccontrol
