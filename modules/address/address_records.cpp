/*
 * Computes the derived properties of company and person cards and resolves the paths to the
 * address book's objects. A card's GetProperty handles the computed names itself and passes the
 * rest to CRecord. Those computations find the top object through FindAddressRoot, which answers
 * null, while the accessors start from GetAddressRoot, which throws, and build on one another from
 * settings down to lists and cards. Computed texts are handed out in the one shared
 * CValue::Result, so a caller must use or copy one before asking for the next.
 */
#include "modules/address/address_records.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "framework/office/office.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_objects.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

using address_objects::CurrentUserId;
using address_objects::MapIndexOf;

// The names registered here are the ones the classes answer from GetClassName; keep the two in
// step.
TClassFactory<CAddressCompany> company_factory("AddressCompany");
TClassFactory<CAddressPerson> person_factory("AddressPerson");

// The "Address" top object without making or throwing: the computed
// properties answer from what is there.
CScriptObject* FindAddressRoot() {
  COffice* root = GetRoot();
  CScriptObject* address = root ? root->GetObject("Address") : nullptr;
  // An "Address" child without the named-lists interface counts as missing, just as in
  // GetAddressRoot.
  return address && address->GetInterface(kInterfaceNamedLists) ? address : nullptr;
}

bool IsDisabled(CScriptObject* settings, const char* field) {
  CScriptObject* child = settings ? settings->GetObject(field) : nullptr;
  // Whatever non-empty value "Disable" holds switches the field off. Missing settings or a missing
  // child leave it on.
  return child && !child->GetProperty("Disable").IsEmpty();
}

void AppendLine(std::string& text, const CValue& value) {
  text += value.AsText();
  text += '\n';
}

// The fixed fields of the list that are not switched off and not empty,
// then the card's fields of the non-file items, in list order.
void AppendFields(CScriptObject* card, CScriptObject* settings,
                  std::initializer_list<const char*> fields, std::string& text) {
  // The order of the list is the order of the lines in the search text.
  for (const char* field : fields) {
    const CValue& value = card->GetProperty(field);
    if (value.IsEmpty() || IsDisabled(settings, field)) continue;
    AppendLine(text, value);
  }
  CRecord* record = AsRecord(card);
  CObjectCollection* items = GetObjectCollection(settings ? settings->GetObject("Items") : nullptr);
  // Fixed fields already appended stay in the text when the card is no record or there are no
  // items.
  if (!record || !items) return;
  CObjectEnumerator* walk = items->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* item = walk->Next();
    if (!item || IsFileItem(item)) continue;
    // An item's id is the key under which the card keeps its value for that item.
    const CValue& value = record->GetField(item->GetId());
    if (!value.IsEmpty()) AppendLine(text, value);
  }
}

const CValue& TextResult(const std::string& text) {
  // The next computed text overwrites this value, so the returned reference is good only until
  // then.
  CValue::Result.SetText(text.c_str());
  return CValue::Result;
}

// "A B" joined by one blank when both are there.
const CValue& JoinedResult(const CValue& first, const CValue& second) {
  // Both parts are copied before TextResult writes the shared result, so either argument may
  // itself refer to it. "Ann" and "Lee" give "Ann Lee"; an empty first part gives just "Lee".
  std::string text = first.AsText();
  const std::string tail = second.AsText();
  if (!text.empty() && !tail.empty()) text += ' ';
  text += tail;
  return TextResult(text);
}

}  // namespace

// --- the cards -------------------------------------------------------------------

CAddressCompany::~CAddressCompany() = default;

const CValue& CAddressCompany::GetProperty(const char* name) {
  if (NameEquals(name, "Readable")) {
    // Unreadable is answered as Null and not as a stored zero, so callers can test the property
    // for being empty.
    return IsAddressCardReadable(this) ? CValue::True : CValue::Null;
  }
  if (NameEquals(name, "SearchCompany")) {
    std::string text;
    return BuildCompanySearchText(this, text) ? TextResult(text) : CValue::Null;
  }
  if (NameEquals(name, "LongName")) {
    // The section is left out when the company settings themselves carry
    // "Disable", as the pages set it.
    CScriptObject* address = FindAddressRoot();
    CScriptObject* settings = address ? address->GetObject("Company") : nullptr;
    std::string text = CRecord::GetProperty("Name").AsText();
    // With no company settings at all the section is still shown.
    if (!settings || settings->GetProperty("Disable").IsEmpty()) {
      text += ' ';
      text += CRecord::GetProperty("Section").AsText();
    }
    return TextResult(text);
  }
  return CRecord::GetProperty(name);
}

void CAddressCompany::ResetProperty(const char* name) {
  if (!NameEquals(name, "Search")) {
    CRecord::ResetProperty(name);
    return;
  }
  // The names are gathered first because removing a property while walking the same list would
  // disturb the walk.
  std::vector<std::string> names;
  for (const CNameValuePair* pair : properties().pairs()) {
    // "searchCompany" and "Search" itself match; "Sear" is too short.
    if (pair->name.size() >= 6 && NameEquals(pair->name.substr(0, 6).c_str(), "Search")) {
      names.push_back(pair->name);
    }
  }
  // RemoveProperty is called directly: ResetProperty would enter this method again for a property
  // named exactly "Search".
  for (const std::string& search : names) RemoveProperty(search.c_str());
}

CAddressPerson::~CAddressPerson() = default;

const CValue& CAddressPerson::GetProperty(const char* name) {
  if (NameEquals(name, "Name")) {
    // The stored parts are read through CRecord and joined given name first; "Yomi" below joins
    // them the other way round, family name first.
    return JoinedResult(CRecord::GetProperty("FirstName"), CRecord::GetProperty("LastName"));
  }
  if (NameEquals(name, "Yomi")) {
    return JoinedResult(CRecord::GetProperty("LastYomi"), CRecord::GetProperty("FirstYomi"));
  }
  if (NameEquals(name, "Readable")) {
    return IsAddressCardReadable(this) ? CValue::True : CValue::Null;
  }
  if (NameEquals(name, "TimeStamp")) {
    // Answers the later of the card's own "MTime" and that of its related company, so a change to
    // the company also makes the person look changed. With own time 10:00 and company time 11:00
    // the answer is 11:00; on a tie, or without a company, it is the card's own.
    const CValue& own = CRecord::GetProperty("MTime");
    CPersistentObject* company = GetRelationOfKind("Company", 1);
    if (company) {
      const CValue& company_time = company->GetProperty("MTime");
      if (company_time.Compare(own) > 0) return company_time;
    }
    return own;
  }
  if (NameEquals(name, "SearchPerson")) {
    std::string text;
    return BuildPersonSearchText(this, text) ? TextResult(text) : CValue::Null;
  }
  return CRecord::GetProperty(name);
}

bool IsAddressCardReadable(CScriptObject* card) {
  if (card->GetProperty("Private").IsEmpty()) return true;
  const int32_t user_id = CurrentUserId();
  // The test for 0 is needed because a card whose "UID" reads as 0 would otherwise match a request
  // with nobody logged in.
  return user_id != 0 && card->GetProperty("UID").AsLong() == user_id;
}

bool BuildPersonSearchText(CScriptObject* person, std::string& text) {
  CScriptObject* address = FindAddressRoot();
  if (!address) return false;
  CScriptObject* settings = address->GetObject("Person");
  // The names are joined without a blank here, unlike the "Name" property: "Ann" and "Lee" give
  // "AnnLee".
  const std::string name = std::string(person->GetProperty("FirstName").AsText()) +
                           person->GetProperty("LastName").AsText();
  text = name + '\n' + name + '\n';
  AppendFields(person, settings,
               {"Post", "Address", "City", "State", "Country", "Zip", "Tel", "Mail", "Memo"},
               text);
  return true;
}

bool BuildCompanySearchText(CScriptObject* company, std::string& text) {
  CScriptObject* address = FindAddressRoot();
  if (!address) return false;
  CScriptObject* settings = address->GetObject("Company");
  text.clear();
  // "Yomi" is added apart from the other fields, so no "Disable" setting is consulted for it. The
  // company's "Name" is not part of this text.
  const CValue& yomi = company->GetProperty("Yomi");
  if (!yomi.IsEmpty()) AppendLine(text, yomi);
  AppendFields(company, settings, {"Section", "Zip", "Address", "Tel", "Fax", "URL"}, text);
  return true;
}

// --- accessors ---------------------------------------------------------------------

CScriptObject* GetAddressRoot() {
  COffice* root = GetRoot();
  CScriptObject* address = root ? root->GetObject("Address") : nullptr;
  if (!address || !address->GetInterface(kInterfaceNamedLists)) throw kErrorObjectNotFound;
  return address;
}

CScriptObject* GetCompanySettings() {
  return GetChildObject(GetAddressRoot(), "Company", kInterfaceNamedLists, "Object");
}

CScriptObject* GetPersonSettings() {
  return GetChildObject(GetAddressRoot(), "Person", kInterfaceNamedLists, "Object");
}

CScriptObject* GetUserListSettings() {
  COffice* root = GetRoot();
  if (!root) throw kErrorObjectNotFound;
  CScriptObject* config = GetChildObject(root, "Config", kInterfaceNamedLists, nullptr);
  return GetChildObject(config, "UserList", kInterfaceNamedLists, "Object");
}

void RequireOfficeWritable() {
  // Called only for its checks: it throws when there is no root object, so GetRoot() below can be
  // used without a test.
  GetUserListSettings();
  // The modes are ordered, and every mode up to and including read-only is refused.
  if (GetRoot()->GetOfficeEntry().database.GetMode() <= CObjectDatabase::kModeReadOnly) {
    throw kErrorObjectNotCreated;
  }
}

CScriptObject* GetFieldSettings(int32_t kind) {
  switch (kind) {
    case kAddressCompanyKind:
      return GetCompanySettings();
    case kAddressPersonKind:
      return GetPersonSettings();
    case kAddressUserListKind:
      return GetUserListSettings();
    default:
      throw kErrorAddressBadKey;
  }
}

CScriptObject* GetAddressItems(int32_t kind) {
  // GetFieldSettings rejects a bad kind before any list is looked up or made.
  return GetChildObject(GetFieldSettings(kind), "Items", kInterfaceObjectCollection, "List");
}

CScriptObject* GetCompanyCards() {
  return GetChildObject(GetCompanySettings(), "Cards", kInterfaceObjectCollection, "TreeSet");
}

CScriptObject* GetPersonCards() {
  return GetChildObject(GetPersonSettings(), "Cards", kInterfaceObjectCollection, "TreeSet");
}

CScriptObject* GetCompanyCard(int32_t id) {
  // Goes through the card set on each call, so the id is checked against what the set holds now.
  return GetCollectionMember(GetCompanyCards(), id, 0);
}

CScriptObject* GetPersonCard(int32_t id) { return GetCollectionMember(GetPersonCards(), id, 0); }

CScriptObject* GetCompanyIndex() {
  return GetRelationObject(GetAddressRoot(), "CompanyIndex", 4, "AC", "AddressStringRelation");
}

CScriptObject* GetPersonIndex() {
  return GetRelationObject(GetAddressRoot(), "PersonIndex", 4, "AP", "AddressStringRelation");
}

CScriptObject* GetSignIndex() {
  return GetRelationObject(GetAddressRoot(), "SignIndex", 4, "SignIndex", "AddressSignRelation");
}

CScriptObject* GetCompanyNameIndex() {
  // Hangs under the company settings, while the other company and person indexes hang under the
  // top object or a user's record.
  return GetRelationObject(GetCompanySettings(), "Index", 4, "ACI", "AddressCompanyRelation");
}

CScriptObject* GetMailIndex() {
  return GetChildObject(GetAddressRoot(), "Mails", kInterfaceMapIndex, "UStringMap");
}

CScriptObject* GetAddressQueries() {
  return GetChildObject(GetAddressRoot(), "Queries", kInterfaceObjectCollection, "List");
}

CScriptObject* GetUserAddress(int32_t user_id) {
  CScriptObject* users = GetChildObject(GetAddressRoot(), "Users", kInterfaceMapIndex, "DWordMap");
  CMapIndex* index = MapIndexOf(users);
  const CValue key(user_id);
  // The record is looked up first and made only when the user has none, which keeps one record per
  // user id.
  if (CScriptObject* record = index->OpenRowSet(key)) return record;
  CScriptObject* record = CreateObjectIn("Object", users);
  // The record is filed under the user id as key, the same key the lookup above uses.
  if (!index->Add(key, record)) throw kErrorObjectNotCreated;
  return record;
}

CScriptObject* GetCurrentUserAddress() {
  const int32_t user_id = CurrentUserId();
  // Thrown before GetUserAddress is reached, which would otherwise make a record for user 0.
  if (user_id == 0) throw kErrorNotLoggedIn;
  return GetUserAddress(user_id);
}

CScriptObject* GetUserPersonIndex(int32_t user_id) {
  return GetRelationObject(GetUserAddress(user_id), "PersonIndex", 4, "AUP",
                           "AddressStringRelation");
}

CScriptObject* GetUserCompanyIndex(int32_t user_id) {
  // The name carries the user id, "User7" for user 7, so it differs from user to user.
  const std::string partner = "User" + std::to_string(user_id);
  return GetRelationObject(GetUserAddress(user_id), "CompanyIndex", 4, partner.c_str(),
                           "AddressStringRelation");
}

CScriptObject* GetAddressGroups() {
  // Groups live in the current user's own record, so GetAddressGroup finds an id only among that
  // user's groups.
  return GetChildObject(GetCurrentUserAddress(), "Groups", kInterfaceObjectCollection, "List");
}

CScriptObject* GetAddressGroup(int32_t id) {
  return GetCollectionMember(GetAddressGroups(), id, 0);
}

// --- keys and texts ----------------------------------------------------------------

int32_t MakeSortKey(const CUString& text, CUString& key) {
  // Folding works in place on the copy in `key`, so the caller's text keeps its original form.
  key = text;
  key.FoldForSearch();
  return key.IsEmpty() ? 0 : 1;
}

int32_t MakeSortKey(const char* text, CUString& key) {
  // A null text is treated as empty.
  return MakeSortKey(CUString::FromLocal(text ? text : ""), key);
}

int32_t CompareNoCase(const char* a, const char* b, int32_t n) {
  CUString first = CUString::FromLocal(a ? a : "");
  CUString second = CUString::FromLocal(b ? b : "");
  // With n = 3, "Smith" and "smile" are cut to "Smi" and "smi" and compare equal. With n = 0 both
  // are cut to nothing and the answer is 0; a negative n compares the whole texts.
  if (n >= 0) {
    CUString cut;
    first = first.Left(cut, n);
    second = second.Left(cut, n);
  }
  return first.CompareNoCase(second);
}

bool IsFileItem(CScriptObject* item) {
  return NameEquals(item->GetProperty("Type").AsText(), "File");
}
