/*
 * Finds the place for a new member in three sorted lists and inserts it there. Each Add refuses a
 * null object or a missing sort value, then gives FindPlace a test for the first member that must
 * come after the new one. The search is linear and relies on the members already being in order,
 * so a sort property changed in place does not move its member.
 */
#include "modules/address/address_lists.h"

#include <algorithm>

#include "store/file/class_registry.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"
#include "store/time/date.h"

namespace {

TClassFactory<CAddressPersonList> person_list_factory("AddressPersonList");
TClassFactory<CAddressCompanyList> company_list_factory("AddressCompanyList");
TClassFactory<CAddressDateList> date_list_factory("AddressDateList");

// The index of the first member for which `goes_before(member)` holds, or
// -1 (append) when none does. Members are loaded by id; one that cannot be
// loaded is passed over.
template <class GoesBefore>
int32_t FindPlace(CList& list, GoesBefore goes_before) {
  const int32_t count = list.GetCount();
  for (int32_t index = 0; index < count; ++index) {
    CPersistentObject* member = list.GetDatabase()->LoadObject(list.GetIdAt(index));
    if (member && goes_before(member)) return index;
  }
  return -1;
}

// The type is tested first, so a text or number in "SetDate" is never read as a date.
bool HasValidDate(const CValue& value) {
  return (value.GetType() == CValue::kDate || value.GetType() == CValue::kDateTime) &&
         value.AsDate().IsValid();
}

}  // namespace

// For "A B" and "AB" the difference is at index 1, where the blank decides, giving -1. The blank
// is tested before the signed comparison because bytes above 127 are negative there and would
// otherwise sort ahead of it. If one key is the start of the other, the shorter goes first.
int ComparePersonKeys(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == ' ') return -1;
    if (b[i] == ' ') return 1;
    return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]) ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

CAddressPersonList::~CAddressPersonList() = default;

int32_t CAddressPersonList::Add(CScriptObject* object) {
  if (!object) return 0;
  const CValue& key = object->GetProperty("Key");
  if (key.IsEmpty()) return 0;
  const std::string text = key.AsText();
  const int32_t place = FindPlace(*this, [&](CPersistentObject* member) {
    const CValue& other = member->GetProperty("Key");
    // Only a strictly greater key stops the search: adding C to A, C, E gives index 2, behind the
    // C already there.
    return !other.IsEmpty() && ComparePersonKeys(other.AsText(), text) > 0;
  });
  return InsertAt(place, object);
}

CAddressCompanyList::~CAddressCompanyList() = default;

int32_t CAddressCompanyList::Add(CScriptObject* object) {
  if (!object) return 0;
  const CValue key(object->GetProperty("CompanyKey"));
  if (key.IsEmpty()) return 0;
  const int32_t place = FindPlace(*this, [&](CPersistentObject* member) {
    const CValue& other = member->GetProperty("CompanyKey");
    return !other.IsEmpty() && other.Compare(key) > 0;
  });
  return InsertAt(place, object);
}

CAddressDateList::~CAddressDateList() = default;

int32_t CAddressDateList::Add(CScriptObject* object) {
  if (!object) return 0;
  const CValue& date_value = object->GetProperty("SetDate");
  if (!HasValidDate(date_value)) return 0;
  const CDate date = date_value.AsDate();
  const int32_t place = FindPlace(*this, [&](CPersistentObject* member) {
    const CValue& other = member->GetProperty("SetDate");
    // Equality stops the search too, unlike in the other lists: adding the 5th to the 9th, 5th,
    // 1st gives index 1, ahead of the older entry for the 5th.
    return HasValidDate(other) && other.AsDate().Compare(date) <= 0;
  });
  return InsertAt(place, object);
}
