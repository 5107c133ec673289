#include "framework/request/cgi_application.h"

#include <cstring>
#include <utility>

#include "framework/cgi/cookies.h"
#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "framework/request/request_context.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/script_object.h"
#include "store/time/time_zone.h"

namespace {

CCgiApplication*& ProgramObject() {
  static CCgiApplication* program = nullptr;
  return program;
}

// The text of a parameter the body named, or "" when it has none.
std::string ParameterText(const char* name) {
  CNameValuePair* pair = GetRequestParameters().Find(name);
  if (pair == nullptr || pair->value.IsEmpty()) return "";
  return pair->value.AsText();
}

}  // namespace

CCgiApplication* GetProgramObject() { return ProgramObject(); }

void SetProgramObject(CCgiApplication* program) {
  ProgramObject() = program;
  SetPageProgram(program);
}

void CCgiApplication::SetMaxBodyLength(int64_t bytes) {
  if (bytes < 0) bytes = 0;
  if (bytes > kLargestBodyLength) bytes = kLargestBodyLength;
  max_body_length_ = bytes;
}

void CCgiApplication::SetRequest(CCgiRequest request) {
  request_ = std::move(request);
  if (root_ != nullptr) root_->SetRequest(&request_);
}

void CCgiApplication::SetRootObject(CRequestContext* root) {
  root_ = root;
  if (root_ != nullptr) root_->SetRequest(&request_);
}

void CCgiApplication::ReadRequest() {
  // File data is spooled beside the databases, on the disk it is stored on.
  const std::string spool = root_ != nullptr && !root_->GetProgramDirectory().empty()
                                ? root_->GetFilePaths().GetDataDirectoryPath()
                                : std::string();
  CRequestInput input = ReadRequestInput(request_, max_body_length_, spool, GetRequestParameters(),
                                         GetRequestUploads());
  post_ = input.post ? 1 : post_;
  if (!input.body_wanted) body_wanted_ = 0;
  if (input.multipart) multipart_ = 1;
  if (!input.replayable) replayable_ = false;
  if (input.form_read) replay_body_ = std::move(input.body);
  if (!input.form_read) return;

  // A form may switch the locale and the zone; the browser keeps them.
  std::string locale = ParameterText("lc");
  if (!locale.empty()) {
    SetCurrentLocale(locale.c_str());
    WriteSetCookie(request_, "lc", locale.c_str(), 0, nullptr);
  }
  // A zone the conversions refuse would fail every later one of the request.
  std::string zone = ParameterText("stz");
  if (!zone.empty() && IsUsableZone(zone)) {
    SetSessionTimeZone(zone.c_str());
    WriteSetCookie(request_, "stz", ZoneCookieValue(zone).c_str(), 0, nullptr);
  }
}
