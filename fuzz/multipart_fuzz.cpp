// A multipart form body with its boundary, and the request's cookies.
// Input: the Cookie header, a line feed, the CONTENT_TYPE text after
// "multipart/form-data; ", a line feed, the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/cookies.h"
#include "framework/cgi/multipart_parser.h"
#include "framework/files/uploaded_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/output_capture.h"
#include "store/base/scratch_dir.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

namespace {

constexpr int64_t kUploadCap = int64_t{1} << 20;

void ReadCookies(const CCgiRequest& request, const std::string& header) {
  std::string value;
  for (const char* name : {"Login", "QVAdmin", "lc", "stz", ""}) request.Cookie(name, value);
  // Every name the header itself offers, as a page asking for it would.
  size_t start = 0;
  // For "a=1; b=2" the segments are "a=1" and " b=2"; one leading space is dropped, so the names
  // asked for are "a" and "b". A segment without "=" is taken whole as the name.
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string segment = header.substr(start, end - start);
    if (!segment.empty() && segment.front() == ' ') segment.erase(0, 1);
    request.Cookie(segment.substr(0, segment.find('=')), value);
    // After the last segment this is the header's size + 1, which ends the loop.
    start = end + 1;
  }
  WriteSetCookie(request, value.c_str(), header.c_str(), 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::OutputCapture output(true);
  static ScratchDir scratch;

  // The body takes the rest, so it keeps its own line feeds; short input leaves the later fields
  // empty.
  std::vector<std::string_view> fields = fuzz::Split(data, size, '\n', 3);
  const std::string cookies = fuzz::CText(fields[0]);
  const CCgiRequest request(std::vector<CCgiRequest::Variable>{
      {"REQUEST_METHOD", "POST"},
      {"HTTP_COOKIE", cookies},
      {"CONTENT_TYPE", "multipart/form-data; " + fuzz::CText(fields[1])},
      {"CONTENT_LENGTH", std::to_string(fields[2].size())},
  });
  // Must come before ReadRequestInput; CONTENT_LENGTH above is the size of these same bytes.
  fuzz::SetStandardInput(fields[2]);

  CNameValueList parameters;
  CUploadedFiles uploads;
  // An int thrown here is an accepted outcome, and entries added before it are still read below.
  try {
    ReadRequestInput(request, kUploadCap, "", parameters, uploads);
  } catch (int) {
  }

  for (int32_t i = 0; i < uploads.GetCount(); ++i) {
    CUploadedFile* file = uploads.GetAt(i);
    file->SplitContentType();
    (void)file->GetSize();
    (void)file->value.AsText();
    (void)uploads.FindByName(file->name.c_str());
    // A saved upload replaces the one before at the same path, so files do not pile up across
    // runs.
    file->SaveToFile(scratch.Path("upload"));
  }
  (void)uploads.FindByNumber(1);
  for (const CNameValuePair* pair : parameters.pairs()) (void)pair->value.AsText();
  (void)MakeUploadBaseName(cookies);
  ReadCookies(request, cookies);
  output.Take();
  return 0;
}
