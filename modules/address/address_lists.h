// The sorted lists of the address book. Each keeps its members in the
// order of one property and refuses (Add answers 0, the list unchanged) a
// member that lacks it; members that lack it are passed over when the
// place of a new one is sought, and equal members keep the order in which
// they were added.
//
// - CAddressPersonList ("AddressPersonList", refers to its members): by
//   "Key", compared as locale bytes taken as signed characters, a blank
//   at the first difference sorting first ("A B" before "AB").
// - CAddressCompanyList ("AddressCompanyList", refers): by "CompanyKey",
//   compared as values.
// - CAddressDateList ("AddressDateList", owns its members): by "SetDate",
//   latest first; among equal dates the last added comes first. Only a
//   valid date counts.
#ifndef MODULES_ADDRESS_ADDRESS_LISTS_H_
#define MODULES_ADDRESS_ADDRESS_LISTS_H_

#include <cstdint>
#include <string>

#include "store/records/list.h"
#include "store/records/relation.h"

class CAddressPersonList : public CRelation {
 public:
  using CRelation::CRelation;
  ~CAddressPersonList() override;

  const char* GetClassName() override { return "AddressPersonList"; }
  int32_t Add(CScriptObject* object) override;
};

class CAddressCompanyList : public CRelation {
 public:
  using CRelation::CRelation;
  ~CAddressCompanyList() override;

  const char* GetClassName() override { return "AddressCompanyList"; }
  int32_t Add(CScriptObject* object) override;
};

class CAddressDateList : public CList {
 public:
  using CList::CList;
  ~CAddressDateList() override;

  const char* GetClassName() override { return "AddressDateList"; }
  int32_t Add(CScriptObject* object) override;
};

// The order of two person keys in their locale bytes: negative, 0 or
// positive.
int ComparePersonKeys(const std::string& a, const std::string& b);

#endif  // MODULES_ADDRESS_ADDRESS_LISTS_H_
