/*
 * Reads cookies out of the context's current request and sends writes out as Set-Cookie lines.
 * Reads share one member value, so a returned reference holds only until the next read.
 */
#include "framework/request/cookie_object.h"

#include <string>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/cookies.h"
#include "framework/request/cgi_application.h"
#include "framework/request/request_context.h"

const CValue& CCookieObject::GetProperty(const char* name) {
  std::string text;
  if (name == nullptr || !root_.GetRequest().Cookie(name, text)) {
    value_.SetText("");
    return value_;
  }
  value_.Parse(text.c_str(), static_cast<int>(text.size()));
  return value_;
}

void CCookieObject::SetProperty(const char* name, const CValue& value) {
  // With no program object there is no header state to ask, and the line is written.
  const CCgiApplication* program = GetProgramObject();
  if (name == nullptr || (program != nullptr && program->IsHeaderWritten() != 0)) return;
  WriteSetCookie(root_.GetRequest(), name, value.AsText(), 0, nullptr);
}
