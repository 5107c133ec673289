/*
 * Imports one user's data from the stored file "UserData": a version row, a row about the user,
 * then records for the modules. ImportUserData starts the CSV reader, which calls
 * ImportUserDataRow for each row; the UserDataImport passed as state carries the stage, the user
 * and the personal root object from row to row. The order of rows is fixed, because the version
 * row opens the personal database and the user row must be accepted before a record handler runs.
 */
#include "modules/admin/user_data_import.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "framework/files/file_paths.h"
#include "framework/formats/arg_list.h"
#include "framework/groupware/csv_import.h"
#include "framework/groupware/groupware_office.h"
#include "framework/module_api/module_services.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/admin_support.h"
#include "modules/admin/office_users.h"
#include "platform/files/file.h"
#include "platform/process/scope_exit.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace admin {

namespace {

// Both numbers must match exactly; a file marked 5.1 is refused just like one marked 4.0.
constexpr int32_t kVersionMajor = 5;
constexpr int32_t kVersionMinor = 0;
constexpr const char* kDirectory = "Office";
constexpr const char* kFileName = "UserData";

CGroupwareOffice& Office() {
  auto* office = dynamic_cast<CGroupwareOffice*>(&Root());
  if (office == nullptr) throw kErrorObjectNotFound;
  return *office;
}

// Throws for an id the office does not hold, so callers need no check of their own.
CScriptObject* OfficeUser(int32_t user_id) {
  CObjectCollection* users = GetObjectCollection(OfficeUsers());
  if (user_id == 0 || !users->Contains(user_id)) throw kErrorObjectNotFound;
  return users->Get(user_id);
}

// The user's personal root object after the request's "Personal" database
// became the user's; a user without one gets it made, as at a first login.
CScriptObject* OpenUserPersonal(CScriptObject* user) {
  CGroupwareOffice& office = Office();
  CDatabaseEntry* entry = office.GetDatabaseEntry("Personal");
  if (entry == nullptr) throw kErrorObjectNotFound;
  // The entry may still hold another user's database, so it is closed before being reused. Nothing
  // here switches it back: the rest of the request works with this user's personal data.
  entry->database.Close();
  if (!office.OpenDatabase(*entry, user->GetId(), nullptr, 1)) {
    office.CreatePersonalDatabase(user);
  }
  CScriptObject* personal = entry->database.GetRootObject("Personal");
  if (personal == nullptr) throw kErrorObjectNotFound;
  return personal;
}

// A missing "Config" or menu is passed over, not treated as an error.
void EmptyMenus(CScriptObject* personal) {
  CScriptObject* config = personal->GetObject("Config");
  if (config == nullptr) return;
  for (const char* name : {"HeaderMenus", "StartMenus"}) {
    if (CObjectCollection* menu = GetObjectCollection(config->GetObject(name))) menu->RemoveAll();
  }
}

void ReadVersion(const CArgList& row) {
  if (UserDataText(row, 1) != "Version") throw kErrorBadHeader;
  // NextIntArg moves the position on, so major must be read before minor. A number that is missing
  // becomes -1 and matches neither constant.
  int32_t position = 2;
  const int32_t major = CArgList::NextIntArg(row, position, -1);
  const int32_t minor = CArgList::NextIntArg(row, position, -1);
  if (major != kVersionMajor || minor != kVersionMinor) throw kErrorBadHeader;
}

int32_t OfficeGroupId(const std::string& name) {
  CScriptObject* group = FindOfficeGroupNamed(name);
  return group != nullptr ? group->GetId() : 0;
}

void ReadUser(const CArgList& row, CScriptObject* user, std::vector<std::string>& unknown) {
  if (UserDataText(row, 1) != "User") throw kErrorBadHeader;
  // Keeps one user's file from being imported into another user.
  if (UserDataText(row, 2) != user->GetProperty("Name").AsText()) throw kErrorOtherUser;
  SetTextOrRemove(user, "Yomi", row, 3);
  // Checked before the address is stored, with the user passed along so that keeping one's own
  // address is no clash.
  CheckMailUnique(OfficeUsers(), user, UserDataText(row, 4));
  SetTextOrRemove(user, "Mail", row, 4);
  SetTextOrRemove(user, "URL", row, 5);
  SetTextOrRemove(user, "Tel", row, 6);
  // The primary group is one of the user's groups too, as the user import
  // and the user's page make it.
  // A name no office group has is skipped, and said on the result page.
  const auto group_named = [&unknown](const std::string& name) {
    const int32_t id = OfficeGroupId(name);
    // An unknown name is noted once, even when it stands in several columns.
    if (id == 0 && std::find(unknown.begin(), unknown.end(), name) == unknown.end()) {
      unknown.push_back(name);
    }
    return id;
  };
  const std::string primary = UserDataText(row, 8);
  const int32_t primary_id = primary.empty() ? 0 : group_named(primary);
  // With "Sales" in column 8 and "Sales", "Nowhere" and "Extra" after it, where the office lacks
  // only "Nowhere", the list becomes Sales, Extra.
  std::vector<int32_t> groups;
  if (primary_id != 0) groups.push_back(primary_id);
  // Columns count from 1, so the last one is GetCount() itself.
  for (int32_t column = 9; column <= row.GetCount(); ++column) {
    const std::string name = UserDataText(row, column);
    if (name.empty()) continue;
    const int32_t id = group_named(name);
    if (id != 0 && std::find(groups.begin(), groups.end(), id) == groups.end()) groups.push_back(id);
  }
  // An empty "Groups" relation is made for a user that has none.
  SetUserGroups(user, groups);
  // An id of 0, from an empty or unknown name, clears the primary group.
  SetUserGroup(user, primary_id);
}

// The imported user is the current user while a record is written, so
// that the modules' accessors and creator stamps name that user.
class CurrentUserScope {
 public:
  // The saved user may be null. The destructor puts it back even when a record handler throws.
  explicit CurrentUserScope(CScriptObject* user) : saved_(Root().GetCurrentUser()) {
    Root().SetCurrentUser(user);
  }
  ~CurrentUserScope() { Root().SetCurrentUser(saved_); }
  CurrentUserScope(const CurrentUserScope&) = delete;
  CurrentUserScope& operator=(const CurrentUserScope&) = delete;

 private:
  CScriptObject* saved_;
};

void RemoveImportFile() {
  // A row that threw may have left the file open, so it is closed before it is removed.
  Office().GetCsvFile().Close();
  CPathParts parts{kDirectory, kFileName};
  std::string path;
  if (Root().GetFilePaths().BuildFilePath(parts, path, false)) platform::RemoveFile(path);
}

}  // namespace

// The stage moves on only after a row was accepted; a row that is refused throws and ends the
// import.
int32_t ImportUserDataRow(CArgList& row, void* state) {
  auto& import = *static_cast<UserDataImport*>(state);
  switch (import.stage) {
    case UserDataImport::Stage::kVersion:
      import.user = OfficeUser(import.user_id);
      // Comes before the personal database is opened and its menus are emptied, so a file of
      // another version changes nothing there.
      ReadVersion(row);
      import.personal = OpenUserPersonal(import.user);
      EmptyMenus(import.personal);
      import.stage = UserDataImport::Stage::kUser;
      return 0;
    case UserDataImport::Stage::kUser:
      ReadUser(row, import.user, import.unknown_groups);
      import.stage = UserDataImport::Stage::kRecords;
      return 0;
    case UserDataImport::Stage::kRecords:
      break;
  }
  // Records of a kind without a handler are skipped, and the import goes on.
  if (CUserDataRecordHandler handler = FindUserDataRecord(UserDataText(row, 1))) {
    CurrentUserScope scope(import.user);
    handler(row, import);
  }
  return 0;
}

void ImportUserData(int32_t user_id, std::vector<std::string>& unknown_groups) {
  UserDataImport import;
  import.user_id = user_id;
  // Called for its exception alone: a wrong id is refused before the upload is stored.
  OfficeUser(user_id);
  // The page stores the file ("Upload") and imports it in the same POST.
  Root().GetFileOperations().Run();
  int32_t result = 0;
  {
    // Runs at the end of the block, also when a row throws, so the removal is done before the
    // checks below.
    platform::ScopeExit remove([] { RemoveImportFile(); });
    result = ::ImportCSV(nullptr, kDirectory, kFileName, 0, &ImportUserDataRow, &import);
  }
  if (result < 0) throw kErrorUploadMissing;
  // A file that is empty or ends after the version row never reaches the record stage.
  if (import.stage != UserDataImport::Stage::kRecords) throw kErrorBadHeader;
  // Reached only on success; after an exception the caller's list is unchanged.
  unknown_groups = std::move(import.unknown_groups);
}

void SwitchPersonal(int32_t user_id) { OpenUserPersonal(OfficeUser(user_id)); }

}  // namespace admin
