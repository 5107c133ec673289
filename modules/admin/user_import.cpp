#include "modules/admin/user_import.h"

#include <map>
#include <string>
#include <vector>

#include "framework/formats/arg_list.h"
#include "framework/formats/csv_file.h"
#include "framework/groupware/groupware_office.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/office_users.h"
#include "platform/file.h"
#include "store/errors.h"
#include "store/object_collection.h"
#include "store/persistent_object.h"
#include "store/store_access.h"
#include "store/store_object.h"
#include "store/u_string.h"

namespace admin {

namespace {

constexpr int kErrorAccountRepeated = 14102;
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

// Every row of the file, read whole; the file is gone from the disk when
// this returns (it holds passwords in clear text).
std::vector<UserRow> ReadUserRows(CGroupwareOffice& root, bool header_row,
                                  const std::map<int32_t, std::string>& existing) {
  const std::string name = "Office/User";
  CCSVFile& reader = root.GetCsvFile();
  reader.Close();
  reader.SetFileName(name);
  std::vector<UserRow> rows;
  const bool opened = reader.Open();
  int32_t line = 0;
  while (opened && reader.HasNextRow()) {
    const CArgList& fields = reader.NextRow().GetFields();
    ++line;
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
    if (IsBlank(row.name)) row.refusal = kErrorBlank;
    rows.push_back(std::move(row));
  }
  reader.Close();
  CPathParts parts{"Office", "User"};
  std::string path;
  if (root.GetFilePaths().BuildFilePath(parts, path, false)) platform::RemoveFile(path);
  return rows;
}

// Refuses, one at a time and in file order, the first row whose account
// another user or row also claims, until no claim is shared.
void RefuseRepeatedAccounts(std::vector<UserRow>& rows,
                            const std::map<int32_t, std::string>& existing) {
  for (;;) {
    std::map<int32_t, bool> taken_by_row;
    std::map<std::string, int32_t> claims;
    for (const UserRow& row : rows) {
      if (row.refusal != 0) continue;
      if (row.user_id != 0) taken_by_row[row.user_id] = true;
      if (!row.account.empty()) ++claims[row.account];
    }
    for (const auto& [id, account] : existing) {
      if (taken_by_row.count(id) == 0 && !account.empty()) ++claims[account];
    }
    UserRow* repeated = nullptr;
    for (UserRow& row : rows) {
      if (row.refusal == 0 && !row.account.empty() && claims[row.account] > 1) {
        repeated = &row;
        break;
      }
    }
    if (repeated == nullptr) return;
    repeated->refusal = kErrorAccountRepeated;
  }
}

// The office group of that name, made when there is none.
int32_t GroupNamed(const std::string& name) {
  if (CScriptObject* group = GetMemberObject(OfficeGroups(), name.c_str(), "Name")) {
    return group->GetId();
  }
  OfficeGroupFields fields;
  fields.name = name;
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

void ApplyUserRow(const UserRow& row) {
  OfficeUserFields fields;
  fields.name = row.name;
  fields.account = row.account;
  fields.yomi = row.name;
  fields.mail = row.mail;
  fields.url = row.url;
  fields.tel = row.tel;
  if (row.password == "*") {
    fields.password = row.user_id != 0 ? kKeepPassword : "";
    fields.retype = row.user_id != 0 ? kKeepRetype : "";
  } else {
    fields.password = row.password;
    fields.retype = row.password;
  }
  int32_t first_group = row.first_group.empty() ? 0 : GroupNamed(row.first_group);
  if (row.first_group.empty() && row.user_id != 0) first_group = OwnPrimaryGroup(row.user_id);
  std::vector<int32_t> groups;
  for (const std::string& name : row.groups) groups.push_back(GroupNamed(name));
  if (row.user_id != 0) {
    ModifyOfficeUser(row.user_id, fields, first_group, groups, false);
  } else {
    AddOfficeUser(fields, first_group, groups, false);
  }
}

}  // namespace

void ImportUsersCsv(bool header_row) {
  auto* root = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (root == nullptr) throw kErrorNotFound;
  std::map<int32_t, std::string> existing;
  CObjectCollection* users = GetObjectCollection(OfficeUsers());
  for (CObjectEnumerator* walk = users->GetEnumerator(); walk != nullptr && walk->HasNext();) {
    if (CScriptObject* user = walk->Next()) existing[user->GetId()] = user->GetProperty("Account").AsText();
  }
  std::vector<UserRow> rows = ReadUserRows(*root, header_row, existing);
  RefuseRepeatedAccounts(rows, existing);
  CErrors& errors = root->GetErrors();
  int32_t applied = 0;
  root->GetCsvFile().SetImportedCount(0);
  for (const UserRow& row : rows) {
    if (row.refusal != 0) {
      CErrorItem* item = errors.AddNew();
      item->SetLine(row.line);
      item->SetCode(row.refusal);
      continue;
    }
    ApplyUserRow(row);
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
  if (IsBlank(fields.name)) return kErrorBlank;
  CObjectCollection* groups = GetObjectCollection(OfficeGroups());
  if (id != 0 && groups->Contains(id)) {
    SetOfficeGroupFields(groups->Get(id), fields);
  } else {
    AddOfficeGroup(fields);
  }
  return 0;
}

}  // namespace admin
