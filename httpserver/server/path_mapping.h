// Maps the decoded path of a request onto a file: the first matching alias
// or else the document root, trailing segments peeled off into PATH_INFO
// until an existing file or directory is met, a default document for a
// directory, and the access decision from the alias's Read and Exec rights
// (send the file, run it as a CGI program, or refuse).
//
// A path is refused before any file is touched when it holds a ".."
// segment (between "/" or "\"), a control byte, or does not begin with "/".
// An alias matches only the whole alias or the alias followed by "/", so an
// alias never lends its directory or its rights to a sibling path.
#ifndef HTTPSERVER_SERVER_PATH_MAPPING_H_
#define HTTPSERVER_SERVER_PATH_MAPPING_H_

#include <string>
#include <string_view>

#include "httpserver/server/file_stat.h"

class CServerSettings;

struct CPathMapping {
  std::string mapped_path;      // physical path of the file
  std::string path_info;        // the segments after the file, "/a/b"
  std::string path_translated;  // Root followed by PATH_INFO
  std::string script_name;      // the request path without PATH_INFO
  CFileStat status;             // of the mapped file, as the mapping found it
  bool found = false;
  bool allowed = true;  // false: "403 Not Permitted"
  bool cgi = false;     // run the file as a program
};

// Reads Root and the aliases of `settings`; the caller keeps them from
// changing meanwhile. `query_present` tells whether the request target held
// a "?" (a program under a read-only alias is refused then).
CPathMapping MapRequestPath(const CServerSettings& settings, const std::string& script_name,
                            bool query_present);

// True when the path must be refused before mapping.
bool IsRefusedRequestPath(std::string_view path);

// Moves the text from the last "/" (else the last "\") of `path` to its end
// into `tail`, replacing the tail; false when `path` is empty or has no
// separator.
bool SplitLastSegment(std::string* tail, std::string* path);

// True when the text after the last "." of the path is "exe" in any case.
bool IsExecutable(std::string_view path);

#endif  // HTTPSERVER_SERVER_PATH_MAPPING_H_
