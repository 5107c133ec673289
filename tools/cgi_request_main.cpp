// cgirequest: reads one CGI request (environment and standard input) the
// way the program does and prints what it found, one line each:
//
//   flags  post=<0|1> multipart=<0|1> body-wanted=<0|1>
//   param  <name> <kind> <text>
//   upload <field> <name> <content type> <bytes> <data>
//   upload-failure <0|1>
//
// Fields are separated by tabs; backslash, tab, line breaks and other
// control bytes in texts are written as \\, \t, \n, \r and \xHH. Data is
// shown up to 256 bytes, followed by "..." when there is more. Set-Cookie
// lines the request reading writes come first, as they would in a response.
#include <cstdio>
#include <string>
#include <string_view>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "framework/request/cgi_application.h"
#include "platform/files/file_system.h"
#include "platform/files/standard_output.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

namespace {

constexpr size_t kShownDataBytes = 256;

std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", u);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out;
}

const char* KindName(int32_t type) {
  switch (type) {
    case CValue::kNull:
      return "null";
    case CValue::kInt:
      return "integer";
    case CValue::kDouble:
      return "double";
    case CValue::kText:
      return "narrow-text";
    case CValue::kTimeStamp:
      return "timestamp";
    case CValue::kDate:
      return "date";
    case CValue::kTime:
      return "time";
    case CValue::kDateTime:
      return "date-time";
    case CValue::kUString:
      return "text";
    default:
      return "object";
  }
}

void PrintUpload(platform::OutputWriter& out, const CUploadedFile& file) {
  int32_t size = file.GetSize();
  const std::string bytes = file.ReadData();
  const std::string_view data = bytes;
  std::string shown = Escaped(data.substr(0, kShownDataBytes));
  if (data.size() > kShownDataBytes) shown += "...";
  out.Printf("upload\t%s\t%s\t%s\t%d\t%s\n", Escaped(file.name).c_str(),
             Escaped(file.value.AsText()).c_str(), Escaped(file.content_type).c_str(), size,
             shown.c_str());
}

}  // namespace

int main() {
  // The program's default locale, so texts decode as they would in a request.
  InitLocaleList((platform::GetExecutableDirectory() + "/").c_str());
  SetDefaultLocale("en_US.UTF-8");

  CCgiApplication program;
  SetProgramObject(&program);
  program.SetRequest(CCgiRequest::FromEnvironment());
  program.ReadRequest();

  platform::OutputWriter& out = platform::StandardOutput();
  out.SetBinary(true);
  out.Printf("flags\tpost=%d multipart=%d body-wanted=%d\n", program.IsPost(), program.IsMultipart(),
             program.IsBodyWanted());
  for (const CNameValuePair* pair : GetRequestParameters().pairs()) {
    out.Printf("param\t%s\t%s\t%s\n", Escaped(pair->name).c_str(), KindName(pair->value.GetType()),
               Escaped(pair->value.AsText()).c_str());
  }
  const CUploadedFiles& uploads = GetRequestUploads();
  for (int32_t i = 0; i < uploads.GetCount(); ++i) PrintUpload(out, *uploads.GetAt(i));
  out.Printf("upload-failure\t%d\n", uploads.HasFailed() ? 1 : 0);
  return out.Flush() ? 0 : 1;
}
