#include "framework/request/cookie_object.h"

#include <string>

#include "framework/cgi/cookies.h"
#include "framework/request/cgi_application.h"

const CValue& CCookieObject::GetProperty(const char* name) {
  std::string text;
  if (name == nullptr || !ReadCookie(name, text)) {
    value_.SetText("");
    return value_;
  }
  value_.Parse(text.c_str(), static_cast<int>(text.size()));
  return value_;
}

void CCookieObject::SetProperty(const char* name, const CValue& value) {
  const CCgiApplication* program = GetProgramObject();
  if (name == nullptr || (program != nullptr && program->IsHeaderWritten() != 0)) return;
  WriteSetCookie(name, value.AsText(), 0, nullptr);
}
