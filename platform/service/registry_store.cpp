/*
 * Keeps DWORD values in one text file per key directory, found by turning a backslash path into
 * directories below the root. Queries parse that file into a Values; changes parse it, alter the
 * map and write the whole file back through a temporary name and a rename. Nothing is cached
 * between calls. The methods that change values do not take the store's lock themselves: a caller
 * that shares the store holds the result of LockStore across the change, since two writers of one
 * key would also use the same temporary file.
 */
#include "platform/service/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

constexpr char kValuesFile[] = "values";
constexpr char kNewValuesFile[] = ".values.new";
constexpr char kLockFile[] = ".lock";

bool IsKeyPart(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 names, pass instead of counting as
  // negative values below 0x20.
  for (unsigned char c : part) {
    if (c < 0x20 || c == 0x7f || c == '/') return false;
  }
  return true;
}

// The file format rests on this: a line is split at its first "=" and ends at a newline, so a name
// holding either would be read back as something else.
bool IsValueName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '=') return false;
  }
  return true;
}

bool MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  struct stat status;
  // mkdir also reports EEXIST for a plain file, hence the stat; errno is tested first because stat
  // may change it.
  return errno == EEXIST && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes every directory of `path` below and including it, parents first.
bool MakeDirectories(const std::string& path) {
  // The search starts at 1 to skip the leading slash of an absolute path: "/a/b" makes "/a" here
  // and "/a/b" after the loop.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (!MakeDirectory(path.substr(0, slash))) return false;
  }
  return MakeDirectory(path);
}

bool IsDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// "Name=dword:0000000a" into its parts.
bool ParseDwordLine(std::string_view line, std::string* name, uint32_t* value) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  std::string_view data = line.substr(equals + 1);
  constexpr std::string_view kPrefix = "dword:";
  if (data.substr(0, kPrefix.size()) != kPrefix) return false;
  data.remove_prefix(kPrefix.size());
  // Eight hex digits are the most 32 bits hold, so the sum below cannot overflow; fewer are
  // accepted, and "1f" gives 1 * 16 + 15 = 31.
  if (data.empty() || data.size() > 8) return false;
  uint32_t number = 0;
  for (char c : data) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    number = number * 16 + static_cast<uint32_t>(digit);
  }
  name->assign(line.substr(0, equals));
  *value = number;
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t wrote = write(fd, data.data() + done, data.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

RegistryStore::Lock RegistryStore::LockStore() const {
  Lock lock;
  if (root_.empty() || !MakeDirectories(root_)) return lock;
  UniqueFd fd(open((root_ + "/" + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return lock;
  // A signal may interrupt the wait, which then starts again; on another error the local
  // descriptor closes and the lock returned is not held.
  while (flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return lock;
  }
  lock.fd_ = std::move(fd);
  return lock;
}

std::string RegistryStore::KeyDirectory(std::string_view key_path) const {
  if (root_.empty() || key_path.empty()) return {};
  std::string directory = root_;
  while (true) {
    // With the root "/r", the path "A\B" gives "/r/A/B". A trailing backslash leaves an empty last
    // part, which is refused.
    const size_t slash = key_path.find('\\');
    const std::string_view part = key_path.substr(0, slash);
    if (!IsKeyPart(part)) return {};
    directory += '/';
    directory += part;
    if (slash == std::string_view::npos) break;
    key_path.remove_prefix(slash + 1);
  }
  return directory;
}

bool RegistryStore::KeyExists(std::string_view key_path) const {
  const std::string directory = KeyDirectory(key_path);
  return !directory.empty() && IsDirectory(directory);
}

bool RegistryStore::CreateKey(std::string_view key_path) const {
  const std::string directory = KeyDirectory(key_path);
  return !directory.empty() && MakeDirectories(directory);
}

bool RegistryStore::ReadValues(const std::string& directory, Values* values) const {
  if (!IsDirectory(directory)) return false;
  FILE* file = std::fopen((directory + "/" + kValuesFile).c_str(), "re");
  if (file == nullptr) return errno == ENOENT;
  std::string line;
  bool ok = true;
  for (int c = std::fgetc(file);; c = std::fgetc(file)) {
    // The end of the file closes a line as a newline does, so a last line without one still
    // counts. Of two DWORD lines with the same name the later wins.
    if (c == EOF || c == '\n') {
      if (!line.empty()) {
        std::string name;
        uint32_t value;
        if (ParseDwordLine(line, &name, &value)) {
          values->dwords[name] = value;
        } else {
          values->other_lines.push_back(line);
        }
      }
      line.clear();
      if (c == EOF) break;
    } else {
      line += static_cast<char>(c);
    }
  }
  if (std::ferror(file)) ok = false;
  std::fclose(file);
  return ok;
}

bool RegistryStore::WriteValues(const std::string& directory, const Values& values) const {
  std::string text;
  // Lines kept as text go first and the DWORDs follow in name order, so a rewrite may reorder the
  // file; 10 is written as 0000000a.
  for (const std::string& line : values.other_lines) text += line + "\n";
  for (const auto& [name, value] : values.dwords) {
    char number[16];
    std::snprintf(number, sizeof number, "%08x", static_cast<unsigned>(value));
    text += name + "=dword:" + number + "\n";
  }
  const std::string new_path = directory + "/" + kNewValuesFile;
  UniqueFd fd(open(new_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  // Flushed before the rename, or a crash could leave the final name on a file whose data never
  // reached the disk.
  if (!WriteAll(fd.get(), text) || fsync(fd.get()) != 0) {
    unlink(new_path.c_str());
    return false;
  }
  fd.Reset();
  if (rename(new_path.c_str(), (directory + "/" + kValuesFile).c_str()) != 0) {
    unlink(new_path.c_str());
    return false;
  }
  // The rename is only durable once the directory entry is.
  UniqueFd dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) fsync(dir.get());
  return true;
}

bool RegistryStore::QueryDword(std::string_view key_path, std::string_view name, uint32_t* value) const {
  const std::string directory = KeyDirectory(key_path);
  Values values;
  if (directory.empty() || !ReadValues(directory, &values)) return false;
  const auto found = values.dwords.find(name);
  if (found == values.dwords.end()) return false;
  *value = found->second;
  return true;
}

bool RegistryStore::SetDword(std::string_view key_path, std::string_view name, uint32_t value) const {
  const std::string directory = KeyDirectory(key_path);
  Values values;
  // A missing key is refused rather than created, so CreateKey comes first.
  if (directory.empty() || !IsValueName(name) || !ReadValues(directory, &values)) return false;
  values.dwords[std::string(name)] = value;
  return WriteValues(directory, values);
}

bool RegistryStore::DeleteValue(std::string_view key_path, std::string_view name) const {
  const std::string directory = KeyDirectory(key_path);
  Values values;
  if (directory.empty() || !ReadValues(directory, &values)) return false;
  const auto found = values.dwords.find(name);
  if (found == values.dwords.end()) return false;
  values.dwords.erase(found);
  return WriteValues(directory, values);
}

}  // namespace platform
