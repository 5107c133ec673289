/*
 * Carries a change to an address card on to what is derived from it. An add creates the card, lets
 * SetCompanyFields or SetPersonFields fill it and enters it in the indexes under the keys those
 * calls left on it. A change copies the old keys and the old mail text first, fills the fields,
 * and then moves the entries whose key differs. Persons and companies are tied by a relation with
 * two sides, and whatever alters a link or a field on one side has to renew the search text kept
 * on the other. Refusals are thrown as error codes, so the order of the steps decides what has
 * already been changed by then.
 */
#include "modules/address/address_cards.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/address/address_card_fields.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_objects.h"
#include "modules/address/address_records.h"
#include "modules/mail/mime/mail_address.h"
#include "platform/process/scope_exit.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

using address_objects::CollectionOf;
using address_objects::CurrentUserId;
using address_objects::Generic;
using address_objects::MapIndexOf;

// Digits of an automatic sign beyond any count a company list reaches; a
// larger "Order" would only make a sign of that many zeros.
constexpr int32_t kMaxSignDigits = 32;

// Entries stand in the sign and mail indexes under wide text, so adding, moving, removing and
// looking up there has to convert the local text the same way.
CValue WideKey(const char* text) {
  CValue key;
  key.SetUString(CUString::FromLocal(text));
  return key;
}

// A refused entry ends the work, since a card that stands in its collection but not in the index
// could not be found by its key.
void AddToIndex(CScriptObject* index, const CValue& key, CScriptObject* card) {
  if (!MapIndexOf(index)->Add(key, card)) throw kErrorUnexpected;
}

// The old key must be a copy taken before the fields were set, as the card itself already carries
// the new one. The card's id goes along because several cards may share a key.
void MoveInIndex(CScriptObject* index, const CValue& old_key, CScriptObject* card,
                 const CValue& new_key) {
  if (!MapIndexOf(index)->ChangeKey(old_key, card->GetId(), new_key)) throw kErrorUnexpected;
}

// The members of a collection, taken before a caller changes it.
std::vector<CScriptObject*> MembersOf(CScriptObject* collection) {
  std::vector<CScriptObject*> members;
  CObjectCollection* list = GetObjectCollection(collection);
  // Without a collection the result is empty, so callers can loop over it with no check of their
  // own.
  if (!list) return members;
  CObjectEnumerator* walk = list->GetEnumerator();
  while (walk->HasNext()) {
    if (CScriptObject* member = walk->Next()) members.push_back(member);
  }
  return members;
}

// The kind numbers of this pair are those LinkPersonToCompany uses: 1 for the person's single
// company, 2 for the company's list of persons. A person without a company gives null, which the
// callers test for.
CScriptObject* CompanyOf(CScriptObject* person) {
  return Generic(person)->GetRelationOfKind("Company", 1);
}

CScriptObject* PersonsOf(CScriptObject* company) {
  return Generic(company)->GetRelationOfKind("Persons", 2);
}

std::string CompanySearchText(CScriptObject* company) {
  std::string text;
  BuildCompanySearchText(company, text);
  return text;
}

// The ids come from the card's own list, so this has to run before the card is removed. It queues
// the removals and leaves the list itself alone.
void QueueRemoveAllFiles(CScriptObject* card) {
  for (CScriptObject* file : MembersOf(card->GetObject("Files"))) {
    GetRoot()->GetFileQueue().QueueRemove("Address", nullptr, file->GetId(), 0);
  }
}

// --- the sign
// --------------------------------------------------------------------

CScriptObject* SignSettings() {
  return GetChildObject(GetCompanySettings(), "Sign", kInterfaceNamedLists, "Object");
}

CScriptObject* FindInSignIndex(CScriptObject* index, const std::string& sign) {
  return MapIndexOf(index)->OpenRowSet(WideKey(sign.c_str()));
}

// Empty text counts as blank, because all_of holds for an empty range. Codes 9 to 13 are the tab,
// the line breaks and the other control blanks.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || (c >= 9 && c <= 13); });
}

// The text decides between three ways: empty without "Manual" takes the next number, blank means
// no sign or an error when one is necessary, and other text is a typed sign.
void SetSignOnAdd(CScriptObject* card, const CNameValueList& fields) {
  CScriptObject* index = GetSignIndex();
  CScriptObject* settings = SignSettings();
  const std::string sign = fields.GetValue("CompanySign").AsText();
  // Tested before IsBlank, which is true for empty text as well. A single space is not empty, so
  // it asks for no number and falls through to the blank rule.
  if (sign.empty() && settings->GetProperty("Manual").IsEmpty()) {
    AssignCompanySign(card, index, settings);
    return;
  }
  if (IsBlank(sign)) {
    if (!settings->GetProperty("Necessary").IsEmpty()) throw kErrorBlankText;
    return;
  }
  if (FindInSignIndex(index, sign)) throw kErrorAddressSignInUse;
  AddToIndex(index, WideKey(sign.c_str()), card);
  card->SetPropertyText("Sign", sign.c_str());
}

}  // namespace

// The tests and their order are those of SetSignOnAdd, so a rule changed there has to change here
// too. Where that one assigns a number, this one just returns, so "Max" does not count up.
void CheckCompanySignOnAdd(const CNameValueList& fields) {
  CScriptObject* settings = SignSettings();
  const std::string sign = fields.GetValue("CompanySign").AsText();
  if (sign.empty() && settings->GetProperty("Manual").IsEmpty()) return;
  if (IsBlank(sign)) {
    if (!settings->GetProperty("Necessary").IsEmpty()) throw kErrorBlankText;
    return;
  }
  if (FindInSignIndex(GetSignIndex(), sign)) throw kErrorAddressSignInUse;
}

namespace {

// Unlike on an add, empty text under automatic numbering leaves an existing sign alone; a number
// is given when the card has none so far.
void SetSignOnChange(CScriptObject* card, const CNameValueList& fields) {
  CScriptObject* index = GetSignIndex();
  CScriptObject* settings = SignSettings();
  const std::string sign = fields.GetValue("CompanySign").AsText();
  const std::string old_sign = card->GetProperty("Sign").AsText();
  if (sign.empty() && settings->GetProperty("Manual").IsEmpty()) {
    if (old_sign.empty()) AssignCompanySign(card, index, settings);
    return;
  }
  if (IsBlank(sign)) {
    if (!settings->GetProperty("Necessary").IsEmpty()) throw kErrorBlankText;
    // The index entry is found by the old text, so it goes before the property is reset. Doing one
    // without the other would leave an entry for a sign the card no longer has.
    if (!old_sign.empty()) {
      MapIndexOf(index)->Remove(WideKey(old_sign.c_str()), card->GetId());
      card->ResetProperty("Sign");
    }
    return;
  }
  // A card saved again with its own sign stops here; further down it would meet its own entry and
  // be refused as a sign in use.
  if (sign == old_sign) return;
  if (FindInSignIndex(index, sign)) throw kErrorAddressSignInUse;
  // A card without a sign has no entry that could be moved, so it gets a new one.
  if (old_sign.empty()) {
    AddToIndex(index, WideKey(sign.c_str()), card);
  } else {
    MoveInIndex(index, WideKey(old_sign.c_str()), card, WideKey(sign.c_str()));
  }
  card->SetPropertyText("Sign", sign.c_str());
}

// --- the mail index
// -----------------------------------------------------------------

std::vector<std::string> MailAddressesOf(const CValue& mail) {
  std::vector<std::string> addresses;
  SplitMailAddresses(mail.AsText(), addresses);
  return addresses;
}

// The new entry's id.
int32_t AddMailEntry(const std::string& address, int32_t person_id) {
  // The entry is a small object of its own that points to the person by "PID", so several persons
  // can stand under one address without sharing an entry.
  CScriptObject* mails = GetMailIndex();
  CScriptObject* entry = CreateObjectIn("Object", mails);
  if (!MapIndexOf(mails)->Add(WideKey(address.c_str()), entry)) throw kErrorObjectNotCreated;
  entry->SetPropertyInt("PID", person_id);
  return entry->GetId();
}

// Every entry under the address that names the person.
void RemoveMailEntry(const std::string& address, int32_t person_id) {
  CMapIndex* index = MapIndexOf(GetMailIndex());
  const CValue key = WideKey(address.c_str());
  std::vector<int32_t> ids;
  for (CScriptObject* entry : MembersOf(index->OpenRowSet(key))) {
    if (entry->GetProperty("PID").AsLong() == person_id) ids.push_back(entry->GetId());
  }
  // The ids are gathered before the first removal, because removing an entry changes the set that
  // stands under the key.
  for (int32_t id : ids) index->Remove(key, id);
}

bool Holds(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Works on the difference of the two lists. With a and b before and b and c now, the entry of a
// goes, c gets a new one, and b keeps its entry and thereby its id.
void UpdateMailEntries(const CValue& old_mail, const CValue& new_mail, int32_t person_id) {
  const std::vector<std::string> old_addresses = MailAddressesOf(old_mail);
  const std::vector<std::string> new_addresses = MailAddressesOf(new_mail);
  for (const std::string& address : old_addresses) {
    if (!Holds(new_addresses, address)) RemoveMailEntry(address, person_id);
  }
  for (const std::string& address : new_addresses) {
    if (!Holds(old_addresses, address)) AddMailEntry(address, person_id);
  }
}

// --- persons
// ------------------------------------------------------------------------

// A group list keeps its persons in "Key" order only as they were added,
// so a person whose key changed is taken out and added again.
void ResortInGroups(CScriptObject* person) {
  for (CScriptObject* group : MembersOf(Generic(person)->GetRelationOfKind("AUGPs", 3))) {
    CScriptObject* list = Generic(group)->GetRelationOfKind("PersonIndex", 3);
    CObjectCollection* persons = GetObjectCollection(list);
    // A group whose list is missing or does not hold the person is passed over, so this can put a
    // person back in its place but not add it to a group.
    if (!persons || !persons->Contains(person->GetId())) continue;
    persons->Remove(person->GetId());
    if (!persons->Add(person)) throw kErrorUnexpected;
  }
}

}  // namespace

// --- companies
// -------------------------------------------------------------------------

int32_t AddCompanyCard(const CNameValueList& fields, const CUploadedFiles* uploads,
                       int32_t source_id) {
  CScriptObject* cards = GetCompanyCards();
  CObjectCollection* set = CollectionOf(cards);
  CScriptObject* card = CreateObjectIn("AddressCompany", cards);
  if (!set->Add(card)) throw kErrorObjectNotCreated;
  StampCreated(card);
  StampModified(card);
  // The copies come before the fields, so an uploaded file for the same item replaces the copy and
  // not the other way round. A source id that names no company card is passed over without an
  // error.
  if (source_id > 0 && set->Contains(source_id)) {
    CopyCardFiles(card, set->Get(source_id), kAddressCompanyKind);
  }
  SetCompanyFields(card, fields, uploads);
  // Both keys are read back from the card, where SetCompanyFields put them, so the indexing cannot
  // come any earlier.
  AddToIndex(GetCompanyIndex(), card->GetProperty("Key"), card);
  AddToIndex(GetCompanyNameIndex(), card->GetProperty("NameKey"), card);
  // The sign comes last, when the card already stands in the collection and in both key indexes.
  // CheckCompanySignOnAdd tests the same rule beforehand for a caller that needs to know.
  SetSignOnAdd(card, fields);
  return card->GetId();
}

int32_t ModifyCompanyCard(int32_t id, const CNameValueList& fields, const CUploadedFiles* uploads) {
  CScriptObject* card = GetCompanyCard(id);
  // Has to come before StampModified, which puts a new stamp on the card.
  CheckEditStamp(card);
  // Copies, not references: SetCompanyFields overwrites these properties, and the index entries
  // can be found only under the old keys.
  const CValue old_key(card->GetProperty("Key"));
  const CValue old_name_key(card->GetProperty("NameKey"));
  StampModified(card);
  SetCompanyFields(card, fields, uploads);
  const CValue& key = card->GetProperty("Key");
  if (key.Compare(old_key) != 0) MoveInIndex(GetCompanyIndex(), old_key, card, key);
  const CValue& name_key = card->GetProperty("NameKey");
  if (name_key.Compare(old_name_key) != 0) {
    MoveInIndex(GetCompanyNameIndex(), old_name_key, card, name_key);
  }
  // Each person carries a copy of the company's search text, so a changed name or other searched
  // field has to be written to them again.
  SetPersonsSearchCompany(card, CompanySearchText(card).c_str());
  SetSignOnChange(card, fields);
  return 1;
}

int32_t DeleteCompanyCard(int32_t id) {
  CObjectCollection* set = CollectionOf(GetCompanyCards());
  CScriptObject* card = id > 0 ? set->Get(id) : nullptr;
  if (!card) return 0;
  // The files and the persons are reached through the card, so both steps have to be done before
  // it leaves the collection.
  QueueRemoveAllFiles(card);
  SetPersonsSearchCompany(card, "\n");
  return set->Remove(id);
}

CScriptObject* FindCompanyBySign(const char* sign) {
  // Cards without a sign have no entry in the index, so empty text is answered without a search.
  if (!sign || !*sign) return nullptr;
  return FindInSignIndex(GetSignIndex(), sign);
}

void AssignCompanySign(CScriptObject* card, CScriptObject* sign_index, CScriptObject* settings) {
  int64_t number = settings->GetProperty("Max").AsInt();
  int32_t digits = settings->GetProperty("Order").AsInt();
  // A missing "Order" reads as 0 and gives five digits, and a negative one is raised to 1. The
  // upper bound of 32 keeps the padded number well inside the 64 characters of the buffer below.
  if (digits == 0) digits = 5;
  digits = std::clamp(digits, 1, kMaxSignDigits);
  std::string sign;
  do {
    ++number;
    // Stored in each round, so a number passed over because its sign is held is not tried again
    // for the next card.
    settings->SetPropertyInt("Max", static_cast<int32_t>(number));
    char text[64];
    // The width is a minimum: 8 with three digits becomes 008, while 1000 with three digits stays
    // 1000.
    std::snprintf(text, sizeof text, "%0*lld", static_cast<int>(digits),
                  static_cast<long long>(number));
    sign = text;
    card->SetPropertyText("Sign", sign.c_str());
  } while (FindInSignIndex(sign_index, sign));
  AddToIndex(sign_index, WideKey(sign.c_str()), card);
}

// --- persons
// ---------------------------------------------------------------------------

int32_t AddPersonCard(const CNameValueList& fields, const CUploadedFiles* uploads,
                      int32_t company_id, int32_t is_private, int32_t source_id,
                      std::vector<int32_t>* mail_entries) {
  const int32_t user_id = CurrentUserId();
  if (is_private && user_id == 0) throw kErrorNotLoggedIn;
  CScriptObject* cards = GetPersonCards();
  CObjectCollection* set = CollectionOf(cards);
  CScriptObject* card = CreateObjectIn("AddressPerson", cards);
  if (!set->Add(card)) throw kErrorObjectNotCreated;
  // A card whose fields are refused goes again at once: callers that pass
  // over a refused row or record (the CSV import, the device sync) commit
  // what the request made, and a card left half made here has neither its
  // name nor its privacy yet, so everybody would see an empty card.
  {
    platform::ScopeExit remove([&] {
      // The queue needs the ids from the card's list, so the files go first. This matters when a
      // source's files were copied or an upload was attached before a later field was refused.
      QueueRemoveAllFiles(card);
      set->Remove(card->GetId());
    });
    StampCreated(card);
    StampModified(card);
    // Another user's private card is no source: its files are not the
    // current user's to copy.
    if (source_id > 0 && set->Contains(source_id) && CanReadPerson(source_id)) {
      CopyCardFiles(card, set->Get(source_id), kAddressPersonKind);
    }
    SetPersonFields(card, fields, uploads);
    // The guard covers the stamps, the copied files and the fields; from here on the card stays.
    remove.Dismiss();
  }
  AddToIndex(GetPersonIndex(), card->GetProperty("Key"), card);
  if (is_private) {
    // Set before the company's search text is rebuilt below, because RefreshCompanySearch reads it
    // to decide whether this person's text is shared or its owner's. A private card stands in the
    // general index and in its owner's.
    card->SetProperty("Private", CValue::True);
    AddToIndex(GetUserPersonIndex(user_id), card->GetProperty("Key"), card);
  }
  if (company_id != 0) {
    CScriptObject* company = GetCompanyCard(company_id);
    if (!LinkPersonToCompany(card, company)) throw kErrorUnexpected;
    card->SetPropertyText("SearchCompany", CompanySearchText(company).c_str());
    // The text is built from the company's list of persons, so the link has to exist by now.
    RefreshCompanySearch(company);
  } else {
    card->SetPropertyText("SearchCompany", "\n");
  }
  // Read from the card and not from the field list, so a value the settings kept off the card
  // makes no entry.
  for (const std::string& address : MailAddressesOf(card->GetProperty("Mail"))) {
    const int32_t entry = AddMailEntry(address, card->GetId());
    if (mail_entries) mail_entries->push_back(entry);
  }
  return card->GetId();
}

int32_t ModifyPersonCard(int32_t id, const CNameValueList& fields, const CUploadedFiles* uploads) {
  CScriptObject* card = GetPersonCard(id);
  CheckEditStamp(card);
  const CValue old_key(card->GetProperty("Key"));
  const CValue old_mail(card->GetProperty("Mail"));
  StampModified(card);
  SetPersonFields(card, fields, uploads);
  CScriptObject* company = CompanyOf(card);
  const CValue& key = card->GetProperty("Key");
  if (key.Compare(old_key) != 0) {
    MoveInIndex(GetPersonIndex(), old_key, card, key);
    // A private card stands in its owner's index, whoever changes it.
    if (!card->GetProperty("Private").IsEmpty()) {
      MoveInIndex(GetUserPersonIndex(card->GetProperty("UID").AsLong()), old_key, card, key);
    }
    ResortInGroups(card);
    // The company's list is sorted by key too.
    if (company && !LinkPersonToCompany(card, company)) throw kErrorUnexpected;
  }
  // Done even when the key is unchanged, since the person's search text holds more than the name,
  // for instance the telephone number.
  if (company) RefreshCompanySearch(company);
  const CValue& mail = card->GetProperty("Mail");
  if (mail.Compare(old_mail) != 0) UpdateMailEntries(old_mail, mail, id);
  return 1;
}

void DeletePersonCard(int32_t id) {
  CObjectCollection* set = CollectionOf(GetPersonCards());
  CScriptObject* card = id > 0 ? set->Get(id) : nullptr;
  if (!card) return;
  QueueRemoveAllFiles(card);
  if (CScriptObject* company = CompanyOf(card)) {
    // The relation goes before the refresh, which would otherwise still find this person in the
    // list and keep its text.
    Generic(card)->RemoveRelation("Company");
    RefreshCompanySearch(company);
  }
  for (const std::string& address : MailAddressesOf(card->GetProperty("Mail"))) {
    RemoveMailEntry(address, id);
  }
  set->Remove(id);
}

int32_t ChangePersonCompany(int32_t person_id, int32_t company_id) {
  CScriptObject* person = GetPersonCard(person_id);
  // Taken before the link changes, because linking moves the person out of this company and its
  // text has to be rebuilt without the person.
  CScriptObject* former = CompanyOf(person);
  if (company_id != 0) {
    CScriptObject* company = GetCompanyCard(company_id);
    if (!LinkPersonToCompany(person, company)) throw kErrorUnexpected;
    if (former && former != company) RefreshCompanySearch(former);
    person->SetPropertyText("SearchCompany", CompanySearchText(company).c_str());
    RefreshCompanySearch(company);
  } else {
    // A person who had no company and gets none is unchanged, so the card is not stamped as
    // modified.
    if (!former) return 1;
    Generic(person)->RemoveRelation("Company");
    person->SetPropertyText("SearchCompany", "\n");
    RefreshCompanySearch(former);
  }
  StampModified(person);
  return 1;
}

int32_t LinkPersonToCompany(CScriptObject* person, CScriptObject* company) {
  // Called for its effect: the company's list has to exist as an "AddressPersonList" before the
  // relation is added to it. ModifyPersonCard links a person to the same company again to have the
  // list sorted by the new key.
  GetRelationObject(company, "Persons", 2, "Company", "AddressPersonList");
  return Generic(person)->AddRelation("Company", company, "Persons", 1) ? 1 : 0;
}

int32_t CanReadPerson(int32_t id) {
  CObjectCollection* set = CollectionOf(GetPersonCards());
  CScriptObject* card = id > 0 ? set->Get(id) : nullptr;
  return !card || IsAddressCardReadable(card) ? 1 : 0;
}

// --- search texts and mail
// -------------------------------------------------------------

void StowImportedCards(int32_t person_id, int32_t company_id,
                       const std::vector<int32_t>& mail_entries) {
  auto* cards = static_cast<CPersistentObject*>(GetPersonCards()->GetInterface(kInterfaceStoredObject));
  CObjectDatabase* database = cards ? cards->GetDatabase() : nullptr;
  if (!database) return;
  // A company's search texts are made anew from all its persons whenever a
  // row joins one to it, so the company and its persons stay loaded: the
  // next row of the company would only make them again.
  for (int32_t id : mail_entries) database->StowLoaded(id);
  if (company_id == 0) database->StowLoaded(person_id);
}

// One text is gathered for the shared persons and one for each owner of private ones. With a
// shared person and two private persons of user 7, "SearchPerson" holds the first text and
// "Search7" the other two joined, so a private person's text stays out of the shared property.
void RefreshCompanySearch(CScriptObject* company) {
  std::string shared;
  std::vector<std::pair<int32_t, std::string>> owners;  // in the order first met
  for (CScriptObject* person : MembersOf(PersonsOf(company))) {
    std::string text;
    BuildPersonSearchText(person, text);
    if (person->GetProperty("Private").IsEmpty()) {
      shared += text;
      continue;
    }
    const int32_t owner = person->GetProperty("UID").AsLong();
    auto found = std::find_if(owners.begin(), owners.end(),
                              [owner](const auto& entry) { return entry.first == owner; });
    if (found == owners.end()) {
      owners.emplace_back(owner, text);
    } else {
      found->second += text;
    }
  }
  company->ResetProperty("Search");
  company->SetPropertyText("SearchPerson", shared.empty() ? "\n" : shared.c_str());
  for (const auto& [owner, text] : owners) {
    company->SetPropertyText(("Search" + std::to_string(owner)).c_str(), text.c_str());
  }
}

void SetPersonsSearchCompany(CScriptObject* company, const char* text) {
  for (CScriptObject* person : MembersOf(PersonsOf(company))) {
    person->SetPropertyText("SearchCompany", text);
  }
}

int32_t SplitMailAddresses(const char* text, std::vector<std::string>& addresses) {
  const std::string all = text ? text : "";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find_first_of(", \t\n\v\f\r", start);
    if (end == std::string::npos) end = all.size();
    if (end > start) {
      CUString name;
      std::string address;
      // As the text is cut at blanks, a display name in front of an address arrives here as a
      // piece of its own.
      ParseMailAddress(std::string_view(all).substr(start, end - start), name, address);
      // Addresses the caller already had in the list count as repeats too, and the number answered
      // is that of the whole list.
      if (!address.empty() && !Holds(addresses, address)) addresses.push_back(address);
    }
    start = end + 1;
  }
  return static_cast<int32_t>(addresses.size());
}
