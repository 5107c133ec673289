// The CSV imports of user administration: users from the stored file
// "Office/User", groups from "Office/Group".
//
// The users file holds passwords in clear text, so it is read whole and
// removed from the disk before any row is applied, whatever becomes of the
// import. Columns: user id, account, name (also the reading), mail, URL,
// telephone, password ("*": an existing user's stays, a new user's is
// empty), primary group name, further group names. The primary group is
// also one of the user's groups; groups named by a row and missing are
// made. A row with nothing in any field is no row. A blank name refuses
// the row (10204); the first row in file order whose account another
// claims (a user the file leaves alone, or another row) is refused
// (14102), then counts with its user's stored account, or none for a new
// row, and the check goes on until no account is claimed twice; a row
// keeping its user's stored account is not the one refused. Refused rows
// are items of the root's "Errors" (line counted from 1 with the header);
// a file that ends inside quotes (10303) or whose first row reads as one
// column with semicolons (10305) is refused whole; an error while a row is
// written ends the import with that error.
#ifndef MODULES_ADMIN_USER_IMPORT_H_
#define MODULES_ADMIN_USER_IMPORT_H_

#include <cstdint>
#include <string>
#include <vector>

class CArgList;

namespace admin {

// What an import did besides its rows, for its result page: the groups it
// made, and the accounts (the name where a user has none) that it left
// without a password.
struct UserImportReport {
  std::vector<std::string> made_groups;
  std::vector<std::string> without_password;
};

void ImportUsersCsv(bool header_row, UserImportReport& report);

// The row handler of the group import: id, name, reading, mail, URL,
// telephone, fax; an id naming an office group changes it, else a group is
// added. 10204 for a blank name.
int32_t ImportGroupRow(CArgList& row, void* user_data);

}  // namespace admin

#endif  // MODULES_ADMIN_USER_IMPORT_H_
