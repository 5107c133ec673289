/*
 * Manages the system account a service runs under: looks it up, creates or deletes it, hands files
 * over to it and switches the process to it. BecomeUser gives up the old ids for good, so
 * CheckAsUser does the switch in a forked child and brings the answer back through a pipe.
 * UnreachablePart tests access with the ids of the calling process, so it speaks for another user
 * when run inside such a check. Failures come back through errno, an error number or a text,
 * depending on the function.
 */
#include "platform/service/service_user.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/file_error.h"
#include "platform/files/file_system.h"
#include "platform/process/process.h"
#include "platform/process/unique_fd.h"

namespace platform {
namespace {

// Copies the strings, because `entry` points into a buffer of the caller that is soon gone. A
// group without a readable entry does not fail the lookup: its number stands in for the name, so
// gid 1234 becomes "1234".
bool FillAccount(const passwd& entry, UserAccount* account) {
  account->name = entry.pw_name;
  account->uid = entry.pw_uid;
  account->gid = entry.pw_gid;
  std::vector<char> buffer(16384);
  group group_entry{};
  group* found = nullptr;
  if (::getgrgid_r(entry.pw_gid, &group_entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    account->group = found->gr_name;
  } else {
    account->group = std::to_string(entry.pw_gid);
  }
  return true;
}

// Runs a program of the system with a fixed environment and no input; its
// standard error comes back in `said`.
int RunTool(const std::vector<std::string>& arguments, std::string* said) {
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  // The write end is made blocking before the tool gets it, since a program writing to a full
  // non-blocking pipe would get an error and lose its message.
  UniqueFd read_end, write_end;
  if (!null.valid() || !CreatePipe(&read_end, &write_end)) return -1;
  ::fcntl(write_end.get(), F_SETFL, ::fcntl(write_end.get(), F_GETFL) & ~O_NONBLOCK);
  SpawnOptions options;
  options.program = arguments[0];
  options.arguments = arguments;
  // A fixed PATH and locale make the result independent of the caller's environment and keep
  // messages untranslated. The arrays are writable because the environment is passed as pointers
  // to plain char.
  static char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  static char locale[] = "LC_ALL=C";
  static char* const environment[] = {path, locale, nullptr};
  options.environment = environment;
  options.stdin_fd = null.get();
  options.stdout_fd = null.get();
  options.stderr_fd = write_end.get();
  ChildProcess child;
  if (!child.Start(options)) return -1;
  // While this process holds a write end, the loop below would never see the end of the stream.
  write_end.Reset();
  std::string text;
  char buffer[1024];
  for (;;) {
    ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on after the text is long enough, so the tool never blocks on a full pipe. The
    // last piece is added whole, so up to 4095 + 1024 = 5119 bytes can be kept.
    if (text.size() < 4096) text.append(buffer, static_cast<size_t>(n));
  }
  // The 60 seconds begin when standard error is closed, not when the tool starts.
  child.WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(60));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (said != nullptr) *said = std::move(text);
  return child.exit_code();
}

// Works from an open parent directory and a single name instead of a full path, so a directory
// renamed or swapped higher up cannot redirect the walk. `shown` is the path for messages only.
// The first failure ends the walk, and changes made until then stay.
bool ChownAt(int parent, const char* name, uid_t uid, gid_t gid, int depth, std::string* why,
             const std::string& shown) {
  struct stat status{};
  if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    // An entry may vanish between the listing and this call; there is nothing left to hand over,
    // so that is no failure.
    if (errno == ENOENT) return true;
    *why = shown + ": " + ErrnoName(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    // A second name of a file is not the instance's to give away: it may
    // be a link to a file of the system made by whoever could write here.
    if (status.st_nlink > 1 && status.st_uid != uid) return true;
    // A symbolic link is changed itself and its target left alone.
    if (::fchownat(parent, name, uid, gid, AT_SYMLINK_NOFOLLOW) != 0) {
      *why = shown + ": " + ErrnoName(errno);
      return false;
    }
    return true;
  }
  // The top is depth 0, so depth 64 is still handled and 65 is refused. Each level keeps a
  // descriptor open during its children, so the limit also bounds those.
  if (depth > 64) {
    *why = shown + ": " + ErrnoName(ELOOP);
    return false;
  }
  // If the name has become a symbolic link since the check above, O_NOFOLLOW makes the open fail.
  // The owner is then set through the descriptor, on the very directory that was opened.
  UniqueFd directory(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory.valid() || ::fchown(directory.get(), uid, gid) != 0) {
    *why = shown + ": " + ErrnoName(errno);
    return false;
  }
  // fdopendir takes over its descriptor and closedir closes it, so it gets a duplicate; the
  // original is still needed to reach the children.
  int listing_fd = ::dup(directory.get());
  DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
  if (listing == nullptr) {
    if (listing_fd >= 0) ::close(listing_fd);
    *why = shown + ": " + ErrnoName(errno);
    return false;
  }
  // All names are collected first, so the listing is closed before the recursion and not held open
  // at each level.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(listing);
  for (const std::string& child : names) {
    if (!ChownAt(directory.get(), child.c_str(), uid, gid, depth + 1, why, shown + "/" + child)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool LookUpUser(const std::string& name, UserAccount* account) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // This call returns its error number instead of setting errno, and an unknown name is no error:
  // it returns 0 with a null result. Both are turned into errno here, the second as ENOENT.
  int result = ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (result != 0 || found == nullptr) {
    errno = result != 0 ? result : ENOENT;
    return false;
  }
  return FillAccount(entry, account);
}

// Names the user by the effective id. The result is empty if the process cannot be read, and the
// bare number if no account has that id.
std::string ProcessUserName(pid_t pid) {
  std::string status;
  if (pid <= 0 || !ReadWholeFile("/proc/" + std::to_string(pid) + "/status", &status)) return "";
  // The line break in the pattern ties it to the start of a line. Skipping its 5 characters leaves
  // the numbers: "1000 33 33 33" gives effective id 33.
  const size_t at = status.find("\nUid:");
  if (at == std::string::npos) return "";
  // "Uid:" real, effective, saved, file system.
  unsigned long real = 0, effective = 0;
  if (std::sscanf(status.c_str() + at + 5, "%lu %lu", &real, &effective) != 2) return "";
  UserAccount account;
  if (LookUpUserId(static_cast<uid_t>(effective), &account)) return account.name;
  return std::to_string(effective);
}

bool LookUpUserId(uid_t uid, UserAccount* account) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int result = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
  if (result != 0 || found == nullptr) {
    errno = result != 0 ? result : ENOENT;
    return false;
  }
  return FillAccount(entry, account);
}

bool CreateSystemUser(const std::string& name, std::string* why) {
  constexpr char kUserAdd[] = "/usr/sbin/useradd";
  if (::access(kUserAdd, X_OK) != 0) {
    *why = std::string(kUserAdd) + " is missing";
    return false;
  }
  std::string said;
  // "--" ends the options, so a name that begins with a dash is not taken for one.
  int code = RunTool({kUserAdd, "--system", "--user-group", "--no-create-home", "--home-dir",
                      "/nonexistent", "--shell", "/usr/sbin/nologin", "--", name},
                     &said);
  if (code != 0) {
    *why = "useradd exited " + std::to_string(code) + (said.empty() ? "" : ": " + said);
    return false;
  }
  return true;
}

bool DeleteUser(const std::string& name) {
  return RunTool({"/usr/sbin/userdel", "--", name}, nullptr) == 0;
}

// Ports below the result need a privilege to bind. 1024, the kernel's default, is used when the
// setting cannot be read or is out of range. 65536 is accepted and means that no port is free for
// all.
int UnprivilegedPortStart() {
  std::string text;
  if (!ReadWholeFile("/proc/sys/net/ipv4/ip_unprivileged_port_start", &text)) return 1024;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || value < 0 || value > 65536) return 1024;
  return static_cast<int>(value);
}

// The order is fixed: groups change while the process still has the right to, and the user id goes
// last because that right goes with it. The switch cannot be undone, and a false result can leave
// the process partly switched.
bool BecomeUser(const UserAccount& account, bool keep_bind_capability, std::string* why) {
  const auto fail = [why](const char* step) {
    *why = std::string(step) + ": " + ErrnoName(errno);
    return false;
  };
  // Without this flag, the change from root to another user would clear the permitted
  // capabilities, and capset below could not keep the one for low ports.
  if (keep_bind_capability && ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return fail("prctl");
  if (::initgroups(account.name.c_str(), account.gid) != 0) return fail("initgroups");
  if (::setresgid(account.gid, account.gid, account.gid) != 0) return fail("setgid");
  if (::setresuid(account.uid, account.uid, account.uid) != 0) return fail("setuid");
  if (keep_bind_capability) {
    // The change of user clears the effective set even with the flag on, so the capability is
    // raised again and all others are dropped. Version 3 spreads the bits over two 32-bit words;
    // CAP_NET_BIND_SERVICE is number 10, so it sits in the first.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    data[0].effective = data[0].permitted = 1u << CAP_NET_BIND_SERVICE;
    if (::syscall(SYS_capset, &header, data) != 0) return fail("capset");
    ::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
  }
  // Nothing of the capabilities passes on to the programs started later.
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  // The ids are read back instead of trusting the calls. The saved ids count too, as a saved 0
  // would open a way back to root.
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0 ||
      ruid != account.uid || euid != account.uid || suid != account.uid ||
      rgid != account.gid || egid != account.gid || sgid != account.gid) {
    *why = "the user and group ids did not change";
    return false;
  }
  // This call has to fail. It is left out for an account with uid 0, where it would rightly
  // succeed.
  if (account.uid != 0 && ::setuid(0) == 0) {
    *why = "root could be had back";
    return false;
  }
  return true;
}

// An empty string means the check passed; any other text is the reason it did not. The child has
// just the calling thread, so `check` must not wait for a lock that another thread may hold.
std::string CheckAsUser(const UserAccount& account, bool keep_bind_capability,
                        const std::function<std::string()>& check) {
  UniqueFd read_end, write_end;
  if (!CreatePipe(&read_end, &write_end)) return "no pipe: " + ErrnoName(errno);
  ::fcntl(write_end.get(), F_SETFL, ::fcntl(write_end.get(), F_GETFL) & ~O_NONBLOCK);
  ::fcntl(read_end.get(), F_SETFL, ::fcntl(read_end.get(), F_GETFL) & ~O_NONBLOCK);
  pid_t child = ::fork();
  if (child < 0) return "no child process: " + ErrnoName(errno);
  // The child leaves through _exit, so exit handlers and buffered output copied from the parent do
  // not run or appear twice.
  if (child == 0) {
    read_end.Reset();
    std::string answer;
    if (std::string why; !BecomeUser(account, keep_bind_capability, &why)) {
      answer = "it cannot become the user " + account.name + ": " + why;
    } else {
      answer = check();
    }
    for (size_t written = 0; written < answer.size();) {
      ssize_t n = ::write(write_end.get(), answer.data() + written, answer.size() - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  write_end.Reset();
  std::string answer;
  char buffer[1024];
  // Read before waitpid: a child with an answer larger than the pipe would otherwise wait for a
  // reader while the parent waits for its end.
  for (;;) {
    ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that died must not look like a passed check, so an empty answer is replaced by a
  // message here. A partial answer is kept.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return answer.empty() ? "the check as the user " + account.name + " did not finish" : answer;
  }
  return answer;
}

// Returns the first part of the path that stops the current real user and sets `error`, or returns
// an empty string and leaves `error` alone. `mode` applies to the final path; the directories on
// the way need search permission.
std::string UnreachablePart(const std::string& given, int mode, int* error) {
  std::string path = given;
  if (path.empty() || path[0] != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) {
      *error = errno;
      return given;
    }
    path = std::string(here) + "/" + path;
  }
  // Walked part by part; a symbolic link on the way is replaced by its
  // target, whose parts are walked in turn.
  std::string done;
  // `done` is the resolved path so far, with empty standing for the root; `rest` is what is still
  // to be walked.
  std::string rest = path.substr(1);
  for (int links = 0;;) {
    size_t slash = rest.find('/');
    std::string part = rest.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    // Doubled slashes and "." add nothing to the path.
    if (part.empty() || part == ".") {
      if (rest.empty()) break;
      continue;
    }
    if (part == "..") {
      // Links before this point are already resolved, so cutting the text gives the true parent:
      // "/a/b" becomes "/a", "/a" becomes the root, and the root stays the root.
      size_t up = done.rfind('/');
      done = up == std::string::npos ? std::string() : done.substr(0, up);
      if (rest.empty()) break;
      continue;
    }
    const std::string next = done + "/" + part;
    // The directory it lies in must let the user through.
    if (::access(done.empty() ? "/" : done.c_str(), X_OK) != 0) {
      *error = errno;
      return done.empty() ? "/" : done;
    }
    struct stat status{};
    if (::lstat(next.c_str(), &status) != 0) {
      *error = errno;
      return next;
    }
    if (S_ISLNK(status.st_mode)) {
      // Counts links over the whole walk, so links that point at each other end in ELOOP and not
      // in an endless loop.
      if (++links > 40) {
        *error = ELOOP;
        return next;
      }
      std::vector<char> target(PATH_MAX);
      ssize_t n = ::readlink(next.c_str(), target.data(), target.size() - 1);
      if (n < 0) {
        *error = errno;
        return next;
      }
      std::string to(target.data(), static_cast<size_t>(n));
      // An absolute target starts again at the root, a relative one continues from the link's
      // directory. With /a/l pointing to "../b" and "c" left, `done` stays "/a" and `rest` becomes
      // "../b/c", which leads to /b/c.
      if (!to.empty() && to[0] == '/') done.clear();
      rest = rest.empty() ? to : to + "/" + rest;
      if (!to.empty() && to[0] == '/') rest = rest.substr(1);
      continue;
    }
    done = next;
    if (rest.empty()) break;
  }
  const std::string final_path = done.empty() ? "/" : done;
  if (::access(final_path.c_str(), mode) != 0) {
    *error = errno;
    return final_path;
  }
  return "";
}

// Starts at the working directory, so a relative path works too. A path that does not exist counts
// as done, and a symbolic link given as the path is not followed.
bool ChownTree(const std::string& path, uid_t uid, gid_t gid, std::string* why) {
  return ChownAt(AT_FDCWD, path.c_str(), uid, gid, 0, why, path);
}

}  // namespace platform
