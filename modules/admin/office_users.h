// The office's users and groups, records of the "Office" database: adding,
// changing and deleting them, their group memberships and primary group,
// and each user's private cabinet folder. The user administration's
// commands and CSV import call these, and so do later parts of
// administration and the address book.
//
// Texts are in the locale's encoding. Integer errors as everywhere: 501 for
// a list, user or group that is not there, 101 when a relation cannot be
// made, 10204 for a blank name, 10201/10203 for a password, 14101 for an
// account another user has, 14106 for a mail address another user has
// (an address signs its user in, so it belongs to one), 14104 for a named
// administrator deleting themself.
#ifndef MODULES_ADMIN_OFFICE_USERS_H_
#define MODULES_ADMIN_OFFICE_USERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "modules/admin/admin_errors.h"
#include "modules/admin/user_groups.h"

class CScriptObject;

namespace admin {

struct OfficeUserFields {
  std::string name;
  std::string account;
  std::string yomi;
  std::string mail;
  std::string url;
  std::string tel;
  std::string password;
  std::string retype;
};

struct OfficeGroupFields {
  std::string name;
  std::string yomi;
  std::string mail;
  std::string url;
  std::string tel;
  std::string fax;
};

// The "Users" and "Groups" lists of the Office database (501 when missing).
CScriptObject* OfficeUsers();
CScriptObject* OfficeGroups();

// Adds a user: the fields, the account and mail checks when asked, the primary group
// (an office group, 501 otherwise), the groups, the private cabinet folder.
// The new user's id.
int32_t AddOfficeUser(const OfficeUserFields& fields, int32_t first_group_id,
                      const std::vector<int32_t>& group_ids, bool check_account);
// Changes the user of that id; the primary group may also be one of the
// user's own groups. The private cabinet folder takes the new reading.
void ModifyOfficeUser(int32_t user_id, const OfficeUserFields& fields, int32_t first_group_id,
                      const std::vector<int32_t>& group_ids, bool check_account);
// The six texts and the password; fifteen asterisks with fifteen dashes
// keep the password.
void SetOfficeUserFields(CScriptObject* user, const OfficeUserFields& fields);
// 14101 when another user has the user's (non-empty) account.
void CheckAccountUnique(CScriptObject* users, CScriptObject* user);
// 14106 when the user would get a (non-empty) mail address that another
// user has, told apart without regard to case; keeping the address the
// user has passes.
void CheckMailUnique(CScriptObject* users, CScriptObject* user, const std::string& mail);
// The user's office groups become exactly those of the ids that name one.
void SetUserGroups(CScriptObject* user, const std::vector<int32_t>& group_ids);
// Deletes the user; the personal database and files go at the end of the
// request. A named administrator deleting themself gets 14104.
void DeleteOfficeUser(int32_t user_id);
// Deletes every user and every personal database, and opens administration
// to everybody (error 3 when the access file cannot be written).
void DeleteAllOfficeUsers();

// Group names are unique without regard to case, since every picker and
// import tells groups by name: a name another group has is refused with
// kErrorGroupNameTaken (a group that keeps its own name, as two groups
// named alike before the rule do, saves as before).
int32_t AddOfficeGroup(const OfficeGroupFields& fields);
void SetOfficeGroupFields(CScriptObject* group, const OfficeGroupFields& fields);
// The office group of that name compared without regard to case (Unicode
// case folding), other than the one of `excluded_id`; null when none.
CScriptObject* FindOfficeGroupNamed(const std::string& name, int32_t excluded_id = 0);
// Moves the group, emptied of its members, to Config/"DeleteGroups".
void DeleteOfficeGroup(int32_t group_id);

// The user's private folder in the shared file cabinet, "<yomi> (private)";
// its id, also kept as Config/"PrivateCabinet". 0 while no cabinet is
// installed: the user then has no folder.
int32_t CreatePrivateCabinet(const std::string& yomi, CScriptObject* user);

}  // namespace admin

#endif  // MODULES_ADMIN_OFFICE_USERS_H_
