// A user's primary group, kept apart from the rest of administration in a
// small library of its own, so that the modules that let a user change
// their own record (the address book's user list) set it the same way as
// the user administration without taking all of administration with them.
//
// The primary group is the user's relation "Group": to an office group
// (a member of the root's "Groups"), mutual with the group's "Tops", or
// to one of the user's own "MyGroups", one-way under the back name "Top",
// since such a group keeps no list of whose primary group it is.
#ifndef MODULES_ADMIN_USER_GROUPS_H_
#define MODULES_ADMIN_USER_GROUPS_H_

#include <cstdint>

class CScriptObject;

namespace admin {

// Sets the user's primary group: nothing when it is that group already; 0
// leaves the user without one. 501 for a user that is no generic record or
// an id that names neither an office group nor one of the user's own
// groups (the former primary group is gone by then, as the stored system
// had it); 101 when the relation cannot be made.
void SetUserGroup(CScriptObject* user, int32_t group_id);
// Relates the user's "Group" to the office group, mutual with its "Tops"
// (made when missing); 101 when refused.
void RelatePrimaryGroup(CScriptObject* user, CScriptObject* group);

}  // namespace admin

#endif  // MODULES_ADMIN_USER_GROUPS_H_
