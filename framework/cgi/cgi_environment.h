// What the program reads of the request's CGI variables besides the
// request itself: the script directory, the document root, the browser tests the
// "System" object offers to templates, and the free disk space.
//
// A missing variable makes a helper answer false; nothing here throws.
// The browser tests are case-sensitive substring tests of HTTP_USER_AGENT.
#ifndef FRAMEWORK_CGI_CGI_ENVIRONMENT_H_
#define FRAMEWORK_CGI_CGI_ENVIRONMENT_H_

#include <cstdint>
#include <string>

class CCgiRequest;

// SCRIPT_NAME up to, not including, its last "/".
bool GetScriptDirectory(const CCgiRequest& request, std::string& out);
// PATH_TRANSLATED without the trailing PATH_INFO, else DOCUMENT_ROOT; one
// trailing "/" or "\" removed.
bool GetDocumentRoot(const CCgiRequest& request, std::string& out);

bool IsMacBrowser(const CCgiRequest& request);
bool IsSafariBrowser(const CCgiRequest& request);
bool IsMSIEBrowser(const CCgiRequest& request);
bool IsNetscape4Browser(const CCgiRequest& request);
bool IsNetscape6Browser(const CCgiRequest& request);
bool IsNetscape7Browser(const CCgiRequest& request);
bool IsNetscapeBrowser(const CCgiRequest& request);
bool IsMozillaBrowser(const CCgiRequest& request);
bool IsOperaBrowser(const CCgiRequest& request);

// Bytes free for this process on the file system of the current directory,
// or -1 when they are 2^31 or more (the figure is an int32); false when the
// system cannot tell.
bool GetDiskFreeSpaceBytes(int32_t& bytes);
// Bytes free for this process on the file system that holds `path`, as a
// 64-bit count; false when the system cannot tell.
bool GetDiskFreeSpace64(const std::string& path, int64_t& bytes);

#endif  // FRAMEWORK_CGI_CGI_ENVIRONMENT_H_
