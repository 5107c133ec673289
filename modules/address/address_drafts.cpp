/*
 * Turns person, user and group records into recipient texts, keeps those texts in the current
 * user's stored draft, and looks up a card by mail address. An add takes a kind and an id through
 * FindRecipient, which applies the read check, then through FormatMailRecipients, and appends the
 * texts that the draft does not hold yet. The draft functions keep nothing in memory between
 * calls: each fetches the stored draft again through MailDraft. GetAddressByMail stands apart from
 * the draft and reads only the address book's mail index and cards.
 */
#include "modules/address/address_drafts.h"

#include <string>

#include "framework/office/office.h"
#include "modules/address/address_personal.h"
#include "modules/address/address_records.h"
#include "modules/mail/mime/mail_address.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

enum class RecordKind { kPerson, kUser, kGroup };

CScriptObject* MailDraft() {
  return GetChildObject(GetPersonalAddress(), "MailDraft", kInterfaceNamedLists, "Object");
}

// Throws instead of answering null, so the callers use the result unchecked.
CValueCollection* DraftAddresses() {
  CValueCollection* addresses = GetValueCollection(
      GetChildObject(MailDraft(), "Address", kInterfaceValueCollection, "Items"));
  if (!addresses) throw kErrorObjectNotFound;
  return addresses;
}

bool IsControl(char16_t unit) { return unit < 0x20 || unit == 0x7f; }

// The pieces of a "Mail" text, cut where the mail index cuts it.
bool IsAddressBreak(char16_t unit) {
  return unit == u',' || unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\v' ||
         unit == u'\f' || unit == u'\r';
}

// Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97); any other letter must match exactly.
// "Ann@X" equals "ann@x".
bool SameAddress(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
    char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

// The bare addresses of a "Mail" text in the order they first appear, each
// once (without regard to ASCII case) and as written: a piece in angle
// brackets loses them, a piece without "@" is no address.
std::vector<std::u16string_view> BareAddresses(std::u16string_view mail) {
  // These are views into `mail`, so the caller's text must outlive them.
  std::vector<std::u16string_view> addresses;
  size_t start = 0;
  while (start < mail.size()) {
    // `end` stops on the break or at the end of the text. "<a@x>, b@y" gives "<a@x>", an empty
    // piece between comma and blank, and "b@y"; the empty one drops out below for want of an "@".
    size_t end = start;
    while (end < mail.size() && !IsAddressBreak(mail[end]) && !IsControl(mail[end])) ++end;
    std::u16string_view piece = mail.substr(start, end - start);
    start = end + 1;
    const size_t open = piece.find(u'<');
    // The search for '>' starts at the '<', so `close` lies behind `open` and the length below
    // cannot wrap around. For "<a@x>" they are 0 and 4, which leaves the 3 letters "a@x".
    const size_t close = piece.find(u'>', open == piece.npos ? 0 : open);
    if (open != piece.npos && close != piece.npos) piece = piece.substr(open + 1, close - open - 1);
    if (piece.find(u'@') == piece.npos) continue;
    bool seen = false;
    for (std::u16string_view address : addresses) seen = seen || SameAddress(address, piece);
    if (!seen) addresses.push_back(piece);
  }
  return addresses;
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
  // Only person cards have a read rule here. A refused card gives the same null as a missing one,
  // so callers cannot tell the two apart.
  if (kind == RecordKind::kPerson && !IsAddressCardReadable(record)) return nullptr;
  return record;
}

// One record may add several texts. The duplicate test compares the whole text, name included, so
// one address under two names stands twice.
void AddRecipient(CValueCollection* addresses, RecordKind kind, int32_t id) {
  CScriptObject* record = FindRecipient(kind, id);
  if (!record) return;
  for (const std::u16string& recipient : FormatMailRecipients(record)) {
    CValue text;
    text.SetUString(CUString::FromUTF16(recipient));
    if (!addresses->Contains(text)) addresses->Add(text);
  }
}

// `kind` is written only when the answer is true; AddDraftAddresses leaves it unset and relies on
// that.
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

// The entry must carry the whole text as the draft holds it, such as "Ann" <a@x> with its quotes;
// a bare address matches nothing.
void RemoveDraftAddresses(const CNameValueList& fields) {
  CValueCollection* addresses = DraftAddresses();
  for (const CNameValuePair* pair : fields.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Mail")) continue;
    CValue text;
    text.SetText(pair->value.AsText());
    addresses->RemoveValue(text);
  }
}

// Ids that FindRecipient turns down are skipped silently, so the answer does not tell whether
// anything was added.
int32_t AddDraftRecipients(const std::vector<int32_t>& user_ids,
                           const std::vector<int32_t>& person_ids) {
  CValueCollection* addresses = DraftAddresses();
  for (int32_t id : user_ids) AddRecipient(addresses, RecordKind::kUser, id);
  for (int32_t id : person_ids) AddRecipient(addresses, RecordKind::kPerson, id);
  return 1;
}

std::vector<std::u16string> FormatMailRecipients(CScriptObject* record) {
  const CValue name(record->GetProperty("Name"));
  const CValue mail(record->GetProperty("Mail"));
  return MailRecipientTexts(name.AsUString().text(), mail.AsUString().text());
}

std::vector<std::u16string> MailRecipientTexts(std::u16string_view name,
                                               std::u16string_view mail) {
  // The part before the address is built once and shared by all texts. The name Ann "A" Lee with
  // the mail "a@x, b@y" gives "Ann A Lee" <a@x> and "Ann A Lee" <b@y>; an empty name leaves an
  // empty pair of quotes.
  std::u16string quoted = u"\"";
  for (char16_t unit : name) {
    if (unit == u'"' || unit == u'\\') continue;
    quoted += IsControl(unit) ? u' ' : unit;
  }
  quoted += u"\" <";
  std::vector<std::u16string> texts;
  for (std::u16string_view address : BareAddresses(mail)) {
    texts.push_back(quoted);
    texts.back().append(address);
    texts.back() += u'>';
  }
  return texts;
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
  // Both are needed: the index yields the entries, the collection the cards they point to.
  if (!index || !persons) return 0;
  CValue key;
  key.SetUString(CUString::FromLocal(address.c_str()));
  CObjectCollection* entries = GetObjectCollection(index->OpenRowSet(key));
  if (!entries) return 0;
  CObjectEnumerator* walk = entries->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* entry = walk->Next();
    const int32_t id = entry ? entry->GetProperty("PID").AsLong() : 0;
    // An entry names its card by "PID". A card that is gone or not readable only passes the turn
    // to the next entry: with PIDs 7 (another user's private card) and 9 (a shared one), the
    // answer is 9.
    CScriptObject* person = id > 0 ? persons->Get(id) : nullptr;
    if (person && IsAddressCardReadable(person)) return id;
  }
  return 0;
}
