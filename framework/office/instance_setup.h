// Laying out an instance and adding its first users and groups, as
// `odbtool init`, `odbtool adduser` and `odbtool addgroup` do.
//
// An instance is a directory: the program directory of qrv4.exe. Init makes
// its directories and the databases a request opens: "Office" with the
// lists "Users", "Groups", "Facilities" and "FacilityGroups" and the
// objects "Config" and "Office", and one file per shared module database
// holding the object of its own name. An office made before a list was
// added gets the list on the next init.
// Personal databases are made by the first request of each user. Users and
// groups are laid out as the system keeps them: members of the "Office"
// lists, linked both ways by the kind-3 relations "Groups" (of a user) and
// "Users" (of a group).
//
// Failures are reported as a message in `error` and false; nothing is
// thrown. Existing databases are never overwritten.
#ifndef FRAMEWORK_OFFICE_INSTANCE_SETUP_H_
#define FRAMEWORK_OFFICE_INSTANCE_SETUP_H_

#include <cstdint>
#include <string>
#include <vector>

// The shared module databases that init makes (every module database but
// the per-user "Personal").
extern const char* const kSharedModuleDatabases[9];

// The modules this build serves, as their switch files in "qrv4v2/module/"
// name them. Init switches each on once, the first time it lays out the
// instance (a new one, one of a layout that wrote no switches, or one laid
// out before the module was built), and records that in
// "qrv4v2/module/.offered", so a switch turned off stays off.
extern const char* const kBuiltModules[4];

bool InitInstance(const std::string& instance, std::string* error);

// With no administrator file, administration would be open to anybody who
// reaches the instance; this stores the digest of a new random password
// there (mode 0600) and hands the password back, to be shown once. An
// existing file is kept and `password` left empty.
bool SetFirstAdministratorPassword(const std::string& instance, std::string* password,
                                   std::string* error);

struct NewUser {
  std::string account;
  std::string name;
  std::string password;  // empty: the user has no password
};
// Appends the user to "Users"; refuses an account that is taken, an empty
// account and a password of 65 bytes or more. `id` receives the user id.
bool AddUser(const std::string& instance, const NewUser& user, int32_t* id, std::string* error);
// Appends the group to "Groups" and makes the users of the accounts its
// members; refuses a name that is taken and an unknown account.
bool AddGroup(const std::string& instance, const std::string& name,
              const std::vector<std::string>& accounts, int32_t* id, std::string* error);

// Ends pauses of the sign-in throttle (login_throttle.h) before their
// time, with their failures: `what` "account" (the user of the account
// `value`, or that name when no user has it), "user" (the id `value`),
// "address" (the client address `value`), "admin" (the administrator
// password), "office" (every sign-in together) or "all". `lifted` is the
// number of counts that were paused or had failures.
bool LiftSignInPause(const std::string& instance, const std::string& what,
                     const std::string& value, int* lifted, std::string* error);

// What keeps the instance from serving, one text each ("the directory
// /srv/office/qrv4v2/data/personal is missing: odbtool init /srv/office
// makes it"): the program, the pages, the directories and databases that
// init lays out with their mirrors, and a data directory this account
// cannot write. Empty when the layout is whole. Reads nothing but names.
std::vector<std::string> CheckInstanceLayout(const std::string& instance);

// The path of a database file of the instance ("Office" is office.odb).
std::string InstanceDatabasePath(const std::string& instance, const char* name);

#endif  // FRAMEWORK_OFFICE_INSTANCE_SETUP_H_
