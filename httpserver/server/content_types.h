// The content type of a file, from the extension after the last "." of its
// path: the server's own table first, then the system's media-type list
// (/etc/mime.types, read once), else "application/octet-stream".
#ifndef HTTPSERVER_SERVER_CONTENT_TYPES_H_
#define HTTPSERVER_SERVER_CONTENT_TYPES_H_

#include <string>
#include <string_view>

std::string ContentTypeForPath(std::string_view path);

#endif  // HTTPSERVER_SERVER_CONTENT_TYPES_H_
