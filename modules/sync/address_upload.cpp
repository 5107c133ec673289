// The address upload: each record a device sends becomes a private card of
// the current user, or changes or deletes one of the user's own private
// cards, the ones the address download lists. Any other card id is passed
// over as not found, so no device reaches another user's cards or the
// office's shared ones.
//
// Item numbers -1 to -11 stand for the standard fields; any other number
// names a custom person item by its id. An empty required item, and a
// required one left out, is stored as "(required)", so the card keeps the
// address book's rule that a required item is never blank.
#include <cstdio>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "modules/address/address_cards.h"
#include "modules/address/address_groups.h"
#include "modules/address/address_records.h"
#include "modules/sync/sync_commands.h"
#include "modules/sync/sync_support.h"
#include "modules/sync/sync_upload.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

constexpr const char* kRequiredText = "(required)";

bool IsEmptyValue(const CValue& value) {
  if (value.GetType() == CValue::kNull) return true;
  const char* text = value.AsText();
  return text == nullptr || *text == '\0';
}

bool IsRequired(CScriptObject* definition) {
  return definition != nullptr && definition->GetProperty("Necessary").AsInt() == 1;
}

// The field names and definitions of the standard items -3 to -11; -1 and
// -2 give two name fields each and have no definition.
struct StandardItem {
  const char* field;
  const char* definition;
};
constexpr StandardItem kStandardItems[] = {
    {"Post", "Post"},         {"PersonCity", "City"},        {"PersonState", "State"},
    {"PersonCountry", "Country"}, {"PersonAddress", "Address"}, {"PersonZip", "Zip"},
    {"Tel", "Tel"},           {"Mail", "Mail"},              {"Memo", "Memo"},
};
constexpr const char* kRequiredStandardItems[] = {"Post", "Address", "City", "State",
                                                  "Zip",  "Tel",     "Mail", "Memo"};

// Whether the id names a private card of the current user.
bool IsOwnPrivateCard(int32_t id) {
  CObjectCollection* cards = GetObjectCollection(GetPersonCards());
  if (cards == nullptr || id <= 0 || !cards->Contains(id)) return false;
  CScriptObject* card = cards->Get(id);
  return card != nullptr && !card->GetProperty("Private").IsEmpty() &&
         card->GetProperty("UID").AsInt() == sync_service::Root().GetCurrentUserId();
}

class CAddressKind : public sync_service::CUploadKind {
 public:
  CAddressKind()
      : groups_(CSyncCommands::GetAddressGroups()),
        person_(GetPersonSettings()),
        items_(GetAddressItems(1)) {}

  void Reset() override {
    fields_.RemoveAll();
    group_.clear();
  }

  FieldUse ReadField(const char* name, const CValue& value) override {
    if (NameEquals(name, "g")) {
      group_ = value.AsText();
      return kField;
    }
    const int32_t number = sync_service::LeadingNumber(TextValue(name));
    if (number == 0) return kNotAField;
    if (number == -1 || number == -2) {
      const bool first = number == -1;
      AddName(first ? "FirstName" : "LastName", value);
      AddName(first ? "FirstYomi" : "LastYomi", value);
    } else if (number <= -3 && number >= -11) {
      const StandardItem& item = kStandardItems[-number - 3];
      CSyncCommands::AddAddressField(item.field, fields_, value,
                                     person_->GetObject(item.definition));
    } else {
      CSyncCommands::AddAddressField(name, fields_, value, person_->GetObject(name));
    }
    return kField;
  }

  int32_t Apply(int32_t server_id, bool only_id) override {
    if (server_id != 0 && !IsOwnPrivateCard(server_id)) return 0;
    if (only_id) {
      DeletePersonCard(server_id);
      return 0;
    }
    CSyncCommands::FillRequiredAddressItems(fields_, person_, items_);
    // A card needs a reading: the address book refuses a contact without
    // a name (15213-15215) before it makes or changes anything, and that
    // refusal ends the upload as every refusal of the address book does,
    // so the device hears which code refused it and keeps its contact.
    return Write(server_id);
  }

 private:
  int32_t Write(int32_t server_id) {
    if (server_id != 0) {
      ModifyPersonCard(server_id, fields_, nullptr);
      if (!group_.empty()) {
        CSyncCommands::SetAddressGroup(server_id, group_, groups_);
      } else {
        SetPersonGroup(server_id, 0);
      }
      return 0;
    }
    const int32_t id = AddPersonCard(fields_, nullptr, 0, 1, 0);
    CSyncCommands::SetAddressGroup(id, group_, groups_);
    return id;
  }

  static CValue TextValue(const char* text) {
    CValue value;
    value.SetText(text);
    return value;
  }

  void AddName(const char* name, const CValue& value) {
    CNameValuePair* field = fields_.AddNamed(name);
    field->value = value;
  }

  CScriptObject* groups_;
  CScriptObject* person_;
  CScriptObject* items_;
  CNameValueList fields_;
  std::string group_;
};

}  // namespace

void CSyncCommands::AddAddressField(const char* name, CNameValueList& fields,
                                    const CValue& value, CScriptObject* definition) {
  if (fields.Find(name) != nullptr) return;
  SetRequiredValue(*fields.AddNamed(name), value, definition);
}

void CSyncCommands::SetRequiredValue(CNameValuePair& field, const CValue& value,
                                     CScriptObject* definition) {
  if (IsRequired(definition) && IsEmptyValue(value)) {
    field.value.SetText(kRequiredText);
  } else {
    field.value = value;
  }
}

int32_t CSyncCommands::FillRequiredItems(CNameValueList& fields, CScriptObject* definition,
                                         const char* name) {
  if (definition == nullptr) return 0;
  const int32_t necessary = definition->GetProperty("Necessary").AsInt();
  if (necessary != 1) return necessary;
  const CNameValuePair* field = fields.Find(name);
  if (field == nullptr || IsEmptyValue(field->value)) {
    fields.AddNamed(name)->value.SetText(kRequiredText);
  }
  return necessary;
}

void CSyncCommands::FillRequiredAddressItems(CNameValueList& fields, CScriptObject* person,
                                             CScriptObject* items) {
  for (const char* name : kRequiredStandardItems) {
    FillRequiredItems(fields, person->GetObject(name), name);
  }
  char name[16];
  for (CScriptObject* item : sync_service::MembersOf(items)) {
    std::snprintf(name, sizeof name, "%d", static_cast<int>(item->GetId()));
    FillRequiredItems(fields, item, name);
  }
}

CScriptObject* CSyncCommands::GetAddressGroups() { return ::GetAddressGroups(); }

int32_t CSyncCommands::SetAddressGroup(int32_t card_id, const std::string& name,
                                       CScriptObject* groups) {
  if (name.empty()) return 0;
  int32_t group_id = 0;
  for (CScriptObject* group : sync_service::MembersOf(groups)) {
    const char* group_name = group->GetProperty("Name").AsText();
    if (group_name != nullptr && name == group_name) {
      group_id = group->GetId();
      break;
    }
  }
  if (group_id == 0) group_id = AddAddressGroup(name.c_str());
  SetPersonGroup(card_id, group_id);
  return group_id;
}

const CValue& CSyncCommands::Address(CValueCollection*) {
  sync_service::RequireUser();
  ApplyDeviceType();
  CAddressKind kind;
  sync_service::PrintUploadReply(
      sync_service::ReadUpload(GetRequestParameters(), kind, "Address"));
  return CValue::Null;
}
