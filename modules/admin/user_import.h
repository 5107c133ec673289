// The CSV imports of user administration: users from the stored file
// "Office/User", groups from "Office/Group".
//
// The users file holds passwords in clear text, so it is read whole and
// removed from the disk before any row is applied, whatever becomes of the
// import. Columns: user id, account, name (also the reading), mail, URL,
// telephone, password ("*": an existing user's stays, a new user's is
// empty), primary group name, further group names. Groups named by a row
// and missing are made. A blank name refuses the row (10204); an account
// that another user or row also has refuses the first such row (14102),
// which then counts with its user's stored account, or none for a new
// row, and the check runs again until it refuses nothing. Refused rows are
// items of the root's "Errors" (line counted from 1 with the header); an
// error while a row is written ends the import with that error.
#ifndef MODULES_ADMIN_USER_IMPORT_H_
#define MODULES_ADMIN_USER_IMPORT_H_

#include <cstdint>

class CArgList;

namespace admin {

void ImportUsersCsv(bool header_row);

// The row handler of the group import: id, name, reading, mail, URL,
// telephone, fax; an id naming an office group changes it, else a group is
// added. 10204 for a blank name.
int32_t ImportGroupRow(CArgList& row, void* user_data);

}  // namespace admin

#endif  // MODULES_ADMIN_USER_IMPORT_H_
