#include "platform/service/web_config_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "platform/files/file_system.h"

namespace platform {
namespace {

constexpr std::string_view kPropertyPrefix = "# vdirsetup ";
constexpr size_t kMaxNameLength = 100;
// Longer than any path the server could open.
constexpr size_t kMaxPathLength = 4095;
// Our files are a few hundred bytes; a larger one is read as a failure
// rather than held in memory.
constexpr size_t kMaxFileSize = 1 << 20;
// Where Debian keeps the modules of apache2-bin.
constexpr std::string_view kModuleDirectory = "/usr/lib/apache2/modules/";

constexpr int32_t kRead = 0x1;
constexpr int32_t kWrite = 0x2;
constexpr int32_t kExecute = 0x4;
constexpr int32_t kAnonymous = 0x1;

bool HasControlByte(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Inside a quoted argument the configuration reader takes "\" as an escape
// (a path ending in it would swallow its closing quote) and "${" as a
// variable, and a <Directory> section takes "*", "?" and "[" as wildcards,
// which would hand the rights to other directories.
bool IsValidPath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.size() > kMaxPathLength) return false;
  if (HasControlByte(path)) return false;
  return path.find_first_of("\"\\$*?[") == std::string_view::npos;
}

bool IsFlagProperty(std::string_view property) {
  return property == "AccessFlags" || property == "AuthFlags";
}

// Which requests a virtual directory's files answer, from its four bits:
// nothing without anonymous access (no other sign-in is configured), plain
// files only with read, and methods beyond GET, HEAD and POST only with
// write ("Require method GET" also admits HEAD).
const char* Rule(bool allowed, bool write) {
  if (!allowed) return "all denied";
  return write ? "all granted" : "method GET POST";
}

// A temporary name beside the target that the server's "*.conf" include
// never matches; the pid and counter keep processes and calls apart.
std::string TemporaryName(const std::string& file) {
  static std::atomic<unsigned> counter{0};
  return "." + file + "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
}

// Reads the whole file, stopping once it holds more than kMaxFileSize
// bytes (the caller refuses such a file).
bool ReadCapped(int fd, std::string* text) {
  text->clear();
  char buffer[4096];
  while (text->size() <= kMaxFileSize) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void RemoveQuietly(int directory, const std::string& name) {
  const int saved = errno;
  ::unlinkat(directory, name.c_str(), 0);
  errno = saved;
}

}  // namespace

WebVirtualDirectory::WebVirtualDirectory(UniqueFd directory, std::string name, bool is_new)
    : directory_(std::move(directory)), name_(std::move(name)), is_new_(is_new) {}

WebConfigStatus WebVirtualDirectory::Get(std::string_view property, std::string* value) const {
  if (property == "Name") {
    *value = name_;
    return WebConfigStatus::kOk;
  }
  int count = 0;
  for (const auto& [key, text] : properties_) {
    if (key != property) continue;
    if (++count == 1) *value = text;
  }
  if (count == 0) return WebConfigStatus::kNoProperty;
  return count == 1 ? WebConfigStatus::kOk : WebConfigStatus::kAmbiguous;
}

WebConfigStatus WebVirtualDirectory::Put(std::string_view property, std::string_view value) {
  if (property.empty() || property == "Name" || HasControlByte(property) ||
      property.find(' ') != std::string_view::npos || HasControlByte(value)) {
    return WebConfigStatus::kBadValue;
  }
  int32_t number;
  if (IsFlagProperty(property) && !ParseWebConfigInt32(value, &number)) return WebConfigStatus::kBadValue;
  if (property == "Path" && !IsValidPath(value)) return WebConfigStatus::kBadValue;

  bool set = false;
  for (auto it = properties_.begin(); it != properties_.end();) {
    if (it->first != property) {
      ++it;
    } else if (!set) {
      it->second = value;
      set = true;
      ++it;
    } else {
      it = properties_.erase(it);
    }
  }
  if (!set) properties_.emplace_back(property, value);
  return WebConfigStatus::kOk;
}

bool WebVirtualDirectory::Single(std::string_view property, std::string* value) const {
  return Get(property, value) == WebConfigStatus::kOk;
}

std::string WebVirtualDirectory::Render() const {
  std::string access_text, auth_text, path;
  int32_t access = 0, auth = 0;
  Single("AccessFlags", &access_text);
  Single("AuthFlags", &auth_text);
  Single("Path", &path);
  ParseWebConfigInt32(access_text, &access);
  ParseWebConfigInt32(auth_text, &auth);
  const bool anonymous = (auth & kAnonymous) != 0;
  const bool write = (access & kWrite) != 0;
  const bool execute = (access & kExecute) != 0;

  std::string out;
  out.append(kPropertyPrefix).append("Name ").append(name_).append("\n");
  for (const auto& [key, value] : properties_) {
    out.append(kPropertyPrefix).append(key).append(" ").append(value).append("\n");
  }
  out.append("# The lines below are written from the properties above by every change.\n\n");

  // Debian's stock configuration loads no CGI module; the threaded MPMs
  // need mod_cgid, prefork mod_cgi. The guards keep a second file, or the
  // administrator's own choice, from loading one twice.
  out.append("<IfModule !cgi_module>\n<IfModule !cgid_module>\n");
  out.append("<IfModule mpm_prefork_module>\nLoadModule cgi_module ")
      .append(kModuleDirectory).append("mod_cgi.so\n</IfModule>\n");
  out.append("<IfModule !mpm_prefork_module>\nLoadModule cgid_module ")
      .append(kModuleDirectory).append("mod_cgid.so\n</IfModule>\n");
  out.append("</IfModule>\n</IfModule>\n\n");

  out.append("Alias \"/").append(name_).append("\" \"").append(path).append("\"\n");
  out.append("<Directory \"").append(path).append("\">\n");
  // Links are followed: an instance links its program and pages. No
  // listings, no content negotiation, no .htaccess.
  out.append("    Options FollowSymLinks").append(execute ? " ExecCGI" : "").append("\n");
  out.append("    AllowOverride None\n");
  out.append("    Require ").append(Rule(anonymous && (access & kRead) != 0, write)).append("\n");
  if (execute) {
    // Programs are named *.exe, as zws knows them; a name after the
    // program (PATH_INFO) still runs it.
    out.append("    <FilesMatch \"(?i)\\.exe$\">\n");
    out.append("        SetHandler cgi-script\n");
    out.append("        Require ").append(Rule(anonymous, write)).append("\n");
    out.append("    </FilesMatch>\n");
  }
  out.append("</Directory>\n");
  return out;
}

WebConfigStatus WebVirtualDirectory::Commit() {
  std::string access, auth, path;
  int32_t number;
  if (!Single("AccessFlags", &access) || !ParseWebConfigInt32(access, &number) ||
      !Single("AuthFlags", &auth) || !ParseWebConfigInt32(auth, &number) ||
      !Single("Path", &path) || !IsValidPath(path)) {
    return WebConfigStatus::kBadValue;
  }
  const std::string text = Render();
  const std::string file = WebConfigStore::FileName(name_);

  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
    temp = TemporaryName(file);
    fd.Reset(::openat(directory_.get(), temp.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno != EEXIST) return WebConfigStatus::kFailed;
  }
  if (!fd.valid()) return WebConfigStatus::kFailed;
  // The server reads its configuration as root, but tools that check it
  // may not; the mode does not depend on the installer's umask.
  const bool written = ::fchmod(fd.get(), is_new_ ? 0644 : mode_) == 0 &&
                       WriteAll(fd.get(), text.data(), text.size()) && ::fsync(fd.get()) == 0;
  const bool closed = ::close(fd.Release()) == 0;
  if (!written || !closed) {
    RemoveQuietly(directory_.get(), temp);
    return WebConfigStatus::kFailed;
  }

  if (is_new_) {
    // A link fails where a rename would overwrite: the name taken by another
    // process since the lookup stays as that process left it.
    if (::linkat(directory_.get(), temp.c_str(), directory_.get(), file.c_str(), 0) != 0) {
      const bool taken = errno == EEXIST;
      RemoveQuietly(directory_.get(), temp);
      return taken ? WebConfigStatus::kExists : WebConfigStatus::kFailed;
    }
    RemoveQuietly(directory_.get(), temp);
    is_new_ = false;
    mode_ = 0644;
  } else if (::renameat(directory_.get(), temp.c_str(), directory_.get(), file.c_str()) != 0) {
    RemoveQuietly(directory_.get(), temp);
    return WebConfigStatus::kFailed;
  }
  return ::fsync(directory_.get()) == 0 ? WebConfigStatus::kOk : WebConfigStatus::kFailed;
}

bool WebConfigStore::Open(const std::string& directory) {
  directory_.Reset(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return directory_.valid();
}

bool WebConfigStore::IsValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") return false;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

WebConfigStatus WebConfigStore::Find(std::string_view name,
                                     std::unique_ptr<WebVirtualDirectory>* found) const {
  found->reset();
  if (!IsValidName(name)) return WebConfigStatus::kBadName;
  const std::string file = FileName(name);
  // Only a regular file can be ours: a link, a directory or a device at the
  // name is left alone, and is never opened.
  struct stat st{};
  if (::fstatat(directory_.get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? WebConfigStatus::kNotFound : WebConfigStatus::kFailed;
  }
  if (!S_ISREG(st.st_mode)) return WebConfigStatus::kNotOurs;
  UniqueFd fd(::openat(directory_.get(), file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return WebConfigStatus::kNotFound;
    return errno == ELOOP ? WebConfigStatus::kNotOurs : WebConfigStatus::kFailed;
  }
  if (::fstat(fd.get(), &st) != 0) return WebConfigStatus::kFailed;
  if (!S_ISREG(st.st_mode)) return WebConfigStatus::kNotOurs;

  std::string text;
  if (!ReadCapped(fd.get(), &text)) return WebConfigStatus::kFailed;
  if (!std::string_view(text).starts_with(kPropertyPrefix)) return WebConfigStatus::kNotOurs;
  if (text.size() > kMaxFileSize) {
    errno = EFBIG;
    return WebConfigStatus::kFailed;
  }

  UniqueFd directory(::fcntl(directory_.get(), F_DUPFD_CLOEXEC, 0));
  if (!directory.valid()) return WebConfigStatus::kFailed;
  std::unique_ptr<WebVirtualDirectory> entry(
      new WebVirtualDirectory(std::move(directory), std::string(name), false));
  entry->mode_ = st.st_mode & 07777;
  std::string_view rest = text;
  while (rest.starts_with(kPropertyPrefix)) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(kPropertyPrefix.size(), end - kPropertyPrefix.size());
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t blank = line.find(' ');
    std::string_view key = line.substr(0, blank);
    std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (key.empty() || key == "Name") continue;  // the name is the file's
    entry->properties_.emplace_back(key, value);
  }
  *found = std::move(entry);
  return WebConfigStatus::kOk;
}

WebConfigStatus WebConfigStore::Create(std::string_view name,
                                       std::unique_ptr<WebVirtualDirectory>* created) const {
  created->reset();
  if (!IsValidName(name)) return WebConfigStatus::kBadName;
  UniqueFd directory(::fcntl(directory_.get(), F_DUPFD_CLOEXEC, 0));
  if (!directory.valid()) return WebConfigStatus::kFailed;
  std::unique_ptr<WebVirtualDirectory> entry(
      new WebVirtualDirectory(std::move(directory), std::string(name), true));
  // As if inherited from the site's root: files may be read, and nobody is
  // asked to sign in.
  entry->properties_ = {{"AccessFlags", "1"}, {"AuthFlags", "1"}};
  *created = std::move(entry);
  return WebConfigStatus::kOk;
}

bool ParseWebConfigInt32(std::string_view text, int32_t* value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace platform
