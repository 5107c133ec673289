#include "modules/address/address_drafts.h"

#include <string>

#include "framework/office.h"
#include "modules/address/address_personal.h"
#include "modules/address/address_records.h"
#include "modules/mail/mime/mail_address.h"
#include "store/map_index.h"
#include "store/name_value_list.h"
#include "store/object_collection.h"
#include "store/store_access.h"
#include "store/store_errors.h"
#include "store/u_string.h"
#include "store/value.h"
#include "store/value_collection.h"

namespace {

enum class RecordKind { kPerson, kUser, kGroup };

CScriptObject* MailDraft() {
  return GetChildObject(GetPersonalAddress(), "MailDraft", kInterfaceNamedLists, "Object");
}

CValueCollection* DraftAddresses() {
  CValueCollection* addresses = GetValueCollection(
      GetChildObject(MailDraft(), "Address", kInterfaceValueCollection, "Items"));
  if (!addresses) throw kErrorObjectNotFound;
  return addresses;
}

// The text with every control character a blank.
void AppendPlain(std::u16string& out, const CValue& value) {
  for (char16_t unit : value.AsUString().text()) out += unit < 0x20 || unit == 0x7f ? u' ' : unit;
}

// The record of that kind and id, or null when there is none, it is no
// generic record or the user may not read it.
CScriptObject* FindRecipient(RecordKind kind, int32_t id) {
  if (id <= 0) return nullptr;
  CScriptObject* list = nullptr;
  switch (kind) {
    case RecordKind::kPerson:
      list = GetPersonCards();
      break;
    case RecordKind::kUser:
      list = GetRoot()->GetObject("Users");
      break;
    case RecordKind::kGroup:
      list = GetRoot()->GetObject("Groups");
      break;
  }
  CObjectCollection* members = GetObjectCollection(list);
  CScriptObject* record = members ? members->Get(id) : nullptr;
  if (!record || !record->GetInterface(kInterfaceNamedLists)) return nullptr;
  if (kind == RecordKind::kPerson && !IsAddressCardReadable(record)) return nullptr;
  return record;
}

void AddRecipient(CValueCollection* addresses, RecordKind kind, int32_t id) {
  CScriptObject* record = FindRecipient(kind, id);
  if (!record) return;
  CValue text;
  FormatMailRecipient(record, text);
  if (!addresses->Contains(text)) addresses->Add(text);
}

bool KindOfEntry(const std::string& name, RecordKind& kind) {
  if (NameEquals(name.c_str(), "Persons")) {
    kind = RecordKind::kPerson;
  } else if (NameEquals(name.c_str(), "Users")) {
    kind = RecordKind::kUser;
  } else if (NameEquals(name.c_str(), "Groups")) {
    kind = RecordKind::kGroup;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void InitMailDraft(const char* field) {
  CScriptObject* draft = MailDraft();
  draft->SetPropertyText("Field", field ? field : "");
  DraftAddresses()->RemoveAll();
}

void AddDraftAddresses(const CNameValueList& fields) {
  CValueCollection* addresses = DraftAddresses();
  for (const CNameValuePair* pair : fields.pairs()) {
    RecordKind kind;
    if (KindOfEntry(pair->name, kind)) AddRecipient(addresses, kind, pair->value.AsLong());
  }
}

void RemoveDraftAddresses(const CNameValueList& fields) {
  CValueCollection* addresses = DraftAddresses();
  for (const CNameValuePair* pair : fields.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Mail")) continue;
    CValue text;
    text.SetText(pair->value.AsText());
    addresses->RemoveValue(text);
  }
}

int32_t AddDraftRecipients(const std::vector<int32_t>& user_ids,
                           const std::vector<int32_t>& person_ids) {
  CValueCollection* addresses = DraftAddresses();
  for (int32_t id : user_ids) AddRecipient(addresses, RecordKind::kUser, id);
  for (int32_t id : person_ids) AddRecipient(addresses, RecordKind::kPerson, id);
  return 1;
}

void FormatMailRecipient(CScriptObject* record, CValue& value) {
  std::u16string text = u"\"";
  AppendPlain(text, CValue(record->GetProperty("Name")));
  text += u"\" <";
  AppendPlain(text, CValue(record->GetProperty("Mail")));
  text += u">";
  value.SetUString(CUString::FromUTF16(text));
}

int32_t GetAddressByMail(const char* text) {
  CUString name;
  std::string address;
  ParseMailAddress(text ? text : "", name, address);
  if (address.empty()) return 0;
  // Mail pages look up senders on every view: the lookup makes nothing, so
  // a GET writes nothing and an empty address book answers 0.
  CScriptObject* root = GetAddressRoot();
  CScriptObject* mails = root->GetObject("Mails");
  CScriptObject* settings = root->GetObject("Person");
  auto* index = mails ? static_cast<CMapIndex*>(mails->GetInterface(kInterfaceMapIndex)) : nullptr;
  CObjectCollection* persons =
      settings ? GetObjectCollection(settings->GetObject("Cards")) : nullptr;
  if (!index || !persons) return 0;
  CValue key;
  key.SetUString(CUString::FromLocal(address.c_str()));
  CObjectCollection* entries = GetObjectCollection(index->OpenRowSet(key));
  if (!entries) return 0;
  CObjectEnumerator* walk = entries->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* entry = walk->Next();
    const int32_t id = entry ? entry->GetProperty("PID").AsLong() : 0;
    CScriptObject* person = id > 0 ? persons->Get(id) : nullptr;
    if (person && IsAddressCardReadable(person)) return id;
  }
  return 0;
}
