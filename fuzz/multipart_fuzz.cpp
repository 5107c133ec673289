// A multipart form body with its boundary, and the request's cookies.
// Input: the Cookie header, a line feed, the CONTENT_TYPE text after
// "multipart/form-data; ", a line feed, the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/cgi/cookies.h"
#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "framework/request/cgi_application.h"
#include "framework/request/multipart_parser.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/output_capture.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"

namespace {

void Setup() {
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
  SetServerTimeZone("UTC0");
  setenv("REQUEST_METHOD", "POST", 1);
}

void ReadCookies(const std::string& header) {
  std::string value;
  for (const char* name : {"Login", "QVAdmin", "lc", "stz", ""}) ReadCookie(name, value);
  // Every name the header itself offers, as a page asking for it would.
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string segment = header.substr(start, end - start);
    if (!segment.empty() && segment.front() == ' ') segment.erase(0, 1);
    ReadCookie(segment.substr(0, segment.find('=')).c_str(), value);
    start = end + 1;
  }
  WriteSetCookie(value.c_str(), header.c_str(), 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  static platform::OutputCapture output(true);
  static ScratchDir scratch;

  std::vector<std::string_view> fields = fuzz::Split(data, size, '\n', 3);
  GetRequestParameters().RemoveAll();
  GetRequestUploads().RemoveAll();
  const std::string cookies = fuzz::CText(fields[0]);
  setenv("HTTP_COOKIE", cookies.c_str(), 1);
  setenv("CONTENT_TYPE", ("multipart/form-data; " + fuzz::CText(fields[1])).c_str(), 1);
  setenv("CONTENT_LENGTH", std::to_string(fields[2].size()).c_str(), 1);
  fuzz::SetStandardInput(fields[2]);

  CCgiApplication program;
  try {
    program.ReadRequest();
  } catch (int) {
  }

  CUploadedFiles& uploads = GetRequestUploads();
  for (int32_t i = 0; i < uploads.GetCount(); ++i) {
    CUploadedFile* file = uploads.GetAt(i);
    file->SplitContentType();
    (void)file->GetSize();
    (void)file->value.AsText();
    (void)uploads.FindByName(file->name.c_str());
    file->SaveToFile(scratch.Path("upload"));
  }
  (void)uploads.FindByNumber(1);
  for (const CNameValuePair* pair : GetRequestParameters().pairs()) (void)pair->value.AsText();
  (void)MakeUploadBaseName(cookies);
  ReadCookies(cookies);
  output.Take();
  return 0;
}
