#include "framework/cgi/cgi_environment.h"

#include <cstdlib>
#include <string_view>

#include "platform/files/directory.h"

namespace {

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

bool UserAgentHas(std::string_view text) {
  const char* agent = std::getenv("HTTP_USER_AGENT");
  return agent != nullptr && std::string_view(agent).find(text) != std::string_view::npos;
}

}  // namespace

bool GetScriptDirectory(std::string& out) {
  const char* script = std::getenv("SCRIPT_NAME");
  if (script == nullptr) return false;
  std::string_view name = script;
  size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return false;
  out.assign(name.substr(0, slash));
  return true;
}

bool GetDocumentRoot(std::string& out) {
  std::string_view info = Environment("PATH_INFO");
  std::string_view translated = Environment("PATH_TRANSLATED");
  if (!info.empty()) {
    translated = info.size() <= translated.size() ? translated.substr(0, translated.size() - info.size())
                                                  : std::string_view();
  }
  std::string_view root = translated.empty() ? Environment("DOCUMENT_ROOT") : translated;
  if (root.empty()) return false;
  if (root.back() == '/' || root.back() == '\\') root.remove_suffix(1);
  out.assign(root);
  return true;
}

bool IsMacBrowser() { return UserAgentHas("Mac"); }
bool IsSafariBrowser() { return UserAgentHas("Safari"); }
bool IsMSIEBrowser() { return UserAgentHas("MSIE"); }
bool IsNetscape4Browser() { return UserAgentHas("Mozilla/4") && !UserAgentHas("MSIE"); }
bool IsNetscape6Browser() { return UserAgentHas("Netscape6"); }
bool IsNetscape7Browser() { return UserAgentHas("Netscape/7"); }
bool IsNetscapeBrowser() { return IsNetscape4Browser() || IsNetscape6Browser() || IsNetscape7Browser(); }
bool IsMozillaBrowser() { return UserAgentHas("Gecko") && !UserAgentHas("Netscape"); }
bool IsOperaBrowser() { return UserAgentHas("Opera"); }

bool GetDiskFreeSpace64(const std::string& path, int64_t& bytes) {
  uint64_t free_bytes = 0;
  if (!platform::GetFreeDiskBytes(path, &free_bytes)) return false;
  constexpr uint64_t kMost = static_cast<uint64_t>(INT64_MAX);
  bytes = static_cast<int64_t>(free_bytes > kMost ? kMost : free_bytes);
  return true;
}

bool GetDiskFreeSpaceBytes(int32_t& bytes) {
  uint64_t free_bytes = 0;
  if (!platform::GetFreeDiskBytes(".", &free_bytes)) return false;
  bytes = free_bytes >= (uint64_t{1} << 31) ? -1 : static_cast<int32_t>(free_bytes);
  return true;
}
