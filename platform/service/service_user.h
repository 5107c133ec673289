// The user a service runs as: looking it up, making a system user for it,
// becoming it for good, checking what it can reach, and handing it the
// files it must write.
#ifndef PLATFORM_SERVICE_SERVICE_USER_H_
#define PLATFORM_SERVICE_SERVICE_USER_H_

#include <sys/types.h>

#include <functional>
#include <string>

namespace platform {

struct UserAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;       // the primary group
  std::string group;   // its name, or its number when it has none
};

// False (errno ENOENT when there is no such user) when it cannot be read.
bool LookUpUser(const std::string& name, UserAccount* account);
bool LookUpUserId(uid_t uid, UserAccount* account);
// The name of the user a running process acts as (its effective user, from
// /proc), its number when the name is unknown; "" when there is no such
// process.
std::string ProcessUserName(pid_t pid);

// Makes a system user with a group of its own name, no login shell and no
// home directory (useradd --system). False with the reason in `why`.
bool CreateSystemUser(const std::string& name, std::string* why);
// Removes a user and its own group (userdel); for tests that made one.
bool DeleteUser(const std::string& name);

// The lowest port any user may listen on
// (/proc/sys/net/ipv4/ip_unprivileged_port_start, else 1024).
int UnprivilegedPortStart();

// Becomes `account` for good: its supplementary groups, then group and
// user ids (real, effective and saved), checked afterwards, including that
// root cannot be had back. With `keep_bind_capability` the process keeps
// only CAP_NET_BIND_SERVICE, effective and permitted but never inherited,
// so that the programs it starts get nothing. False with the reason in
// `why`; the process must not go on then.
bool BecomeUser(const UserAccount& account, bool keep_bind_capability, std::string* why);

// Runs `check` in a child process that became `account` first (with the
// capability as above) and answers the text it answered: "" when all is
// well. A child that cannot become the user answers why.
std::string CheckAsUser(const UserAccount& account, bool keep_bind_capability,
                        const std::function<std::string()>& check);

// For the calling process's own rights: "" when `path` can be reached and
// used with `mode` (R_OK, W_OK, X_OK, or'ed), else the first part of it
// that is in the way ("/root" when that directory cannot be entered, or
// the path itself) and, in `error`, why. Symbolic links on the way are
// followed as an open would follow them, and the parts of their targets
// are checked too.
std::string UnreachablePart(const std::string& path, int mode, int* error);

// Gives `path` and, when it is a directory, everything below it to the
// user and group, never following a symbolic link (a link itself changes
// owner; what it points to stays). A missing path is no failure. False
// with the reason in `why`.
bool ChownTree(const std::string& path, uid_t uid, gid_t gid, std::string* why);

}  // namespace platform

#endif  // PLATFORM_SERVICE_SERVICE_USER_H_
