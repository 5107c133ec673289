/*
 * Checks how a request is read: tests set environment variables and an input body, build a
 * CCgiRequest from them, give it to a CCgiApplication and call ReadRequest. The results are read
 * back from the process-wide parameter and upload lists, so cases looping over those lists call
 * Clear first. Parameters() shows the list in order, as in "uid=1:5 | text=8:a b", where the
 * number differs between a plain number and text. The multipart parser, ParseContentLength and
 * MakeUploadBaseName are also called directly.
 */
#include "framework/request/cgi_application.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "framework/cgi/multipart_parser.h"
#include "framework/cgi/request_test_support.h"
#include "framework/files/uploaded_files.h"
#include "platform/files/output_capture.h"
#include "store/objects/locale.h"
#include "store/time/time_zone.h"

namespace {

using ReadRequestTest = RequestTest;

// A segment splits at its first "=", so "a=b=c" gives a the value "b=c". Segments without "=" or
// without a value are dropped, while an empty name and repeated names are kept. The values of text
// and TEXT are decoded, but uid=%35 stays as sent and so remains text instead of becoming the
// number 5.
TEST_F(ReadRequestTest, QueryStringSegments) {
  struct Case {
    const char* query;
    const char* parameters;
  } cases[] = {
      {"page=QVIndex&uid=5&text=a%20b", "page=8:QVIndex | uid=1:5 | text=8:a b"},
      {"uid=%35&TEXT=x+y%21", "uid=8:%35 | TEXT=8:x y!"},
      {"a&b=1", "b=1:1"},
      {"a=&b=", ""},
      {"a=1&a=2&", "a=1:1 | a=1:2"},
      {"a=b=c&&=5", "a=8:b=c | =1:5"},
      {"d=da.2004.1.2", "d=5:da.2004.1.2"},
      {"", ""},
  };
  for (const Case& c : cases) {
    Clear();
    setenv("QUERY_STRING", c.query, 1);
    CCgiApplication program;
    program.SetRequest(CCgiRequest::FromEnvironment());
    program.ReadRequest();
    EXPECT_EQ(Parameters(), c.parameters) << c.query;
    EXPECT_EQ(program.IsPost(), 0);
  }
}

// Names match whole and in any case: "calc" does not answer for "lc", but "LC" does. The first
// match with a value wins, so "lc=&lc=fr" gives "fr".
TEST_F(ReadRequestTest, QueryParameterTextTakesWholeNamesAndDecodes) {
  struct Case {
    const char* query;
    const char* name;
    const char* text;
  } cases[] = {
      {"calc=ja.UTF-8", "lc", ""},
      {"calc=ja.UTF-8&lc=de", "lc", "de"},
      {"stz=Asia%2FTokyo", "stz", "Asia/Tokyo"},
      {"LC=ja&lc=de", "lc", "ja"},
      {"lc=&lc=fr", "lc", "fr"},
      {"lc", "lc", ""},
      {"page=a&xstz=UTC0", "stz", ""},
  };
  for (const Case& c : cases) {
    // No Clear is needed here, since the text is asked of the request itself and not of the
    // parameter list.
    setenv("QUERY_STRING", c.query, 1);
    EXPECT_EQ(CCgiRequest::FromEnvironment().QueryText(c.name), c.text) << c.query;
  }
}

// "postx" counts as a POST, so the method is matched by its beginning and in any case. PUT wants
// no body, yet its query is still read; a missing method gives the same results as GET.
TEST_F(ReadRequestTest, RequestMethods) {
  struct Case {
    const char* method;
    int32_t post;
    int32_t body_wanted;
  } cases[] = {{"GET", 0, 1}, {"get", 0, 1}, {"postx", 1, 1}, {"HEAD", 0, 1}, {"PUT", 0, 0}, {nullptr, 0, 1}};
  for (const Case& c : cases) {
    Clear();
    if (c.method != nullptr) setenv("REQUEST_METHOD", c.method, 1);
    else unsetenv("REQUEST_METHOD");
    setenv("QUERY_STRING", "q=1", 1);
    // A new program for each case: ReadRequest sets post_ to 1 and body_wanted_ to 0 but never
    // back, so a reused one would carry "postx" into the cases after it.
    CCgiApplication program;
    program.SetRequest(CCgiRequest::FromEnvironment());
    program.ReadRequest();
    EXPECT_EQ(program.IsPost(), c.post) << (c.method ? c.method : "(none)");
    EXPECT_EQ(program.IsBodyWanted(), c.body_wanted);
    EXPECT_EQ(Parameters(), "q=1:1");
  }
}

// Body parameters follow those of the query, and a leading "?" is skipped. Unlike in a query, an
// empty value is kept ("e=8:") and "%41" is decoded for any of these names, though the name
// "n%41me" itself is not. 0123 and 007 stay text, which preserves their leading zeros.
TEST_F(ReadRequestTest, UrlEncodedBody) {
  setenv("QUERY_STRING", "q=1", 1);
  Post("application/x-www-form-urlencoded", "?x=1&y=a+b&Password=0123&Retype=007&bad&e=&n%41me=%41");
  CCgiApplication program;
  program.SetRequest(CCgiRequest::FromEnvironment());
  program.ReadRequest();
  EXPECT_EQ(Parameters(),
            "q=1:1 | x=1:1 | y=8:a b | Password=8:0123 | Retype=8:007 | e=8: | n%41me=8:A");
}

TEST_F(ReadRequestTest, ShortBodyIsTakenAsFarAsItGoes) {
  setenv("REQUEST_METHOD", "POST", 1);
  // Announces 100 bytes where the input holds 7, so the read must end with the input and not wait
  // for the rest.
  setenv("CONTENT_LENGTH", "100", 1);
  SetInput("x=1&y=2");
  CCgiApplication program;
  program.SetRequest(CCgiRequest::FromEnvironment());
  program.ReadRequest();
  EXPECT_EQ(Parameters(), "x=1:1 | y=1:2");
}

TEST_F(ReadRequestTest, FormLocaleAndZoneApplyAtOnce) {
  // ReadRequest writes the cookie lines itself, so the capture has to be in place before it runs.
  platform::OutputCapture capture;
  SetCurrentLocale("en_US.UTF-8");
  SetSessionTimeZone("UTC0");
  Post("application/x-www-form-urlencoded", "lc=ja_JP.sjis&stz=JST-9");
  CCgiApplication program;
  program.SetRequest(CCgiRequest::FromEnvironment());
  program.ReadRequest();
  EXPECT_EQ(GetCurrentLocale()->GetName(), "ja_JP.sjis");
  EXPECT_EQ(GetSessionTimeZone(), "JST-9");
  // The order is that of the code, locale before zone, whatever the form's order. With 0 and a
  // null pointer as the last arguments, the lines carry no attributes after the value.
  EXPECT_EQ(capture.Take(), "Set-Cookie: lc=ja_JP.sjis\r\nSet-Cookie: stz=JST-9\r\n");
  // The locale is process-wide and would otherwise stay Japanese for the tests that follow.
  SetCurrentLocale("en_US.UTF-8");
}

TEST_F(ReadRequestTest, UrlEncodedBodiesAboveTheLimitAreLeftUnread) {
  Clear();
  Post("application/x-www-form-urlencoded", "x=12345678");
  CCgiApplication program;
  // The body is 10 bytes, one above this limit. The limit must be set before ReadRequest, which
  // passes it on to the reader.
  program.SetMaxBodyLength(9);
  program.SetRequest(CCgiRequest::FromEnvironment());
  program.ReadRequest();
  EXPECT_EQ(Parameters(), "");
  EXPECT_TRUE(GetRequestUploads().HasFailed());
  // The two flags are distinct: an unread URL-encoded body sets only the general one, files past
  // the cap set both.
  EXPECT_FALSE(GetRequestUploads().HasFailedTooLarge());
  CCgiApplication clamped;
  // 2 to the power of 40 is cut to INT32_MAX - 1, because offsets into a body are int32.
  clamped.SetMaxBodyLength(int64_t{1} << 40);
  EXPECT_EQ(clamped.GetMaxBodyLength(), CCgiApplication::kLargestBodyLength);
}

// The upload cap counts the files' bytes: the fields and part headers
// around a file of the cap's size do not push it over, and a file past it
// fails the request as too large while the other fields are still read.
TEST_F(ReadRequestTest, UploadCapCountsTheFilesNotTheForm) {
  const std::string head =
      "--B\r\nContent-Disposition: form-data; name=\"Subject\"\r\n\r\nQuarterly\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"File\"; filename=\"a.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n";
  struct Case {
    size_t file_bytes;
    bool too_large;
  };
  // The cap is inclusive: with a limit of 10, a file of 10 bytes passes and one of 11 fails,
  // although both bodies are far longer than 10 bytes.
  for (const Case c : {Case{10, false}, Case{11, true}}) {
    Clear();
    Post("multipart/form-data; boundary=B",
         head + std::string(c.file_bytes, 'z') + "\r\n--B--\r\n");
    CCgiApplication program;
    program.SetMaxBodyLength(10);
    program.SetRequest(CCgiRequest::FromEnvironment());
    program.ReadRequest();
    CUploadedFiles& uploads = GetRequestUploads();
    EXPECT_EQ(uploads.HasFailedTooLarge(), c.too_large) << c.file_bytes;
    EXPECT_EQ(uploads.HasFailed(), c.too_large) << c.file_bytes;
    EXPECT_EQ(GetRequestParameters().GetValue("Subject").AsText(), std::string("Quarterly"));
    if (!c.too_large) {
      ASSERT_NE(uploads.FindByName("File"), nullptr);
      EXPECT_EQ(uploads.FindByName("File")->GetSize(), 10);
    }
  }
  // The fields, held in memory, get no more room than the files.
  Clear();
  // A field of 11 bytes exceeds the cap of 10 with no file present, and it is left out entirely,
  // not cut to fit.
  Post("multipart/form-data; boundary=B",
       "--B\r\nContent-Disposition: form-data; name=\"Data\"\r\n\r\n" + std::string(11, 'd') +
           "\r\n--B--\r\n");
  CCgiApplication program;
  program.SetMaxBodyLength(10);
  program.SetRequest(CCgiRequest::FromEnvironment());
  program.ReadRequest();
  EXPECT_TRUE(GetRequestUploads().HasFailedTooLarge());
  EXPECT_EQ(GetRequestParameters().Find("Data"), nullptr);
}

// -1 means no usable number, distinct from a length of 0. Twenty nines exceed int64 and give
// INT64_MAX, so such a length still compares as above every limit instead of wrapping round.
TEST(ParseContentLength, OnlyPlainDecimalDigits) {
  EXPECT_EQ(ParseContentLength("0"), 0);
  EXPECT_EQ(ParseContentLength("1234"), 1234);
  EXPECT_EQ(ParseContentLength("99999999999999999999"), INT64_MAX);
  for (const char* bad : {"", "-5", "+5", " 5", "5 ", "abc", "0x10", "1e3"}) {
    EXPECT_EQ(ParseContentLength(bad), -1) << bad;
  }
}

// Run may be called repeatedly on the one program_, but the lists keep growing unless the test
// calls Clear between calls.
class MultipartTest : public RequestTest {
 protected:
  void Run(const std::string& body, const char* content_type = "multipart/form-data; boundary=XyZ") {
    Post(content_type, body);
    program_.SetRequest(CCgiRequest::FromEnvironment());
    program_.ReadRequest();
  }
  CCgiApplication program_;
};

// Starts with its own delimiter line and leaves the closing "--XyZ--" to the caller. The data is a
// C string, so a NUL byte cannot be passed through here.
std::string FilePart(const char* field, const char* file_name, const char* data) {
  return std::string("--XyZ\r\nContent-Disposition: form-data; name=\"") + field + "\"; filename=\"" +
         file_name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n";
}

std::string Field(const char* name, const char* value) {
  return std::string("--XyZ\r\nContent-Disposition: form-data; name=\"") + name + "\"\r\n\r\n" + value +
         "\r\n";
}

// Text before the first delimiter and after the closing one is ignored. The content type matches
// in any case, and the boundary ends at the comma. A file also adds a parameter under its field
// name, holding the cleaned file name, in its place among the fields.
TEST_F(MultipartTest, FieldsAndFilesInPartOrder) {
  Run("preamble\r\n" + Field("a", "12") + FilePart("File", "C:\\My Docs\\a b.txt", "x\r\ny") +
          Field("b", "two\r\nlines") + "--XyZ--\r\nafter=1\r\n",
      "Multipart/Form-Data; boundary=XyZ,charset=x");
  EXPECT_EQ(program_.IsMultipart(), 1);
  EXPECT_EQ(Parameters(), "a=1:12 | File=8:a_b.txt | b=8:two\r\nlines");
  CUploadedFile& file = GetUploadedFile();
  EXPECT_EQ(file.value.AsCString(), "a_b.txt");
  EXPECT_EQ(file.content_type, "application/octet-stream");
  EXPECT_EQ(file.ReadData(), "x\r\ny");
  EXPECT_FALSE(GetRequestUploads().HasFailed());
}

// The line feed before the delimiter belongs to the delimiter, so the data is "abc". A part
// without a Content-Type header leaves the type empty.
TEST_F(MultipartTest, BareLineFeedsEndTheDataToo) {
  Run("--XyZ\nContent-Disposition: form-data; name=\"f\"; filename=\"n.txt\"\n\nabc\n--XyZ--\n");
  ASSERT_EQ(GetRequestUploads().GetCount(), 1);
  const CUploadedFile& file = *GetRequestUploads().GetAt(0);
  EXPECT_EQ(file.ReadData(), "abc");
  EXPECT_EQ(file.content_type, "");
}

// The field's value splits at its first "/": "pdf/application/pdf" gives the extension "pdf" and
// the type "application/pdf". A name that already has an extension keeps both its name and its
// type. The field is used up and does not appear as a parameter.
TEST_F(MultipartTest, TypeFieldCompletesTheFileBeforeIt) {
  struct Case {
    const char* file_name;
    const char* type_value;
    const char* name;
    const char* content_type;
  } cases[] = {
      {"report", "pdf", "report.pdf", "application/octet-stream"},
      {"report", "pdf/application/pdf", "report.pdf", "application/pdf"},
      {"report", ".pdf", "report.pdf", "application/octet-stream"},
      {"report.txt", "pdf/application/pdf", "report.txt", "application/octet-stream"},
      {"report", "a\\b", "report.a_b", "application/octet-stream"},
      // A client name without a base leaves only the field's text.
      {"C:\\dir\\", "..", "_", "application/octet-stream"},
      {"dir/", "./text/plain", "_", "text/plain"},
  };
  for (const Case& c : cases) {
    Clear();
    Run(FilePart("upfile", c.file_name, "data") + Field("upfile.type", c.type_value) + "--XyZ--\r\n");
    EXPECT_EQ(Parameters(), std::string("upfile=8:") + c.name) << c.file_name << " " << c.type_value;
    ASSERT_EQ(GetRequestUploads().GetCount(), 1);
    EXPECT_EQ(GetRequestUploads().GetAt(0)->value.AsCString(), c.name);
    EXPECT_EQ(GetRequestUploads().GetAt(0)->content_type, c.content_type);
  }
  // Not right after a file part, the field is an ordinary parameter.
  Clear();
  // The field x in between breaks the link, so the file stays "report" and the type field is
  // listed like any other.
  Run(FilePart("upfile", "report", "data") + Field("x", "1") + Field("upfile.type", "pdf") + "--XyZ--\r\n");
  EXPECT_EQ(Parameters(), "upfile=8:report | x=1:1 | upfile.type=8:pdf");
}

// An empty field is kept, but an empty file, a part with a type and no file name, and a part
// without a disposition yield neither parameter nor upload. Asking for the uploaded file then
// throws an int.
TEST_F(MultipartTest, PartsWithoutDataOrDisposition) {
  Run(FilePart("File", "empty.txt", "") + Field("blank", "") +
      "--XyZ\r\nContent-Disposition: form-data; name=\"typed\"\r\nContent-Type: text/plain\r\n\r\nv\r\n" +
      "--XyZ\r\nX-Other: 1\r\n\r\nignored\r\n--XyZ--\r\n");
  EXPECT_TRUE(GetRequestUploads().HasFailed());
  EXPECT_EQ(GetRequestUploads().GetCount(), 0);
  EXPECT_EQ(Parameters(), "blank=8:");
  EXPECT_THROW(GetUploadedFile(), int);
}

TEST_F(MultipartTest, ValueEndsAtNulAndUnfinishedLastLineIsIgnored) {
  std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\nab";
  // Appended on its own, because a NUL inside the literal would end the string there and lose the
  // rest of the body.
  body.push_back('\0');
  body += "cd\r\n--XyZ\r\nContent-Disposition: form-data; name=\"w\"\r\n\r\nlost";
  Run(body);
  EXPECT_EQ(Parameters(), "v=8:ab");
}

// The request still counts as multipart, but with no boundary to split on, no field is read.
TEST_F(MultipartTest, MissingBoundaryReadsNothing) {
  Run(Field("a", "1") + "--XyZ--\r\n", "multipart/form-data");
  EXPECT_EQ(program_.IsMultipart(), 1);
  EXPECT_EQ(Parameters(), "");
  EXPECT_EQ(GetRequestUploads().GetBody(), nullptr);
}

// The parser sees the body in whatever pieces it is read in: every split
// gives what the whole body gives, also splits inside a boundary line, a
// "\r\n" or a data line longer than the boundary.
TEST_F(MultipartTest, PiecesOfAnySizeGiveTheSameParts) {
  // The file data holds near misses of the delimiter, "--Xy-not" and "--Xy" with a line feed
  // before its "Z", and ends in a lone "\r". Only the line end directly before a delimiter may be
  // removed, so that "\r" and the "\n" ending b must survive.
  const std::string body = "pre\r\n" + Field("a", "12") +
                           FilePart("File", "x.bin", "--Xy-not\r\n\r\r--Xy\nZ tail\r") +
                           Field("b", "two\r\nlines\n") + FilePart("g", "y.txt", "\n") +
                           "--XyZ--\r\nafter\r\n";
  auto parse = [&](size_t piece) {
    Clear();
    // The parser takes the delimiter with its two leading dashes, not the bare boundary of the
    // header.
    CMultipartParser parser(GetRequestUploads(), GetRequestParameters(), "--XyZ");
    for (size_t at = 0; at < body.size(); at += piece) {
      parser.Feed(body.data() + at, std::min(piece, body.size() - at));
    }
    parser.Finish();
    std::string seen = Parameters();
    for (int32_t i = 0; i < GetRequestUploads().GetCount(); ++i) {
      seen += " [" + GetRequestUploads().GetAt(i)->ReadData() + "]";
    }
    return seen;
  };
  const std::string whole = parse(body.size());
  EXPECT_EQ(whole,
            "a=1:12 | File=8:x.bin | b=8:two\r\nlines\n | g=8:y.txt [--Xy-not\r\n\r\r--Xy\nZ tail\r] "
            "[\n]");
  // Size 1 splits the body at every byte; the larger sizes move the cuts across the 7-byte
  // delimiter lines.
  for (size_t piece = 1; piece < 40; ++piece) EXPECT_EQ(parse(piece), whole) << piece;
}

// Escapes are decoded before the path is cut: "a%2Fb%5Cc.txt" becomes "a/b\c.txt" and then
// "c.txt", and "%2E%2E" is caught as "..". A space or control character becomes "_" one for one. A
// path ending in a separator gives an empty base, which callers must expect.
TEST(MakeUploadBaseName, NeverNamesAPath) {
  struct Case {
    const char* client;
    const char* base;
  } cases[] = {
      {"C:\\My Docs\\a b.txt", "a_b.txt"},
      {"/home/u/x.pdf", "x.pdf"},
      {"dir\\sub/name", "name"},
      {"a%2Fb%5Cc.txt", "c.txt"},
      {"..", "_"},
      {"x/..", "_"},
      {"%2E%2E", "_"},
      {"a%0D%0Ab", "a__b"},
      {"C:\\dir\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeUploadBaseName(c.client), c.base) << c.client;
}

}  // namespace
