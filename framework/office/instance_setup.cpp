#include "framework/office/instance_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <set>

#include "framework/credentials/login_throttle.h"
#include "framework/files/database_files.h"
#include "framework/files/directory_helpers.h"
#include "framework/files/file_paths.h"
#include "platform/files/file_error.h"
#include "platform/files/file_system.h"
#include "platform/service/secret_key.h"
#include "platform/text/name_case.h"
#include "store/base/md5_hex.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

const char* const kSharedModuleDatabases[9] = {"Calendar", "Cabinet", "Forum",
                                               "Message",  "Address", "Project",
                                               "WorkFlow", "Biz",     "Report"};

const char* const kBuiltModules[4] = {"Basic", "Project", "WorkFlow", "Report"};

namespace {

constexpr int32_t kReadWrite = 3;
constexpr char kOfferedSwitches[] = ".offered";
// How long lifting a pause waits for a request that holds the office.
constexpr int32_t kLockWaitMs = 10000;
// Passwords of this many bytes or more are refused by the password forms.
constexpr size_t kPasswordLimit = 65;

std::string Directory(const std::string& instance) {
  return instance.empty() || instance.back() == '/' ? instance : instance + "/";
}

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// Makes the mirror of a database that this process holds exclusively (a
// request restores a damaged database from it). False on a full disk.
bool MirrorHeldDatabase(const std::string& path, std::string* error) {
  try {
    RefreshMirror(path);
  } catch (int) {
    return Fail(error, "no room for the mirror of " + path);
  }
  return true;
}

// Gives a database of an earlier layout, which made none, its mirror. A
// database that does not open whole, or is in use, is left to the requests.
bool AddMissingMirror(const std::string& path, std::string* error) {
  if (platform::GetFileStatus(CObjectDatabase::GetMirrorPath(path)).exists) return true;
  CObjectDatabase database;
  if (!database.Open(path, kReadWrite) || !database.CheckTablePages()) return true;
  return MirrorHeldDatabase(path, error);
}

// Makes the database with the named objects under its root and its mirror,
// unless the file exists already.
bool MakeDatabase(const std::string& path,
                  const std::vector<std::pair<const char*, const char*>>& children,
                  std::string* error) {
  if (platform::GetFileStatus(path).exists) return AddMissingMirror(path, error);
  CObjectDatabase database;
  platform::FileError cause(platform::kFileErrorNone);
  if (!database.Create(path, kReadWrite, &cause)) {
    return Fail(error, "cannot create " + path + ": " + platform::FileErrorText(cause));
  }
  for (const auto& [name, class_name] : children) {
    CPersistentObject* object = database.CreateObject(class_name);
    if (!object || !database.SetRootObject(name, object)) {
      return Fail(error, std::string("cannot make ") + name + " in " + path);
    }
  }
  if (!database.Commit(true)) return Fail(error, "cannot write " + path);
  return MirrorHeldDatabase(path, error);
}

class OfficeDatabase {
 public:
  bool Open(const std::string& instance, std::string* error, int32_t mode = kReadWrite,
            int32_t lock_wait_ms = 0) {
    const std::string path = InstanceDatabasePath(instance, "Office");
    platform::FileError cause(platform::kFileErrorNone);
    if (!database_.Open(path, mode, &cause, lock_wait_ms)) {
      return Fail(error, "cannot open " + path + ": " + platform::FileErrorText(cause));
    }
    return true;
  }
  CScriptObject* List(const char* name) { return database_.GetRootObject(name); }
  bool AddList(const char* name, const char* class_name) {
    CPersistentObject* list = database_.CreateObject(class_name);
    return list && database_.SetRootObject(name, list);
  }
  bool Commit(std::string* error) {
    return database_.Commit(true) || Fail(error, "cannot write " + database_.GetPath());
  }

 private:
  CObjectDatabase database_;
};

// The lists that later versions added to "Office", made in an office that
// lacks them. The file is opened for writing only when one is missing, so
// an init beside a running server leaves a complete office alone.
bool AddMissingOfficeLists(const std::string& instance, std::string* error) {
  static const char* const kLists[] = {"Facilities", "FacilityGroups"};
  const std::string path = InstanceDatabasePath(instance, "Office");
  {
    CObjectDatabase database;
    platform::FileError cause(platform::kFileErrorNone);
    if (!database.Open(path, CObjectDatabase::kModeReadOnly, &cause)) {
      return Fail(error, "cannot open " + path + ": " + platform::FileErrorText(cause));
    }
    bool complete = true;
    for (const char* name : kLists) complete = complete && database.GetRootObject(name);
    if (complete) return true;
  }
  OfficeDatabase office;
  if (!office.Open(instance, error)) return false;
  for (const char* name : kLists) {
    if (office.List(name)) continue;
    if (!office.AddList(name, "List")) return Fail(error, std::string("cannot make ") + name);
  }
  return office.Commit(error);
}

// Every built module is switched on the first time the instance is laid
// out by a build that has it, and never again: the record ".offered" in
// the switch directory names the modules done, one a line, so a module the
// administrator switched off stays off, and one that a newer build brings
// is switched on in an instance laid out by an older one. An instance
// without the record was laid out before it existed: with some switch it
// had every switch written once (they stand as they are), with none it is
// of the layout that wrote no switches and gets them all, as a new one.
bool AddMissingModuleSwitches(const std::string& directory, std::string* error) {
  const std::string record = directory + kOfferedSwitches;
  std::string text;
  const bool has_record = platform::ReadWholeFile(record, &text);
  if (!has_record && platform::GetFileStatus(record).exists) {
    return Fail(error, "cannot read " + record);
  }
  std::set<std::string> offered;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) offered.insert(text.substr(start, end - start));
    start = end + 1;
  }
  auto has_switch = [&](const char* module) {
    return platform::GetFileStatus(directory + platform::ResolveNameCase(directory, module)).exists;
  };
  if (!has_record) {
    for (const char* module : kBuiltModules) {
      if (has_switch(module)) {
        for (const char* each : kBuiltModules) offered.insert(each);
        break;
      }
    }
  }
  bool changed = !has_record;
  for (const char* module : kBuiltModules) {
    if (offered.count(module) != 0) continue;
    const std::string path = directory + module;
    if (!has_switch(module) && !platform::ReplaceFile(path, "")) {
      return Fail(error, "cannot write the module switch " + path);
    }
    offered.insert(module);
    changed = true;
  }
  if (!changed) return true;
  std::string lines;
  for (const std::string& module : offered) lines += module + "\n";
  if (!platform::ReplaceFile(record, lines)) return Fail(error, "cannot write " + record);
  return true;
}

}  // namespace

std::string InstanceDatabasePath(const std::string& instance, const char* name) {
  std::string file(name);
  for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Directory(instance) + "qrv4v2/data/" + file + ".odb";
}

bool InitInstance(const std::string& instance, std::string* error) {
  const std::string base = Directory(instance);
  for (const char* directory : {"", "qrv4v2", "qrv4v2/data", "qrv4v2/data/personal",
                                "qrv4v2/file", "qrv4v2/module", "locale"}) {
    if (!MakeDirectoryIfMissing(base + directory)) {
      return Fail(error, "cannot make the directory " + base + directory);
    }
  }
  if (!AddMissingModuleSwitches(base + "qrv4v2/module/", error)) return false;
  // Databases hold password digests and mail; whatever a request makes in
  // the data directory is reachable by this account only.
  if (::chmod((base + "qrv4v2/data").c_str(), 0700) != 0) {
    return Fail(error, "cannot protect the directory " + base + "qrv4v2/data");
  }
  if (!MakeDatabase(InstanceDatabasePath(instance, "Office"),
                    {{"Office", "Object"}, {"Config", "Object"}, {"Users", "Users"},
                     {"Groups", "Groups"}, {"Facilities", "List"}, {"FacilityGroups", "List"}},
                    error) ||
      !AddMissingOfficeLists(instance, error)) {
    return false;
  }
  for (const char* name : kSharedModuleDatabases) {
    if (!MakeDatabase(InstanceDatabasePath(instance, name), {{name, "Object"}}, error)) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> CheckInstanceLayout(const std::string& instance) {
  const std::string base = Directory(instance);
  std::vector<std::string> faults;
  const std::string init = ": odbtool init " + instance + " lays it out";
  auto missing = [&](const std::string& what, const std::string& path, int mode, bool directory) {
    const platform::FileStatus status = platform::GetFileStatus(path);
    if (!status.exists) {
      faults.push_back(what + " " + path + " is missing (" + platform::ErrnoName(ENOENT) + ")");
      return true;
    }
    if (directory != status.is_directory) {
      faults.push_back(what + " " + path + (directory ? " is not a directory" : " is a directory"));
      return true;
    }
    if (::access(path.c_str(), mode) != 0) {
      faults.push_back(what + " " + path + " cannot be used by this account: " +
                       platform::ErrnoName(errno));
      return true;
    }
    return false;
  };
  missing("the program", base + "qrv4.exe", X_OK, false);
  if (!missing("the page directory", base + "qrv4v2/page", R_OK | X_OK, true)) {
    missing("the front page", base + "qrv4v2/page/QVIndex.html", R_OK, false);
  }
  for (const char* directory : {"qrv4v2/data", "qrv4v2/data/personal", "qrv4v2/file",
                                "qrv4v2/module"}) {
    if (missing("the directory", base + directory, R_OK | W_OK | X_OK, true)) faults.back() += init;
  }
  std::vector<std::string> databases = {InstanceDatabasePath(instance, "Office")};
  for (const char* name : kSharedModuleDatabases) {
    databases.push_back(InstanceDatabasePath(instance, name));
  }
  for (const std::string& path : databases) {
    if (missing("the database", path, R_OK | W_OK, false)) {
      faults.back() += init;
    } else if (missing("the mirror", path + ".mrr", R_OK | W_OK, false)) {
      faults.back() += init;
    }
  }
  return faults;
}

bool SetFirstAdministratorPassword(const std::string& instance, std::string* password,
                                   std::string* error) {
  password->clear();
  const std::string path = Directory(instance) + "qrv4v2/data/admin";
  if (platform::GetFileStatus(path).exists) return true;
  const std::string fresh = platform::RandomPassword(16);
  std::string digest;
  GetMD5Hex(digest, fresh.data(), static_cast<int32_t>(fresh.size()));
  if (!platform::ReplacePrivateFile(path, digest + "\r\n")) {
    return Fail(error, "cannot write " + path);
  }
  *password = fresh;
  return true;
}

bool AddUser(const std::string& instance, const NewUser& user, int32_t* id, std::string* error) {
  if (user.account.empty()) return Fail(error, "the account is empty");
  if (user.password.size() >= kPasswordLimit) {
    return Fail(error, "the password is longer than 64 bytes");
  }
  OfficeDatabase office;
  if (!office.Open(instance, error)) return false;
  CScriptObject* users = office.List("Users");
  CObjectCollection* members = GetObjectCollection(users);
  if (!members) return Fail(error, "the office has no user list");
  if (GetMemberObject(users, user.account.c_str(), "Account")) {
    return Fail(error, "the account " + user.account + " exists");
  }
  try {
    CScriptObject* record = CreateObjectIn("User", users);
    if (!members->AddTail(record)) return Fail(error, "cannot add the user");
    record->SetPropertyText("Account", user.account.c_str());
    record->SetPropertyText("Name", user.name.c_str());
    std::string digest;
    if (!user.password.empty()) {
      GetMD5Hex(digest, user.password.data(), static_cast<int32_t>(user.password.size()));
    }
    record->SetPropertyText("_md5", digest.c_str());
    *id = record->GetId();
  } catch (int code) {
    return Fail(error, "error " + std::to_string(code));
  }
  return office.Commit(error);
}

bool AddGroup(const std::string& instance, const std::string& name,
              const std::vector<std::string>& accounts, int32_t* id, std::string* error) {
  if (name.empty()) return Fail(error, "the group name is empty");
  OfficeDatabase office;
  if (!office.Open(instance, error)) return false;
  CScriptObject* groups = office.List("Groups");
  CScriptObject* users = office.List("Users");
  CObjectCollection* group_list = GetObjectCollection(groups);
  if (!group_list || !GetObjectCollection(users)) {
    return Fail(error, "the office has no user or group list");
  }
  // Group names are unique without regard to case, as administration has them.
  {
    CValue text;
    text.SetText(name.c_str());
    const CUString wanted = text.AsUString();
    for (CObjectEnumerator* walk = group_list->GetEnumerator(); walk != nullptr && walk->HasNext();) {
      CScriptObject* group = walk->Next();
      if (group != nullptr && group->GetProperty("Name").AsUString().CompareNoCase(wanted) == 0) {
        return Fail(error, "the group " + name + " exists");
      }
    }
  }
  std::vector<CScriptObject*> members;
  for (const std::string& account : accounts) {
    CScriptObject* user = GetMemberObject(users, account.c_str(), "Account");
    if (!user) return Fail(error, "no user has the account " + account);
    members.push_back(user);
  }
  try {
    CScriptObject* group = CreateObjectIn("Group", groups);
    if (!group_list->AddTail(group)) return Fail(error, "cannot add the group");
    group->SetPropertyText("Name", name.c_str());
    CObjectCollection* group_users =
        GetObjectCollection(GetRelationObject(group, "Users", 3, "Groups", "Relation"));
    for (CScriptObject* user : members) {
      GetRelationObject(user, "Groups", 3, "Users", "Relation");
      if (!group_users->Contains(user->GetId()) && !group_users->Add(user)) {
        return Fail(error, "cannot make a user a member");
      }
    }
    *id = group->GetId();
  } catch (int code) {
    return Fail(error, "error " + std::to_string(code));
  }
  return office.Commit(error);
}

bool LiftSignInPause(const std::string& instance, const std::string& what,
                     const std::string& value, int* lifted, std::string* error) {
  std::vector<std::string> keys;
  if (what == "all") {
    // Every key: an empty list.
  } else if (what == "admin") {
    keys.push_back(CLoginThrottle::kAdminKey);
  } else if (what == "office") {
    keys.push_back(CLoginThrottle::kOverallKey);
  } else if (what == "address") {
    if (value.empty()) return Fail(error, "no address given");
    keys.push_back(CLoginThrottle::ClientKey(value));
  } else if (what == "user") {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
        value.size() > 9) {
      return Fail(error, "not a user id: " + value);
    }
    keys.push_back(CLoginThrottle::UserKey(std::stoi(value)));
  } else if (what == "account") {
    if (value.empty()) return Fail(error, "no account given");
    // The account's user, as the sign-in finds it, else the name itself
    // (a name nobody has is paused like an account).
    OfficeDatabase office;
    if (!office.Open(instance, error, CObjectDatabase::kModeReadOnly, kLockWaitMs)) return false;
    CScriptObject* user = GetMemberObject(office.List("Users"), value.c_str(), "Account");
    keys.push_back(user ? CLoginThrottle::UserKey(user->GetId()) : CLoginThrottle::NameKey(value));
  } else {
    return Fail(error, "unknown kind of pause: " + what);
  }
  CFilePaths paths(Directory(instance));
  CLoginThrottle throttle(paths);
  *lifted = throttle.Lift(keys);
  if (*lifted < 0) return Fail(error, "cannot use " + paths.GetDataDirectoryPath() + "/" +
                                          CLoginThrottle::kFileName);
  return true;
}
