// The user-data import: one user's settings and personal data from the
// stored file "Office/UserData", a CSV file of records (the record name in
// column 1, its fields after it). The file begins with "Version" (5, 0)
// and "User" (the user's name, reading, mail, web site, telephone, the
// primary group and further groups by name); every later record goes to
// the handler its module registered (framework/module_api/user_data_records.h), and a
// record nobody registered is skipped.
//
// The import makes the user's personal database the request's "Personal"
// database (creating it when the user has none) and empties the user's
// header and start menus, which the file then fills. 14131 when the file
// does not begin with its two records, 14132 when "User" names another
// user than the one of "ID", 501 for an unknown "ID"; a thrown code ends
// the import, and the request writes nothing.
#ifndef MODULES_ADMIN_USER_DATA_IMPORT_H_
#define MODULES_ADMIN_USER_DATA_IMPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "framework/module_api/user_data_records.h"

class CArgList;

namespace admin {

// The state of one import, made by the command and handed to each row.
struct UserDataImport : CUserDataImport {
  enum class Stage { kVersion, kUser, kRecords };
  Stage stage = Stage::kVersion;
  int32_t user_id = 0;
  // The group names of the "User" record that no office group has.
  std::vector<std::string> unknown_groups;
};

// The row handler for ImportCSV; `state` is a UserDataImport. Always 0:
// what ends the import is thrown.
int32_t ImportUserDataRow(CArgList& row, void* state);

// Imports "Office/UserData" into the user of that id (the request
// parameter "ID"). The file is read after the request's queued file
// operations ran (so that one POST uploads and imports) and removed once
// it is read, whatever the outcome. `unknown_groups` becomes the names of
// the "User" record (always the file's second row) that no office group
// has, which the import skipped.
void ImportUserData(int32_t user_id, std::vector<std::string>& unknown_groups);

// The request's "Personal" database becomes that of the user; later
// personal accessors of the request reach that user's data.
void SwitchPersonal(int32_t user_id);

}  // namespace admin

#endif  // MODULES_ADMIN_USER_DATA_IMPORT_H_
