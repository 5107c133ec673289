#include "framework/request/env_object.h"

#include <cstdlib>
#include <string>

#include "framework/cgi/cgi_environment.h"
#include "framework/files/file_paths.h"

extern char** environ;

namespace {

struct BrowserTest {
  const char* name;
  bool (*test)();
};

constexpr BrowserTest kBrowserTests[] = {
    {"IsOpera", IsOperaBrowser},     {"IsMSIE", IsMSIEBrowser},
    {"IsNS", IsNetscapeBrowser},     {"IsNS6", IsNetscape6Browser},
    {"IsNS7", IsNetscape7Browser},   {"IsMozilla", IsMozillaBrowser},
    {"IsNS4", IsNetscape4Browser},   {"IsMac", IsMacBrowser},
    {"IsSafari", IsSafariBrowser},
};

std::string EscapedForMarkup(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(*p);
    }
  }
  return out;
}

}  // namespace

const CValue& CEnvObject::GetProperty(const char* name) {
  if (name == nullptr) return CValue::Null;
  if (NameEquals(name, "DocumentRoot")) {
    std::string root;
    if (!GetDocumentRoot(root)) return CValue::Null;
    value_.SetText(root.c_str());
    return value_;
  }
  if (NameEquals(name, "IsNS8")) return CValue::Null;
  for (const BrowserTest& browser : kBrowserTests) {
    if (NameEquals(name, browser.name)) return browser.test() ? CValue::True : CValue::Null;
  }
  if (NameEquals(name, "All")) {
    std::string all;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      all += *entry;
      all += '\n';
    }
    value_.SetText(all.c_str());
    return value_;
  }
  if (NameEquals(name, "Dir")) {
    value_.SetText(paths_.GetProgramDirectory().c_str());
    return value_;
  }
  const char* text = std::getenv(name);
  if (text == nullptr) text = "";
  if (NameEquals(name, "QUERY_STRING") || NameEquals(name, "HTTP_REFERER")) {
    value_.SetText(EscapedForMarkup(text).c_str());
  } else {
    value_.SetText(text);
  }
  return value_;
}
