#include "httpserver/server/content_types.h"

#include <sstream>
#include <unordered_map>

#include "httpserver/server/http_text.h"
#include "platform/files/file_system.h"

namespace {

constexpr char kDefaultType[] = "application/octet-stream";
constexpr char kSystemList[] = "/etc/mime.types";

// The server's own table wins over the system list, so these types stay
// what clients of the suite have always been sent.
struct TableEntry {
  const char* extension;
  const char* type;
};
constexpr TableEntry kOwnTable[] = {
    {".htm", "text/html"},
    {".html", "text/html"},
    {".gif", "image/gif"},
    // The pages' one script, which a browser runs only with a script type.
    {".js", "text/javascript"},
    {".txt", "text/plain"},
    {".doc", "application/msword"},
    {".dot", "application/msword"},
    {".xls", "application/vnd.ms-excel"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".pot", "application/vnd.ms-powerpoint"},
};

// Extension with its dot, lower case, to type. Lines are "type ext ext ...";
// "#" starts a comment; the first line naming an extension wins.
std::unordered_map<std::string, std::string> ReadSystemList() {
  std::unordered_map<std::string, std::string> types;
  std::string contents;
  if (!platform::ReadWholeFile(kSystemList, &contents)) return types;
  std::istringstream lines(contents);
  std::string line;
  while (std::getline(lines, line)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string type, extension;
    if (!(words >> type)) continue;
    while (words >> extension) types.emplace("." + AsciiLower(extension), type);
  }
  return types;
}

const std::unordered_map<std::string, std::string>& SystemList() {
  static const std::unordered_map<std::string, std::string> list = ReadSystemList();
  return list;
}

}  // namespace

std::string ContentTypeForPath(std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return kDefaultType;
  std::string extension = AsciiLower(path.substr(dot));
  for (const TableEntry& entry : kOwnTable) {
    if (extension == entry.extension) return entry.type;
  }
  const auto& list = SystemList();
  auto found = list.find(extension);
  return found != list.end() ? found->second : kDefaultType;
}
