/*
 * Derives paths and browser answers from a request's variables, and disk space from the platform
 * layer. Nothing is cached: each call looks its variables up again through `Get` or `Has`. The
 * functions with an output parameter write it only when they return true, so a caller's earlier
 * value survives a false answer.
 */
#include "framework/cgi/cgi_environment.h"

#include <string_view>

#include "framework/cgi/cgi_request.h"
#include "platform/files/directory.h"

namespace {

bool UserAgentHas(const CCgiRequest& request, std::string_view text) {
  return request.Get("HTTP_USER_AGENT").find(text) != std::string_view::npos;
}

}  // namespace

bool GetScriptDirectory(const CCgiRequest& request, std::string& out) {
  if (!request.Has("SCRIPT_NAME")) return false;
  const std::string_view name = request.Get("SCRIPT_NAME");
  size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return false;
  out.assign(name.substr(0, slash));
  return true;
}

bool GetDocumentRoot(const CCgiRequest& request, std::string& out) {
  std::string_view info = request.Get("PATH_INFO");
  std::string_view translated = request.Get("PATH_TRANSLATED");
  // The cut goes by length alone, so separators may differ: "C:\web\x" with PATH_INFO "/x" loses
  // its last two characters. A PATH_INFO longer than PATH_TRANSLATED leaves nothing, and
  // DOCUMENT_ROOT is asked instead.
  if (!info.empty()) {
    translated = info.size() <= translated.size() ? translated.substr(0, translated.size() - info.size())
                                                  : std::string_view();
  }
  std::string_view root = translated.empty() ? request.Get("DOCUMENT_ROOT") : translated;
  if (root.empty()) return false;
  // A root of just "/" becomes "" here and still answers true, since emptiness was tested before.
  if (root.back() == '/' || root.back() == '\\') root.remove_suffix(1);
  out.assign(root);
  return true;
}

bool IsMacBrowser(const CCgiRequest& r) { return UserAgentHas(r, "Mac"); }
bool IsSafariBrowser(const CCgiRequest& r) { return UserAgentHas(r, "Safari"); }
bool IsMSIEBrowser(const CCgiRequest& r) { return UserAgentHas(r, "MSIE"); }
// MSIE also announces itself as "Mozilla/4.0 (compatible; MSIE ...)", hence the exclusion.
bool IsNetscape4Browser(const CCgiRequest& r) {
  return UserAgentHas(r, "Mozilla/4") && !UserAgentHas(r, "MSIE");
}
bool IsNetscape6Browser(const CCgiRequest& r) { return UserAgentHas(r, "Netscape6"); }
bool IsNetscape7Browser(const CCgiRequest& r) { return UserAgentHas(r, "Netscape/7"); }
bool IsNetscapeBrowser(const CCgiRequest& r) {
  return IsNetscape4Browser(r) || IsNetscape6Browser(r) || IsNetscape7Browser(r);
}
// Netscape 6 and 7 carry "Gecko" too and are kept out; Safari's "like Gecko" passes.
bool IsMozillaBrowser(const CCgiRequest& r) {
  return UserAgentHas(r, "Gecko") && !UserAgentHas(r, "Netscape");
}
bool IsOperaBrowser(const CCgiRequest& r) { return UserAgentHas(r, "Opera"); }

bool GetDiskFreeSpace64(const std::string& path, int64_t& bytes) {
  uint64_t free_bytes = 0;
  if (!platform::GetFreeDiskBytes(path, &free_bytes)) return false;
  // Clamped first, since a larger count would turn negative in the cast.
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
