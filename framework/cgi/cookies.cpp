/*
 * Builds Set-Cookie lines and converts zone texts to and from a form that a cookie value can hold.
 * WriteSetCookie checks the name and value on their own, assembles the line, and leaves the check
 * of the complete line to WriteHeaderLine.
 */
#include "framework/cgi/cookies.h"

#include <cstring>
#include <ctime>
#include <string_view>
#include <strings.h>

#include "framework/cgi/cgi_environment.h"
#include "framework/cgi/cgi_request.h"
#include "framework/cgi/header_writer.h"

namespace {

bool IsSafeCookieName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '=' || c == ';' || c == ',') return false;
  }
  return true;
}

// Blanks, "=" and bytes from 0x80 up pass, and so does an empty value.
bool IsSafeCookieValue(std::string_view value) {
  return value.find_first_of(";,") == std::string_view::npos && IsSafeHeaderValue(value);
}

// The cookies that carry a login or an account: page scripts never need
// them, and another site's requests must not carry them.
bool IsCredentialCookie(std::string_view name) {
  for (std::string_view credential : {"Login", "QVAdmin", "User", "JVAccount"}) {
    if (name == credential) return true;
  }
  return false;
}

}  // namespace

// "%" has to be escaped too, or a zone text that already holds "%2C" would come back as a comma.
// It travels as "%252C" and is restored exactly.
std::string ZoneCookieValue(const std::string& zone) {
  std::string value;
  for (char c : zone) {
    if (c == ',') {
      value += "%2C";
    } else if (c == '%') {
      value += "%25";
    } else {
      value += c;
    }
  }
  return value;
}

std::string ZoneFromCookieValue(const std::string& value) {
  std::string zone;
  for (size_t i = 0; i < value.size(); ++i) {
    // compare stops at the end of the text, so a cut-off "%2" matches neither form and is copied
    // as it stands. The match is on upper case "%2C" only.
    if (value[i] == '%' && value.compare(i, 3, "%2C") == 0) {
      zone += ',';
      i += 2;
    } else if (value[i] == '%' && value.compare(i, 3, "%25") == 0) {
      zone += '%';
      i += 2;
    } else {
      zone += value[i];
    }
  }
  return zone;
}

std::string FormatCookieExpiry(int32_t expiry) {
  time_t seconds = expiry;
  tm fields{};
  if (gmtime_r(&seconds, &fields) == nullptr) return "";
  char text[48];
  // The process stays in the "C" locale, so day and month names are English.
  size_t n = std::strftime(text, sizeof text, "%A, %d-%b-%y %H:%M:%S GMT", &fields);
  return std::string(text, n);
}

bool WriteSetCookie(const CCgiRequest& request, const char* name, const char* value, int32_t expiry,
                    const char* attributes) {
  std::string_view cookie_name = name != nullptr ? name : "";
  std::string_view cookie_value = value != nullptr ? value : "";
  // The separators must be checked before the line is assembled, since the finished line holds ";"
  // of its own. A null name counts as empty and is refused, while a null value is written as an
  // empty one.
  if (!IsSafeCookieName(cookie_name) || !IsSafeCookieValue(cookie_value)) return false;
  std::string line;
  line.append(cookie_name).append("=").append(cookie_value);
  if (expiry != 0) line.append("; expires=").append(FormatCookieExpiry(expiry));
  std::string directory;
  // Any attribute text, even an empty one, replaces the default path.
  if (attributes != nullptr) {
    line.append(attributes);
  } else if (GetScriptDirectory(request, directory)) {
    line.append("; path=").append(directory).append("/");
  }
  // These flags are added after the caller's attributes as well, so passing attributes does not
  // drop them.
  if (IsCredentialCookie(cookie_name)) {
    line.append("; HttpOnly; SameSite=Lax");
    if (request.IsSecure()) line.append("; Secure");
  }
  return WriteHeaderLine("Set-Cookie", line);
}
