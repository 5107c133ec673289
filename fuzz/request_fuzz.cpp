// The query string and a URL-encoded POST body as the CGI program reads
// them, then every reader of the parameter list. Input: the query string,
// a NUL, the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "fuzz/fuzz_support.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

namespace {

constexpr int64_t kBodyLimit = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> fields = fuzz::Split(data, size, '\0', 2);
  const CCgiRequest request(std::vector<CCgiRequest::Variable>{
      {"REQUEST_METHOD", "POST"},
      {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
      {"QUERY_STRING", fuzz::CText(fields[0])},
      {"CONTENT_LENGTH", std::to_string(fields[1].size())},
  });
  fuzz::SetStandardInput(fields[1]);

  CNameValueList parameters;
  CUploadedFiles uploads;
  try {
    ReadRequestInput(request, kBodyLimit, "", parameters, uploads);
  } catch (int) {
  }

  std::vector<int32_t> numbers;
  std::vector<std::string> texts;
  for (const CNameValuePair* pair : parameters.pairs()) {
    CollectIntParams(pair->name.c_str(), parameters, numbers);
    CollectStringParams(pair->name.c_str(), parameters, texts, true);
    (void)pair->value.AsText();
    (void)pair->value.AsDouble();
    (void)pair->value.AsDateTime();
    (void)pair->value.GetTrimmedText();
  }
  CollectNumberedParams(parameters, numbers);
  (void)request.QueryText("lc");
  (void)request.QueryText("stz");
  return 0;
}
