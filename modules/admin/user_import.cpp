#include "modules/admin/user_import.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/formats/arg_list.h"
#include "framework/formats/csv_file.h"
#include "framework/formats/csv_row_checks.h"
#include "framework/groupware/csv_import.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/users.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/office_users.h"
#include "platform/files/file.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/records/store_access.h"
#include "store/values/errors.h"

namespace admin {

namespace {

constexpr const char* kKeepPassword = "***************";
constexpr const char* kKeepRetype = "---------------";

struct UserRow {
  int32_t line = 0;
  int32_t user_id = 0;  // an existing user's id, else 0 (a new user)
  std::string account;
  std::string name;
  std::string mail;
  std::string url;
  std::string tel;
  std::string password;
  std::string first_group;
  std::vector<std::string> groups;
  int32_t refusal = 0;
};

std::string Local(const CUString& text) {
  CUString copy = text;
  return copy.ToLocal();
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

std::string Next(const CArgList& row, int32_t& position) {
  return Local(CArgList::NextArg(row, position));
}

// Every row of the file, read whole, but those with nothing in any field;
// the file is gone from the disk when this returns (it holds passwords in
// clear text). `semicolon_line` becomes the line of a first row that shows
// a file separated by semicolons, else 0.
std::vector<UserRow> ReadUserRows(CGroupwareOffice& root, bool header_row,
                                  const std::map<int32_t, std::string>& existing,
                                  int32_t& semicolon_line) {
  const std::string name = "Office/User";
  CCSVFile& reader = root.GetCsvFile();
  reader.Close();
  reader.SetFileName(name);
  std::vector<UserRow> rows;
  const bool opened = reader.Open();
  int32_t line = 0;
  semicolon_line = 0;
  bool separator_checked = false;
  while (opened && reader.HasNextRow()) {
    const CArgList& fields = reader.NextRow().GetFields();
    ++line;
    if (IsEmptyCsvRow(fields)) continue;
    if (!separator_checked) {
      separator_checked = true;
      if (ReadsAsSemicolonSeparated(fields)) {
        semicolon_line = line;
        break;
      }
    }
    if (line == 1 && header_row) continue;
    UserRow row;
    row.line = line;
    int32_t position = 0;
    const int32_t id = CArgList::NextIntArg(fields, position, 0);
    if (existing.count(id) != 0) row.user_id = id;
    row.account = Next(fields, position);
    row.name = Next(fields, position);
    row.mail = Next(fields, position);
    row.url = Next(fields, position);
    row.tel = Next(fields, position);
    row.password = Next(fields, position);
    row.first_group = Next(fields, position);
    while (position < fields.GetCount()) {
      std::string group = Next(fields, position);
      if (!group.empty()) row.groups.push_back(std::move(group));
    }
    if (IsBlank(row.name)) row.refusal = kErrorBlankText;
    rows.push_back(std::move(row));
  }
  reader.Close();
  CPathParts parts{"Office", "User"};
  std::string path;
  if (root.GetFilePaths().BuildFilePath(parts, path, false)) platform::RemoveFile(path);
  return rows;
}

// Refuses every row whose mail address was claimed before it. An address
// an existing user keeps (no row changes that user, or its row keeps the
// address) comes before every row; the rows follow in file order, so of
// two lines with one address the later one is the duplicate and the first
// is kept. Addresses are told apart without regard to case, and an address
// two existing users share already is no claim of either's own row.
struct ClaimedField {
  std::string UserRow::*field;
  // The stored value of each existing user.
  const std::map<int32_t, std::string>* existing;
  bool fold;
  int refusal;
};

std::string ClaimKey(const ClaimedField& claimed, const std::string& value) {
  return claimed.fold ? MailAddressKey(value) : value;
}

// One pass of the check above for one field; true when it refused a row.
bool RefuseRepeated(std::vector<UserRow>& rows, const ClaimedField& claimed) {
  std::map<int32_t, const UserRow*> row_of_user;
  for (const UserRow& row : rows) {
    if (row.refusal == 0 && row.user_id != 0) row_of_user[row.user_id] = &row;
  }
  // The values that stay with their users.
  std::map<std::string, std::vector<int32_t>> kept_by;
  for (const auto& [id, value] : *claimed.existing) {
    const std::string key = ClaimKey(claimed, value);
    if (key.empty()) continue;
    const auto changed = row_of_user.find(id);
    if (changed == row_of_user.end() || ClaimKey(claimed, changed->second->*claimed.field) == key) {
      kept_by[key].push_back(id);
    }
  }
  std::map<std::string, const UserRow*> first_claim;
  bool refused = false;
  for (UserRow& row : rows) {
    const std::string key = ClaimKey(claimed, row.*claimed.field);
    if (row.refusal != 0 || key.empty()) continue;
    const auto kept = kept_by.find(key);
    if (kept != kept_by.end()) {
      if (std::find(kept->second.begin(), kept->second.end(), row.user_id) == kept->second.end()) {
        row.refusal = claimed.refusal;
        refused = true;
      }
      continue;
    }
    if (!first_claim.emplace(key, &row).second) {
      row.refusal = claimed.refusal;
      refused = true;
    }
  }
  return refused;
}

// Refuses, one at a time, the first row in file order whose account
// another claims: a user the file does not change (with the account
// stored), or another row. A refused row then counts with its user's
// stored account, or with none for a new row. So of two new rows with one
// account the first is refused and the later one imported. A row that
// keeps its own user's stored account is never the one refused: its
// refusal would leave the same claim, and lose the row's other changes.
void RefuseRepeatedAccounts(std::vector<UserRow>& rows,
                            const std::map<int32_t, std::string>& existing) {
  // How many claim each account: every row not refused, and every user
  // without such a row.
  std::map<std::string, int32_t> claims;
  std::map<int32_t, int32_t> rows_of_user;
  for (const UserRow& row : rows) {
    if (row.refusal != 0) continue;
    if (!row.account.empty()) ++claims[row.account];
    if (row.user_id != 0) ++rows_of_user[row.user_id];
  }
  for (const auto& [id, account] : existing) {
    if (!account.empty() && rows_of_user.count(id) == 0) ++claims[account];
  }
  for (size_t at = 0; at < rows.size(); ++at) {
    UserRow& row = rows[at];
    if (row.refusal != 0 || row.account.empty() || claims[row.account] < 2) continue;
    const auto stored = existing.find(row.user_id);
    if (row.user_id != 0 && stored != existing.end() && stored->second == row.account) continue;
    row.refusal = kErrorAccountRepeated;
    --claims[row.account];
    // The user's stored account claims again once the user's last row is
    // refused, which may make an earlier row a repeat: the walk starts over.
    if (row.user_id != 0 && stored != existing.end() && --rows_of_user[row.user_id] == 0 &&
        !stored->second.empty() && ++claims[stored->second] >= 2) {
      at = static_cast<size_t>(-1);
    }
  }
}

// Refuses the rows of repeated accounts and mail addresses until no claim
// is shared: a refused row of an existing user leaves that user's stored
// values in place, which may refuse a row that passed before.
void RefuseRepeatedClaims(std::vector<UserRow>& rows,
                          const std::map<int32_t, std::string>& accounts,
                          const std::map<int32_t, std::string>& mails) {
  const ClaimedField mail{&UserRow::mail, &mails, true, kErrorMailRepeated};
  do {
    RefuseRepeatedAccounts(rows, accounts);
  } while (RefuseRepeated(rows, mail));
}

// The office group of that name, made when there is none; a group made is
// added to `made` (each name once).
int32_t GroupNamed(const std::string& name, UserImportReport& report) {
  // Names are told without regard to case, as administration tells them.
  if (CScriptObject* group = FindOfficeGroupNamed(name)) return group->GetId();
  OfficeGroupFields fields;
  fields.name = name;
  report.made_groups.push_back(name);
  return AddOfficeGroup(fields);
}

// An existing user's primary group that is one of the user's own groups,
// which an empty column keeps; 0 otherwise.
int32_t OwnPrimaryGroup(int32_t user_id) {
  CScriptObject* user = GetCollectionMember(OfficeUsers(), user_id, kInterfaceNamedLists);
  auto* generic = static_cast<CStoreObject*>(user->GetInterface(kInterfaceNamedLists));
  CPersistentObject* current = generic->GetRelation("Group");
  if (current == nullptr || GetObjectCollection(OfficeGroups())->Contains(current->GetId())) {
    return 0;
  }
  return current->GetId();
}

void ApplyUserRow(const UserRow& row, UserImportReport& report) {
  OfficeUserFields fields;
  fields.name = row.name;
  fields.account = row.account;
  fields.yomi = row.name;
  fields.mail = row.mail;
  fields.url = row.url;
  fields.tel = row.tel;
  bool without_password = false;
  if (row.password == "*") {
    fields.password = row.user_id != 0 ? kKeepPassword : "";
    fields.retype = row.user_id != 0 ? kKeepRetype : "";
    without_password = row.user_id == 0;
  } else {
    fields.password = row.password;
    fields.retype = row.password;
    without_password = row.password.empty();
  }
  // The primary group is one of the user's groups too: the lists of users
  // and groups show a primary group only among the user's groups.
  std::vector<int32_t> groups;
  int32_t first_group = 0;
  if (!row.first_group.empty()) {
    first_group = GroupNamed(row.first_group, report);
    groups.push_back(first_group);
  } else if (row.user_id != 0) {
    first_group = OwnPrimaryGroup(row.user_id);
  }
  for (const std::string& name : row.groups) {
    const int32_t id = GroupNamed(name, report);
    if (std::find(groups.begin(), groups.end(), id) == groups.end()) groups.push_back(id);
  }
  if (row.user_id != 0) {
    ModifyOfficeUser(row.user_id, fields, first_group, groups, false);
  } else {
    AddOfficeUser(fields, first_group, groups, false);
  }
  if (without_password) report.without_password.push_back(row.account.empty() ? row.name : row.account);
}

}  // namespace

void ImportUsersCsv(bool header_row, UserImportReport& report) {
  auto* root = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (root == nullptr) throw kErrorObjectNotFound;
  report = UserImportReport();
  std::map<int32_t, std::string> existing;
  std::map<int32_t, std::string> mails;
  CObjectCollection* users = GetObjectCollection(OfficeUsers());
  for (CObjectEnumerator* walk = users->GetEnumerator(); walk != nullptr && walk->HasNext();) {
    if (CScriptObject* user = walk->Next()) {
      existing[user->GetId()] = user->GetProperty("Account").AsText();
      mails[user->GetId()] = user->GetProperty("Mail").AsText();
    }
  }
  int32_t semicolon_line = 0;
  std::vector<UserRow> rows = ReadUserRows(*root, header_row, existing, semicolon_line);
  CErrors& errors = root->GetErrors();
  if (semicolon_line != 0) RefuseSemicolonSeparated(semicolon_line, errors);
  // A file cut off inside quotes is refused whole (the file is gone already).
  if (const int32_t cut = root->GetCsvFile().UnterminatedRow(); cut != 0) {
    CErrorItem* item = errors.AddNew();
    item->SetLine(cut);
    item->SetCode(kErrorUnterminatedQuote);
    throw kErrorUnterminatedQuote;
  }
  RefuseRepeatedClaims(rows, existing, mails);
  int32_t applied = 0;
  root->GetCsvFile().SetImportedCount(0);
  for (const UserRow& row : rows) {
    if (row.refusal != 0) {
      CErrorItem* item = errors.AddNew();
      item->SetLine(row.line);
      item->SetCode(row.refusal);
      continue;
    }
    ApplyUserRow(row, report);
    root->GetCsvFile().SetImportedCount(++applied);
  }
}

int32_t ImportGroupRow(CArgList& row, void*) {
  int32_t position = 0;
  const int32_t id = CArgList::NextIntArg(row, position, 0);
  OfficeGroupFields fields;
  fields.name = Next(row, position);
  fields.yomi = Next(row, position);
  fields.mail = Next(row, position);
  fields.url = Next(row, position);
  fields.tel = Next(row, position);
  fields.fax = Next(row, position);
  if (IsBlank(fields.name)) return kErrorBlankText;
  CObjectCollection* groups = GetObjectCollection(OfficeGroups());
  // A name another group has (an earlier row's too) refuses the row.
  try {
    if (id != 0 && groups->Contains(id)) {
      SetOfficeGroupFields(groups->Get(id), fields);
    } else {
      AddOfficeGroup(fields);
    }
  } catch (int code) {
    if (code != kErrorGroupNameTaken) throw;
    return code;
  }
  return 0;
}

}  // namespace admin
