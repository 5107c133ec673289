// Every CSV import reads what a spreadsheet writes: a quoted field keeps its
// line breaks (CR LF or LF), commas and doubled quotes, so each record is
// whole; a file that ends inside quotes is refused with its row before
// anything is stored. One table of files, run through each import.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/cgi_harness.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::LastId;
using cgitest::Response;
using cgitest::UploadPart;
using cgitest::UrlEncode;

// A text inside a CSV field's quotes.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Html(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

// The shown part of record `n` of an import, with a comma and quotes.
std::string Shown(const std::string& marker, const std::string& label, int n) {
  return marker + std::to_string(n) + " " + label + ", \"q\"";
}
// The whole text of that record's field: its shown part, a line break (CR
// LF in the first record, LF in the second) and more text after it, so a
// reader that ends the record at the break makes a junk record of the rest.
std::string Field(const std::string& marker, const std::string& label, int n) {
  return Shown(marker, label, n) + (n == 1 ? "\r\n" : "\n") + "second line, \"x\"";
}
// A memo of several lines, commas and quotes.
const std::string kMemo = "memo, one\r\n\r\n\"two\", three\nfour";

struct Import {
  const char* label;
  std::vector<std::pair<std::string, std::string>> upload;
  // The import's own POST after the upload, or "" when the upload imports.
  const char* import;
  bool admin;
  // The records before the two of the table (a file's head), and how many.
  std::function<std::string()> head;
  int head_rows;
  // Record n (1 or 2) of the file with that field.
  std::function<std::string(const std::string& field, int n)> record;
  // The page that shows what was imported.
  const char* shown;
  // "Records added or changed" after a good file (records, head included).
  int count;
};

class CsvImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mia_id_ = instance_.AddUser("mia", "Mia", "pw-mia");
    mia_ = "Login=" + instance_.LoginCookie(mia_id_, "pw-mia");
    instance_.WriteFile("qrv4v2/data/admin", "");
    const Response login = instance_.Post("_System=Admin&Password=&page=SystemAdmin", mia_);
    admin_ = mia_ + "; QVAdmin=" + login.Cookie("QVAdmin");
  }
  Response Upload(const std::vector<std::pair<std::string, std::string>>& fields,
                  const std::string& file, const std::string& cookies) {
    return instance_.Run(
        cgitest::MultipartPost(fields, {UploadPart{"File", "f.csv", "text/csv", file}}, cookies));
  }
  // The page an import ends on: the answer itself, or where it redirects.
  std::string Result(const Response& answer, const std::string& cookies) {
    if (answer.status != 302) return answer.body;
    const std::string location = answer.Header("Location");
    return instance_.Get(location.substr(location.find('?') + 1), cookies).body;
  }
  // Uploads and imports the file as the import does; the page it ends on.
  Response Run(const Import& i, const std::string& file) {
    const std::string& cookies = i.admin ? admin_ : mia_;
    const Response uploaded = Upload(i.upload, file, cookies);
    if (*i.import == '\0') return uploaded;
    EXPECT_EQ(ErrorCode(uploaded), "") << uploaded.body;
    return instance_.Post(i.import, cookies);
  }

  Instance instance_;
  int32_t mia_id_ = 0;
  std::string mia_;
  std::string admin_;
};

TEST_F(CsvImportTest, EveryImportReadsQuotedLineBreaksCommasAndQuotesAndRefusesAnOpenQuote) {
  ASSERT_EQ(instance_.Post("page=QVAddressCompanyEdit&CompanyYomi=Sakura&CompanySign=S01", mia_)
                .status,
            302);
  const std::string mia_id = std::to_string(mia_id_);
  const auto none = [] { return std::string(); };
  const Import imports[] = {
      {"shared addresses", {{"page", "QVAddressImport"}, {"Do", "Upload"}},
       "page=QVAddressImport&Do=Import", false, none, 0,
       [](const std::string& field, int) { return Quoted(field) + ",Dan,,," + Quoted(kMemo) + "\r\n"; },
       "page=AddressIndex", 2},
      {"private addresses", {{"page", "QVAddressImport"}, {"Do", "Upload"}, {"Private", "1"}},
       "page=QVAddressImport&Do=Import&Private=1", false, none, 0,
       [](const std::string& field, int) { return Quoted(field) + ",Eve\r\n"; },
       "page=AddressIndex&Own=1", 2},
      {"facilities", {{"page", "QVCalendarAdmin"}, {"Do", "UploadFacilities"}},
       "page=QVCalendarAdmin&rw=1&Do=ImportFacilities", true, none, 0,
       [](const std::string& field, int) {
         return "," + Quoted(field) + ",Floors," + Quoted(kMemo) + "\r\n";
       },
       "page=QVCalendarAdmin", 2},
      {"holidays", {{"page", "QVCalendarAdmin"}, {"Do", "UploadHolidays"}},
       "page=QVCalendarAdmin&rw=1&Do=ImportHolidays", true, none, 0,
       [](const std::string& field, int n) {
         return "2030/5/" + std::to_string(n) + "," + Quoted(field) + "\r\n";
       },
       "page=QVCalendarAdmin&date=da.2030.5.1", 2},
      {"anniversaries", {{"page", "QVCalendarPersonal"}, {"Do", "Upload"}},
       "page=QVCalendarPersonal&rw=1&Do=Import", false, none, 0,
       [](const std::string& field, int n) {
         return "3/" + std::to_string(n) + "," + Quoted(field) + "\r\n";
       },
       "page=QVCalendarPersonal", 2},
      {"office links", {{"page", "SystemLinks"}, {"rw", "1"}, {"Do", "Import"}}, "", true, none, 0,
       [](const std::string& field, int n) {
         return Quoted(field) + ",https://example.com/" + std::to_string(n) + "," + Quoted(kMemo) +
                "\r\n";
       },
       "page=SystemLinks", 2},
      {"reports", {{"page", "QVReportImport"}}, "", false, none, 0,
       [](const std::string& field, int n) {
         return Quoted(field) + ",Mia,,,S01,Lee,Mia,2030/4/" + std::to_string(n) + ",,\r\n";
       },
       "page=ReportIndex", 2},
      {"projects",
       {{"page", "QVProjectImport"}, {"rw", "1"}, {"PID", ""}, {"DateParseFormat", "1"}}, "",
       false, none, 0,
       [](const std::string& field, int n) {
         // One project a file: the second record is a link of it.
         if (n == 2) return "Link," + Quoted(field) + ",https://example.com/,0\r\n";
         return "Project," + Quoted(field) + ",2024/1/1,2030/12/31,,," + Quoted(kMemo) +
                ",Mia,,1,Mia,\r\n";
       },
       "", 2},
      {"workflow form", {{"page", "QVWorkFlowImport"}, {"DateParseFormat", "1"}}, "", false, none,
       0,
       [](const std::string& field, int n) {
         // The form, then its route and an item named by the second field.
         if (n == 1) {
           return Quoted(field) + ",\"Finance\"," + Quoted(kMemo) +
                  ",\"8\",\"2024/03/01 09:30\",\"8\",\"2024/03/01 09:30\"\r\n";
         }
         return "\"Check\",\"9\",\"Approve\",\"8\"\r\n\"1\"," + Quoted(field) +
                ",\"String\",\"30\",\"\",\"Where to\",\"1\",\"\",\"\"\r\n";
       },
       "", 3},
      {"groups", {{"page", "SystemUserImport"}, {"rw", "1"}, {"Do", "Groups"}}, "", true, none, 0,
       [](const std::string& field, int) { return "," + Quoted(field) + ",,,,,\r\n"; },
       "page=SystemGroups", 2},
      {"users", {{"page", "SystemUserImport"}, {"rw", "1"}, {"Do", "Users"}}, "", true, none, 0,
       [](const std::string& field, int n) {
         return ",acct" + std::to_string(field.size()) + "-" + std::to_string(n) + "," +
                Quoted(field) + ",,,,p,\r\n";
       },
       "page=SystemUsers", 2},
      {"a user's data",
       {{"page", "SystemUserData"}, {"rw", "1"}, {"ID", mia_id}}, "", true,
       [] { return std::string("Version,old,5,0\r\nUser,Mia,Mia\r\n"); }, 2,
       [](const std::string& field, int n) {
         return "PersonalLink," + Quoted(field) + ",https://example.com/" + std::to_string(n) + "," +
                Quoted(kMemo) + "\r\n";
       },
       "page=QVPersonalLinks", 4},
  };
  for (const Import& i : imports) {
    SCOPED_TRACE(i.label);
    const std::string& cookies = i.admin ? admin_ : mia_;
    const std::string good = i.head() + i.record(Field("G", i.label, 1), 1) +
                             i.record(Field("G", i.label, 2), 2);
    const Response imported = Run(i, good);
    if (ErrorCode(imported) != "") {
      ADD_FAILURE() << "refused " << ErrorCode(imported) << "\n" << imported.body;
      continue;
    }
    const std::string result = Result(imported, cookies);
    const std::string counted = i.count == 2 && std::string(i.label).find("addresses") != std::string::npos
                                    ? cgitest::NumberAfter(result, "Cards added: ")
                                    : cgitest::NumberAfter(result, "Records added or changed: ");
    EXPECT_EQ(counted, std::to_string(i.count)) << "no record split at its line break\n" << result;
    const std::string shown = *i.shown != '\0' ? instance_.Get(i.shown, cookies).body : result;
    for (int n : {1, 2}) {
      EXPECT_TRUE(Contains(shown, Html(Shown("G", i.label, n)))) << n << "\n" << shown;
    }

    // A good record, then one whose quote is never closed: its field would
    // take the rest of the file.
    const std::string cut = i.head() + i.record(Field("C", i.label, 1), 1) +
                            "\"C2 never closed,\r\nthe lines after it\r\n";
    const Response refused = Run(i, cut);
    EXPECT_EQ(ErrorCode(refused), "10303") << refused.body;
    EXPECT_TRUE(Contains(refused.body, "begins in row: " + std::to_string(i.head_rows + 2) + "."))
        << refused.body;
    const std::string after = *i.shown != '\0' ? instance_.Get(i.shown, cookies).body : "";
    EXPECT_FALSE(Contains(after, Html(Shown("C", i.label, 1)))) << "nothing was stored\n" << after;
  }
}

}  // namespace
