/*
 * Turns a request path into a file and an access decision. MapRequestPath refuses bad paths first,
 * picks a base directory and rights from the aliases, then strips trailing segments until
 * something exists on disk. A directory is replaced by its default document, and DecideAccess runs
 * last because it judges the final file name. A result with found false and allowed true means
 * nothing was there, while allowed false means a refusal.
 */
#include "httpserver/server/path_mapping.h"

#include "httpserver/server/http_text.h"
#include "httpserver/settings/server_settings.h"
#include "httpserver/server/file_stat.h"

namespace {

// The order is the precedence: a directory with both "default.html" and "index.htm" serves
// "default.html".
constexpr const char* kDefaultDocuments[] = {"default.htm", "default.html", "index.htm",
                                             "index.html"};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool AliasMatches(std::string_view alias, std::string_view path) {
  if (path.size() < alias.size() || !EqualsNoCase(path.substr(0, alias.size()), alias)) {
    return false;
  }
  // The next character must be "/", or "/scripts" would also claim "/scriptsold/a.htm".
  return path.size() == alias.size() || path[alias.size()] == '/';
}

// Needs mapped_path to be filled in. With both rights a program always runs and other files are
// sent; with Exec alone anything but a program is refused.
void DecideAccess(int read, int exec, bool query_present, CPathMapping* mapping) {
  bool program = IsExecutable(mapping->mapped_path);
  if (read && exec) {
    mapping->cgi = program;
  } else if (read) {
    // The program file itself may be downloaded, but a query shows the
    // caller meant to run it.
    if (program && query_present) mapping->allowed = false;
  } else if (exec && program) {
    mapping->cgi = true;
  } else {
    mapping->allowed = false;
  }
}

// The default document of a directory, appended to `path` with its status
// in `*status`; false when the directory has none.
bool AppendDefaultDocument(std::string* path, CFileStat* status) {
  // The slash is added even when no document is found, so the path is not to be used after a false
  // result.
  if (path->empty() || !IsSeparator(path->back())) path->push_back('/');
  for (const char* name : kDefaultDocuments) {
    CFileStat document = StatFile(*path + name);
    if (document.exists && !document.is_directory) {
      *path += name;
      *status = document;
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsRefusedRequestPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return true;
  for (char c : path) {
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // bytes.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  size_t start = 0;
  // The index runs one past the end so that the last segment is tested too: in "/.." the segment
  // from 1 is compared at i = 3.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    if (path.substr(start, i - start) == "..") return true;
    start = i + 1;
  }
  return false;
}

bool SplitLastSegment(std::string* tail, std::string* path) {
  if (path->empty()) return false;
  size_t at = path->rfind('/');
  if (at == std::string::npos) at = path->rfind('\\');
  if (at == std::string::npos) return false;
  *tail = path->substr(at);
  path->erase(at);
  return true;
}

bool IsExecutable(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot != std::string_view::npos && EqualsNoCase(path.substr(dot + 1), "exe");
}

CPathMapping MapRequestPath(const CServerSettings& settings, const std::string& script_name,
                            bool query_present) {
  CPathMapping mapping;
  mapping.script_name = script_name;
  if (IsRefusedRequestPath(script_name)) {
    mapping.allowed = false;
    return mapping;
  }

  std::string base = settings.root();
  std::string path = base + script_name;
  int read = 1, exec = 0;
  // The first matching alias wins, so their order in the settings matters. Without a match the
  // root applies, with Read only.
  for (const auto& alias : settings.aliases()) {
    if (!AliasMatches(alias->Alias, script_name)) continue;
    base = alias->Dir;
    path = base + script_name.substr(alias->Alias.size());
    read = alias->Read;
    exec = alias->Exec;
    break;
  }

  std::string tail;
  CFileStat status = StatFile(path);
  // A trailing "/" fits only a directory, so "/a.txt/" goes on to the peeling below and ends with
  // "/" as PATH_INFO.
  bool usable = status.exists && (path.back() != '/' || status.is_directory);
  if (!usable) {
    std::string remaining = path;
    if (!SplitLastSegment(&tail, &remaining) || remaining.empty()) return mapping;
    for (;;) {
      // Never above the root or the alias's directory: PATH_INFO must stay
      // a part of the request path.
      if (remaining.size() < base.size()) return mapping;
      status = StatFile(remaining);
      if (status.exists) break;
      std::string segment;
      if (!SplitLastSegment(&segment, &remaining) || remaining.empty()) return mapping;
      // Segments come off from the right, so each goes in front: "/b", then "/a/b".
      tail = segment + tail;
    }
    path = remaining;
  }

  if (status.is_directory) {
    // Segments left over after a directory name nothing: "/nothing/here" peels back to the root
    // and stays not found.
    if (!tail.empty() || !AppendDefaultDocument(&path, &status)) return mapping;
  }
  mapping.found = true;
  mapping.mapped_path = path;
  mapping.status = status;
  mapping.path_info = tail;
  mapping.path_translated = settings.root() + tail;
  DecideAccess(read, exec, query_present, &mapping);
  // The tail is a suffix of the request path, since peeling stops at the base, so cutting its
  // length leaves the script's own part.
  if (!tail.empty()) mapping.script_name.resize(script_name.size() - tail.size());
  return mapping;
}
