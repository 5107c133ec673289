/*
 * Answers a property name by trying the computed names first and the request's CGI variables last.
 * A variable that shares a computed name is therefore reached only through "All". Texts are built
 * in one member value, so each such read replaces the one before.
 */
#include "framework/request/env_object.h"

#include <string>

#include "framework/cgi/cgi_environment.h"
#include "framework/cgi/cgi_request.h"
#include "framework/files/file_paths.h"
#include "framework/request/request_context.h"

namespace {

struct BrowserTest {
  const char* name;
  bool (*test)(const CCgiRequest&);
};

constexpr BrowserTest kBrowserTests[] = {
    {"IsOpera", IsOperaBrowser},     {"IsMSIE", IsMSIEBrowser},
    {"IsNS", IsNetscapeBrowser},     {"IsNS6", IsNetscape6Browser},
    {"IsNS7", IsNetscape7Browser},   {"IsMozilla", IsMozillaBrowser},
    {"IsNS4", IsNetscape4Browser},   {"IsMac", IsMacBrowser},
    {"IsSafari", IsSafariBrowser},
};

// An "&" stays as it is: a=1&b=<2> becomes a=1&b=&lt;2&gt;.
std::string EscapedForMarkup(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

const CValue& CEnvObject::GetProperty(const char* name) {
  if (name == nullptr) return CValue::Null;
  const CCgiRequest& request = root_.GetRequest();
  if (NameEquals(name, "DocumentRoot")) {
    std::string root;
    if (!GetDocumentRoot(request, root)) return CValue::Null;
    value_.SetText(root.c_str());
    return value_;
  }
  // Answered here so that the name does not fall through to the variable lookup below, which gives
  // a text instead of null.
  if (NameEquals(name, "IsNS8")) return CValue::Null;
  for (const BrowserTest& browser : kBrowserTests) {
    // A failed test gives null, not CValue::False.
    if (NameEquals(name, browser.name)) return browser.test(request) ? CValue::True : CValue::Null;
  }
  if (NameEquals(name, "All")) {
    std::string all;
    for (const CCgiRequest::Variable& variable : request.Variables()) {
      // One NAME=value line per variable, in the order the request holds them.
      all += variable.first + "=" + variable.second + "\n";
    }
    value_.SetText(all.c_str());
    return value_;
  }
  if (NameEquals(name, "Dir")) {
    value_.SetText(paths_.GetProgramDirectory().c_str());
    return value_;
  }
  const std::string text(request.Get(name));
  if (NameEquals(name, "QUERY_STRING") || NameEquals(name, "HTTP_REFERER")) {
    value_.SetText(EscapedForMarkup(text).c_str());
  } else {
    value_.SetText(text.c_str());
  }
  return value_;
}
