// The address book's data: the company and person cards, and the accessors
// through which every part of the module (and other modules) reaches the
// "Address" database and the office's user-list settings.
//
// The "Address" root holds "Company" and "Person" (settings with one child
// per fixed field, the item list "Items" and the card set "Cards"), the
// indexes "CompanyIndex", "PersonIndex", "SignIndex" (and the company
// settings' name index "Index"), "Mails", "Users" (one address record per
// user), "Queries", and the managers ("Managers", "Authorize"). Every
// accessor resolves its path afresh from the request's root object and
// makes what is missing; an unknown card or group id is 501, a
// field-settings kind outside 0 to 2 is 10201. Nothing returned is owned by
// the caller.
#ifndef MODULES_ADDRESS_ADDRESS_RECORDS_H_
#define MODULES_ADDRESS_ADDRESS_RECORDS_H_

#include <cstdint>
#include <string>

#include "store/records/record.h"

class CUString;

// The kinds of field settings and item lists.
constexpr int32_t kAddressCompanyKind = 0;
constexpr int32_t kAddressPersonKind = 1;
constexpr int32_t kAddressUserListKind = 2;

// "AddressCompany": a company card. Computes "Readable", "SearchCompany"
// and "LongName"; resetting "Search" drops every per-user search text.
class CAddressCompany : public CRecord {
 public:
  using CRecord::CRecord;
  ~CAddressCompany() override;

  const CValue& GetProperty(const char* name) override;
  // "Search" removes every property whose name begins with "Search" (any
  // case), the shared "SearchPerson" included; other names as stored.
  void ResetProperty(const char* name) override;
  const char* GetClassName() override { return "AddressCompany"; }
};

// "AddressPerson": a person card. Computes "Name", "Yomi", "Readable",
// "TimeStamp" and "SearchPerson".
class CAddressPerson : public CRecord {
 public:
  using CRecord::CRecord;
  ~CAddressPerson() override;

  const CValue& GetProperty(const char* name) override;
  const char* GetClassName() override { return "AddressPerson"; }
};

// A card is readable when it is not "Private", or when its "UID" is the
// current user's; nobody logged in reads no private card.
bool IsAddressCardReadable(CScriptObject* card);
// The search texts, one line per non-empty value, each ending in "\n";
// false (and nothing) when the "Address" database has no top object.
bool BuildPersonSearchText(CScriptObject* person, std::string& text);
bool BuildCompanySearchText(CScriptObject* company, std::string& text);

// --- accessors --------------------------------------------------------------
// The "Address" top object; 501 when the root object has none.
CScriptObject* GetAddressRoot();
CScriptObject* GetCompanySettings();
CScriptObject* GetPersonSettings();
// The office database's "Config"/"UserList".
CScriptObject* GetUserListSettings();
// The office database is written back only when the request asks to
// ("rw=Office" on a POST): a change of it in any other request would be
// lost while reported done, so it is refused with 502 before it is made.
void RequireOfficeWritable();
// Kind 0 company, 1 person, 2 user-list settings; 10201 otherwise.
CScriptObject* GetFieldSettings(int32_t kind);
// The "Items" list of the kind's settings.
CScriptObject* GetAddressItems(int32_t kind);
CScriptObject* GetCompanyCards();
CScriptObject* GetPersonCards();
// 501 for an id the set does not hold.
CScriptObject* GetCompanyCard(int32_t id);
CScriptObject* GetPersonCard(int32_t id);
CScriptObject* GetCompanyIndex();
CScriptObject* GetPersonIndex();
CScriptObject* GetSignIndex();
// The company settings' relation "Index": company cards by "NameKey".
CScriptObject* GetCompanyNameIndex();
CScriptObject* GetMailIndex();
CScriptObject* GetAddressQueries();
// The user's address record, made and added to "Users" on first use.
CScriptObject* GetUserAddress(int32_t user_id);
// The current user's; 10102 with nobody logged in.
CScriptObject* GetCurrentUserAddress();
CScriptObject* GetUserPersonIndex(int32_t user_id);
CScriptObject* GetUserCompanyIndex(int32_t user_id);
CScriptObject* GetAddressGroups();
// 501 for an unknown group id.
CScriptObject* GetAddressGroup(int32_t id);

// --- keys and texts -----------------------------------------------------------
// The text folded for searching (CUString::FoldForSearch) into `key`; 0
// when nothing is left of it, else 1.
int32_t MakeSortKey(const char* text, CUString& key);
int32_t MakeSortKey(const CUString& text, CUString& key);
// The two texts compared without regard to case: over the first n
// characters when n is 0 or more, else whole. Negative, 0 or positive.
int32_t CompareNoCase(const char* a, const char* b, int32_t n);
// Whether an item definition's "Type" is "File" (any case).
bool IsFileItem(CScriptObject* item);

#endif  // MODULES_ADDRESS_ADDRESS_RECORDS_H_
