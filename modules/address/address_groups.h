// The operations that move cards between the views of the address book:
// a person in one of the current user's address groups, a private card
// made shared, the groups themselves, the users to whom a company card is
// shown, and the two bulk deletions.
//
// The page commands call them; the device sync service calls
// SetPersonGroup and AddAddressGroup, the CSV import SetCompanyUsers. Who
// may act on a card (CanReadPerson) and who may delete everything (a
// manager) is the command object's check. Errors: 501 for an unknown
// person, company or group, 10102 with nobody logged in where the current
// user's groups are needed, 10204 for a blank group name, 101 when an
// index refuses a card.
#ifndef MODULES_ADDRESS_ADDRESS_GROUPS_H_
#define MODULES_ADDRESS_ADDRESS_GROUPS_H_

#include <cstdint>

class CNameValueList;

// Puts the person into the current user's group of that id and out of
// every other group of the user (0: out of all of them); other users'
// groups keep it. A group id the user has no group of is 501 before
// anything changes. Answers 1.
int32_t SetPersonGroup(int32_t person_id, int32_t group_id);
// Makes a private card shared: it leaves its owner's person index and the
// current user's groups, and its company's search texts are rebuilt.
// Answers 1, or 0 for a card that is shared already.
int32_t OpenPersonToPublic(int32_t person_id);

// A new group of the current user named `name` (10204 for a blank one,
// before anything is made); answers its id.
int32_t AddAddressGroup(const char* name);
// Answers 1.
int32_t RenameAddressGroup(int32_t group_id, const char* name);
// Removes the group (the store takes it out of its persons' relations);
// the person view's "GID" goes when it names it. Answers the removal's
// result: 1 removed, 0 the user has no such group.
int32_t DeleteAddressGroup(int32_t group_id);

// The company card is shown to exactly the users of the "Members" entries
// (each once, ids above 0), in their company indexes under its "Key".
void SetCompanyUsers(int32_t company_id, const CNameValueList& fields);

// Deletes every shared person card and every company card; private cards
// and the groups stay. Automatic signs start again at 1. Answers 1.
int32_t DeleteAllCards();
// Deletes the current user's private cards. An index entry whose card is
// gone, or is no longer the user's private card, only leaves the index.
// Answers 1.
int32_t DeleteAllPersonalCards();

#endif  // MODULES_ADDRESS_ADDRESS_GROUPS_H_
