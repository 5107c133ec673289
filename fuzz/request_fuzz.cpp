// The query string and a URL-encoded POST body as the CGI program reads
// them, then every reader of the parameter list. Input: the query string,
// a NUL, the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "framework/request/cgi_application.h"
#include "fuzz/fuzz_support.h"
#include "platform/files/output_capture.h"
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
  setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  static platform::OutputCapture output(true);

  std::vector<std::string_view> fields = fuzz::Split(data, size, '\0', 2);
  SetCurrentLocaleObject(nullptr);
  SetSessionTimeZone("");
  GetRequestParameters().RemoveAll();
  GetRequestUploads().RemoveAll();
  setenv("QUERY_STRING", fuzz::CText(fields[0]).c_str(), 1);
  setenv("CONTENT_LENGTH", std::to_string(fields[1].size()).c_str(), 1);
  fuzz::SetStandardInput(fields[1]);

  CCgiApplication program;
  try {
    program.ReadRequest();
  } catch (int) {
  }

  CNameValueList& parameters = GetRequestParameters();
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
  output.Take();
  return 0;
}
