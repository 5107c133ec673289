// Who manages the address book. On the "Address" root, "Authorize" (1 or
// absent) and "Managers" (an "Items" list of user ids): with "Authorize"
// absent everybody manages; with it set, only the listed users.
//
// The definitions (items, fixed fields) and the manager list shape every
// user's cards, so changing them needs a manager or the office
// administrator (the way back from an emptied manager list);
// IsAddressManager itself answers from the stored list alone.
#ifndef MODULES_ADDRESS_ADDRESS_MANAGERS_H_
#define MODULES_ADDRESS_ADDRESS_MANAGERS_H_

#include <cstdint>

class CNameValueList;

// 1 when "Authorize" is absent or "Managers" holds the current user's id,
// else 0 (also with nobody logged in while "Authorize" is set).
int32_t IsAddressManager();
// Empties "Managers"; with `authorize` 0 removes "Authorize" and stops;
// otherwise sets it and appends every "Managers" entry of the list (as an
// integer id) not yet there. The caller checks who may.
void SetAddressManagers(int32_t authorize, const CNameValueList& fields);
// 15103 unless IsAddressManager or the office administrator.
void RequireAddressManager();

#endif  // MODULES_ADDRESS_ADDRESS_MANAGERS_H_
