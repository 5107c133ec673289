// Every CSV import reads what a spreadsheet writes: a quoted field keeps its
// line breaks (CR LF or LF), commas and doubled quotes, so each record is
// whole; a file that ends inside quotes is refused with its row before
// anything is stored. One table of files, run through each import.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/text_encoding.h"
#include "tests/cgi_harness.h"
#include "tests/office_test.h"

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
  // Whether the file's own format gives an empty row a meaning.
  bool empty_rows_mean_something = false;
};

class CsvImportTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    mia_id_ = AddSignedInUser("mia", "Mia", "pw-mia", &mia_);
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
       "", 3, true},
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
    // Rows of bare commas, as a spreadsheet leaves between and below its
    // data, are no rows: they neither fail nor count.
    const std::string gap = i.empty_rows_mean_something ? "" : ",,,,,,\r\n";
    const std::string tail = i.empty_rows_mean_something ? "" : ",,,,,,,,,,\r\n,\r\n\r\n";
    const std::string good = i.head() + i.record(Field("G", i.label, 1), 1) + gap +
                             i.record(Field("G", i.label, 2), 2) + tail;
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
    if (i.upload.size() > 1 && i.upload[1].second == "Upload" && i.upload[0].second == "QVAddressImport") {
      // The address preview warns before the import refuses.
      const bool own = i.upload.size() > 2;
      const std::string preview =
          instance_.Get(std::string("page=QVAddressImport&Step=2") + (own ? "&Private=1" : ""), cookies)
              .body;
      EXPECT_TRUE(Contains(preview, "begins in row: " + std::to_string(i.head_rows + 2) + "."))
          << preview;
    }
    const std::string after = *i.shown != '\0' ? instance_.Get(i.shown, cookies).body : "";
    EXPECT_FALSE(Contains(after, Html(Shown("C", i.label, 1)))) << "nothing was stored\n" << after;

    // A file separated by semicolons, after an empty row, is refused whole
    // with the row that shows it, never stored as records of one column.
    const std::string semicolons = std::string(",,,\r\n") + "S1;" + i.label + ";x\r\nS2;" + i.label + ";y\r\n";
    const Response semicolon = Run(i, semicolons);
    EXPECT_EQ(ErrorCode(semicolon), "10305") << semicolon.body;
    EXPECT_TRUE(Contains(semicolon.body, "separated by semicolons, not by commas: row: 2 reads as one column."))
        << semicolon.body;
    if (i.upload.size() > 1 && i.upload[1].second == "Upload" && i.upload[0].second == "QVAddressImport") {
      const bool own = i.upload.size() > 2;
      const std::string preview =
          instance_.Get(std::string("page=QVAddressImport&Step=2") + (own ? "&Private=1" : ""), cookies)
              .body;
      EXPECT_TRUE(Contains(preview, "id=\"semicolon-separated\"")) << preview;
    }
    const std::string unchanged = *i.shown != '\0' ? instance_.Get(i.shown, cookies).body : "";
    EXPECT_FALSE(Contains(unchanged, "S1;")) << "nothing was stored\n" << unchanged;
  }
}

}  // namespace

namespace {

// The id a list links a user of that name by, or "".
std::string UserIdOf(const std::string& users_page, const std::string& name) {
  const std::string tail = "\">" + name + "</a>";
  const size_t at = users_page.find(tail);
  if (at == std::string::npos) return "";
  const size_t start = users_page.rfind("ID=", at) + 3;
  return users_page.substr(start, at - start);
}

// The administrator loads staff: with exactly one office group, whose name
// the primary-group column gives, every user lands in it.
TEST_F(CsvImportTest, ImportedUsersLandInTheirGroups) {
  ASSERT_EQ(instance_.Post("page=SystemGroups&rw=1&Do=Add&Name=Sales", admin_).status, 302);
  const std::string file =
      "id,account,name,mail,url,tel,password,primary group,further groups\r\n"
      ",ann,Ann Before,,,,pw-c,\r\n"
      ",bob,Bob Ito,,,,pw-b,Sales,Nowhere,Sales\r\n"
      ",ann,Ann Oda,,,,pw-a,Sales\r\n"
      ",cy,Cy Open,,,,*,Nowhere\r\n";
  const Response imported =
      Upload({{"page", "SystemUserImport"}, {"rw", "1"}, {"Do", "Users"}, {"ItemName", "1"}}, file,
             admin_);
  ASSERT_EQ(ErrorCode(imported), "") << imported.body;
  EXPECT_TRUE(Contains(imported.body, "Records added or changed: 3</p>")) << imported.body;
  // Of two new lines of "ann" the first is refused and the later one kept.
  EXPECT_TRUE(Contains(imported.body, "<td class=\"num\">2</td><td class=\"num\">14102</td>"))
      << imported.body;
  const auto listed = [&imported](const char* id, const std::string& item) {
    const size_t at = imported.body.find(std::string("id=\"") + id + "\"");
    const size_t end = imported.body.find("</div>", at);
    return at != std::string::npos &&
           imported.body.substr(at, end - at).find("<li>" + item + "</li>") != std::string::npos;
  };
  EXPECT_TRUE(listed("made-groups", "Nowhere")) << imported.body;
  EXPECT_FALSE(listed("made-groups", "Sales")) << "the office's own group is found, not made";
  EXPECT_TRUE(listed("no-password", "cy")) << imported.body;
  EXPECT_FALSE(listed("no-password", "ann"));

  const std::string users = instance_.Get("page=SystemUsers", admin_).body;
  EXPECT_FALSE(Contains(users, "Ann Before")) << users;
  const std::string groups = instance_.Get("page=SystemGroups", admin_).body;
  const size_t sales_at = groups.find(">Sales</h3>");
  ASSERT_NE(sales_at, std::string::npos) << groups;
  const std::string sales = groups.substr(groups.rfind("id=\"group-", sales_at) + 10,
                                          groups.find('"', groups.rfind("id=\"group-", sales_at) + 10) -
                                              groups.rfind("id=\"group-", sales_at) - 10);
  for (const char* name : {"Ann Oda", "Bob Ito"}) {
    SCOPED_TRACE(name);
    const std::string id = UserIdOf(users, name);
    ASSERT_NE(id, "") << users;
    // The user's row shows the primary group among the user's groups.
    const size_t row = users.find(std::string(">") + name + "</a>");
    const std::string line = users.substr(row, users.find("</tr>", row) - row);
    EXPECT_TRUE(Contains(line, "<span class=\"status ok\">Sales</span>")) << line;
    const std::string page = instance_.Get("page=SystemUser&ID=" + id, admin_).body;
    EXPECT_TRUE(Contains(page, "<option value=\"" + sales + "\" selected>Sales</option>")) << page;
    EXPECT_TRUE(Contains(page, "name=\"GID\" value=\"" + sales + "\" checked>")) << page;
  }
  const size_t bob = users.find(">Bob Ito</a>");
  EXPECT_TRUE(Contains(users.substr(bob, users.find("</tr>", bob) - bob),
                       "<span class=\"status\">Nowhere</span>"));

  // A user's data file names groups by name too; a name the office lacks
  // is skipped and said, with its line.
  const Response data = Upload({{"page", "SystemUserData"}, {"rw", "1"}, {"ID", std::to_string(mia_id_)}},
                               "Version,old,5,0\r\nUser,Mia,Mia,,,,x,Sales,Lost Group & \"Co\"?,Nowhere\r\n",
                               admin_);
  ASSERT_EQ(data.status, 302) << data.body;
  const std::string shown = Result(data, admin_);
  EXPECT_TRUE(Contains(shown, "Records added or changed: 2</p>")) << shown;
  const size_t unknown = shown.find("id=\"unknown-groups\"");
  ASSERT_NE(unknown, std::string::npos) << shown;
  const std::string said = shown.substr(unknown, shown.find("</div>", unknown) - unknown);
  EXPECT_TRUE(Contains(said, "Line 2 of the file")) << said;
  EXPECT_TRUE(Contains(said, "<p class=\"memo-text\">Lost Group & &quot;Co&quot;?</p>")) << said;
  EXPECT_FALSE(Contains(said, "Nowhere")) << said;
  const std::string after = instance_.Get("page=SystemUsers", admin_).body;
  const size_t mia = after.find(">Mia</a>");
  const std::string row = after.substr(mia, after.find("</tr>", mia) - mia);
  EXPECT_TRUE(Contains(row, "<span class=\"status ok\">Sales</span>")) << row;
  EXPECT_TRUE(Contains(row, "<span class=\"status\">Nowhere</span>")) << row;
}

}  // namespace

namespace {

std::string Encoded(const std::string& utf8, const char* charset) {
  const std::u16string text = platform::TextEncoding::Lookup("UTF-8")->Decode(utf8);
  return platform::TextEncoding::Lookup(charset)->Encode(text);
}

// A file's encoding is found from its bytes for every user: a Japanese
// file is no longer read in the importing user's own encoding when it is
// another, and the preview says what it read.
TEST_F(CsvImportTest, TheEncodingIsFoundFromTheFileForEveryUser) {
  const struct {
    const char* label;
    const char* setting;  // the user's local encoding
    const char* lc;       // the user's language
  } users[] = {{"English user", "", "en_US.UTF-8"}, {"Japanese user", "sjis", "ja.UTF-8"}};
  const struct {
    const char* label;
    std::string (*file)(const std::string& utf8);
    const char* read_as;
  } files[] = {
      {"UTF-8 with its mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }, "UTF-8"},
      {"UTF-8", [](const std::string& t) { return t; }, "UTF-8"},
      {"Shift_JIS", [](const std::string& t) { return Encoded(t, "Shift_JIS"); }, "Shift_JIS"},
      {"EUC-JP", [](const std::string& t) { return Encoded(t, "EUC-JP"); }, "EUC-JP"},
  };
  int round = 0;
  for (const auto& user : users) {
    for (const auto& file : files) {
      SCOPED_TRACE(std::string(user.label) + ", " + file.label);
      instance_.SetProperty("office.odb", mia_id_, "LocalEncoding", user.setting);
      const std::string cookies = mia_ + "; lc=" + user.lc;
      const std::string name = "森田 さくら " + std::to_string(++round);
      const std::string memo = "東京の会議、メモ\r\n二行目";
      ASSERT_EQ(Upload({{"page", "QVAddressImport"}, {"Do", "Upload"}},
                       file.file(Quoted(name) + ",太郎,,," + Quoted(memo) + "\r\n"), cookies)
                    .status,
                302);
      const Response preview = instance_.Get("page=QVAddressImport&Step=2", cookies);
      EXPECT_TRUE(Contains(preview.body, "<li>" + name + "</li>")) << preview.body;
      EXPECT_TRUE(Contains(preview.body, std::string("<strong>") + file.read_as + "</strong>"))
          << preview.body;
      // The user may still choose: the rows are shown as chosen.
      const Response chosen =
          instance_.Get("page=QVAddressImport&Step=2&FileEncoding=ISO-8859-1", cookies);
      EXPECT_TRUE(Contains(chosen.body, "<strong>ISO-8859-1</strong>"));
      EXPECT_FALSE(Contains(chosen.body, "<li>" + name + "</li>"));
      const Response imported = instance_.Post("page=QVAddressImport&Do=Import", cookies);
      EXPECT_EQ(ErrorCode(imported), "") << imported.body;
      instance_.SetProperty("office.odb", mia_id_, "LocalEncoding", "");
      EXPECT_TRUE(Contains(instance_.Get("page=AddressIndex", mia_).body, name));
    }
  }
}

}  // namespace

namespace {

// The text of a download: after its byte order mark.
std::string Body(const Response& download) {
  return download.body.substr(0, 3) == "\xEF\xBB\xBF" ? download.body.substr(3) : download.body;
}

// No cell of an export starts a formula in a spreadsheet, a plain number
// stays a number, and what is exported imports back as it was.
TEST_F(CsvImportTest, FormulaLikeCellsGoOutAsTextAndComeBackAsTheyWere) {
  const std::string link = "=HYPERLINK(\"http://evil.example/\",\"open\")";
  const std::string sum = "@SUM(A1:A9)";
  const std::string tel = "+81-3-1234-5678";
  const std::string quoted = "'=kept";

  // The address book: the export, then its file imported back.
  ASSERT_EQ(instance_
                .Post("page=QVAddressPersonEdit&NoCompany=1&LastYomi=" + UrlEncode(link) +
                          "&FirstYomi=" + UrlEncode(sum) + "&Tel=" + UrlEncode(tel) +
                          "&Post=-5&Mail=" + UrlEncode(quoted) + "&Memo=" + UrlEncode("\t-tab"),
                      mia_)
                .status,
            302);
  const std::string exported = Body(instance_.Get("page=QVAddressExport&ct=1", mia_));
  for (const char* cell : {"\"'=HYPERLINK(\"\"http://evil.example/\"\",\"\"open\"\")\"",
                           "\"'@SUM(A1:A9)\"", "\"'+81-3-1234-5678\"", "\"-5\"", "\"''=kept\"",
                           "\"'\t-tab\""}) {
    EXPECT_TRUE(Contains(exported, cell)) << cell << "\n" << exported;
  }
  ASSERT_EQ(instance_.Post("page=QVAddressManage&Do=DeleteAll&Sure=1", mia_).status, 302);
  ASSERT_EQ(Upload({{"page", "QVAddressImport"}, {"Do", "Upload"}}, exported, mia_).status, 302);
  const Response imported = instance_.Post("page=QVAddressImport&Do=Import&ItemName=1", mia_);
  EXPECT_TRUE(Contains(imported.body, "Cards added: 1</p>")) << imported.body;
  EXPECT_EQ(Body(instance_.Get("page=QVAddressExport&ct=1", mia_)), exported);

  // A workflow form: its export and the form it imports as.
  const Response made = instance_.Post("page=QVWorkFlowForms&Do=FormAdd&Folder=0&Name=" +
                                           UrlEncode(link) + "&Explain=" + UrlEncode(tel),
                                       mia_);
  ASSERT_EQ(made.status, 302) << made.body;
  const std::string form = Body(instance_.Get(
      "page=QVWorkFlowExport&ct=1&ID=" + LastId(made.Header("Location")), mia_));
  const std::string cells = "\"'=HYPERLINK(\"\"http://evil.example/\"\",\"\"open\"\")\",\"\",\"'+81-3-1234-5678\"";
  EXPECT_TRUE(Contains(form, cells)) << form;
  const Response copy =
      Upload({{"page", "QVWorkFlowImport"}, {"DateParseFormat", "1"}}, form, mia_);
  ASSERT_EQ(copy.status, 302) << copy.body;
  EXPECT_TRUE(Contains(Body(instance_.Get(
                           "page=QVWorkFlowExport&ct=1&ID=" + LastId(copy.Header("Location")), mia_)),
                       cells));

  // The time card month.
  const time_t now = time(nullptr);
  struct tm day {};
  gmtime_r(&now, &day);
  const std::string date = "WorkDate.Year=" + std::to_string(day.tm_year + 1900) +
                           "&WorkDate.Month=" + std::to_string(day.tm_mon + 1) +
                           "&WorkDate.Day=" + std::to_string(day.tm_mday);
  ASSERT_EQ(instance_
                .Post("page=TimeCardIndex&Do=Modify&notimecard=1&" + date +
                          "&PIn.Hour=4&PIn.Minute=0&Memo=" + UrlEncode(sum),
                      mia_)
                .status,
            302);
  const std::string page = instance_.Get("page=TimeCardIndex&notimecard=1", mia_).body;
  const size_t at = page.find(".csv?");
  ASSERT_NE(at, std::string::npos) << page;
  std::string query = page.substr(at + 5, page.find('"', at) - at - 5);
  for (size_t amp; (amp = query.find("&amp;")) != std::string::npos;) query.replace(amp, 5, "&");
  const std::string card = Body(instance_.Get(query + "&ct=1&notimecard=1", mia_));
  EXPECT_TRUE(Contains(card, ",\"'@SUM(A1:A9)\"")) << card;
  EXPECT_FALSE(Contains(card, ",\"@SUM")) << card;
}

// Pickers and imports tell groups by name, so no two office groups share
// one, capitals and small letters alike: administration refuses the name
// (its form comes back filled in), the group import refuses the row, and the
// user and user-data imports find the group whatever the case of the name.
TEST_F(CsvImportTest, GroupNamesAreUniqueWithoutRegardToCase) {
  ASSERT_EQ(instance_.Post("page=SystemGroups&rw=1&Do=Add&Name=Sales", admin_).status, 302);
  ASSERT_EQ(instance_.Post("page=SystemGroups&rw=1&Do=Add&Name=Support", admin_).status, 302);
  ASSERT_EQ(instance_.Post("page=SystemGroups&rw=1&Do=Add&Name=%C3%89quipe", admin_).status, 302);
  const auto group_id = [this](const std::string& name) {
    const std::string page = instance_.Get("page=SystemGroups", admin_).body;
    const size_t at = page.find(">" + name + "</h3>");
    if (at == std::string::npos) return std::string();
    const size_t id = page.rfind("id=\"group-", at) + 10;
    return page.substr(id, page.find('"', id) - id);
  };
  const std::string sales = group_id("Sales");
  const std::string support = group_id("Support");
  ASSERT_NE(sales, "");
  ASSERT_NE(support, "");
  const auto groups_named = [this](const std::string& name) {
    return cgitest::CountOf(instance_.Get("page=SystemGroups", admin_).body, ">" + name + "</h3>");
  };

  struct Refusal {
    const char* what;
    std::string post;
  };
  for (const Refusal& c : std::vector<Refusal>{
           {"a new group", "page=SystemGroups&rw=1&Do=Add&Name=sALES&Yomi=sales&Mail=s%40x.test"},
           {"a new group, beyond ASCII", "page=SystemGroups&rw=1&Do=Add&Name=%C3%A9QUIPE"},
           {"a renamed group", "page=SystemGroups&rw=1&Do=Modify&GID=" + support + "&Name=sales"}}) {
    SCOPED_TRACE(c.what);
    const Response refused = instance_.Post(c.post, admin_);
    EXPECT_EQ(refused.status, 200) << refused.body;
    EXPECT_EQ(ErrorCode(refused), "14105") << refused.body;
    EXPECT_TRUE(Contains(refused.body, "another group already has that name")) << refused.body;
  }
  // The new group's form holds what was sent, its name marked.
  const Response refused =
      instance_.Post("page=SystemGroups&rw=1&Do=Add&Name=sALES&Yomi=sales&Mail=s%40x.test", admin_);
  EXPECT_TRUE(Contains(refused.body,
                       "name=\"Name\" type=\"text\" value=\"sALES\" required aria-invalid=\"true\""))
      << refused.body;
  EXPECT_TRUE(Contains(refused.body, "name=\"Mail\" type=\"text\" value=\"s@x.test\""));
  EXPECT_EQ(groups_named("Support"), 1u);
  EXPECT_EQ(groups_named("\xC3\xA9QUIPE"), 0u);
  EXPECT_EQ(groups_named("sALES") + groups_named("SALES") + groups_named("sales"), 0u);
  // A group may change the case of its own name.
  EXPECT_EQ(instance_.Post("page=SystemGroups&rw=1&Do=Modify&GID=" + support + "&Name=SUPPORT",
                           admin_)
                .status,
            302);
  EXPECT_EQ(groups_named("SUPPORT"), 1u);

  // The group import: a row with a name taken, by the office or by an
  // earlier row, is refused; the others are imported.
  const Response groups = Upload({{"page", "SystemUserImport"}, {"rw", "1"}, {"Do", "Groups"}},
                                 ",sales,,,,,\r\n,Finance,,,,,\r\n,FINANCE,,,,,\r\n", admin_);
  const std::string result = Result(groups, admin_);
  EXPECT_TRUE(Contains(result, "<td class=\"num\">1</td><td class=\"num\">14105</td>")) << result;
  EXPECT_TRUE(Contains(result, "<td class=\"num\">3</td><td class=\"num\">14105</td>")) << result;
  EXPECT_TRUE(Contains(result, "Another group already has that name")) << result;
  EXPECT_EQ(groups_named("Finance"), 1u);
  EXPECT_EQ(groups_named("FINANCE") + groups_named("sales"), 0u);
  // A row that names its own group by id keeps its name.
  const Response own = Upload({{"page", "SystemUserImport"}, {"rw", "1"}, {"Do", "Groups"}},
                              sales + ",SALES,,,,,\r\n", admin_);
  EXPECT_FALSE(Contains(Result(own, admin_), "14105"));
  EXPECT_EQ(groups_named("SALES"), 1u);

  // The user import puts a user into the group of that name in any case,
  // and makes no second one.
  const Response users =
      Upload({{"page", "SystemUserImport"}, {"rw", "1"}, {"Do", "Users"}},
             ",ann,Ann Oda,,,,pw-a,sales,finance\r\n", admin_);
  ASSERT_EQ(ErrorCode(users), "") << users.body;
  EXPECT_FALSE(Contains(users.body, "id=\"made-groups\"")) << users.body;
  EXPECT_EQ(groups_named("sales") + groups_named("finance"), 0u);
  const std::string ann = UserIdOf(instance_.Get("page=SystemUsers", admin_).body, "Ann Oda");
  ASSERT_NE(ann, "");
  const std::string ann_page = instance_.Get("page=SystemUser&ID=" + ann, admin_).body;
  EXPECT_TRUE(Contains(ann_page, "<option value=\"" + sales + "\" selected>SALES</option>"))
      << ann_page;

  // The user data import too.
  const Response data = instance_.Run(cgitest::MultipartPost(
      {{"page", "SystemUserData"}, {"rw", "1"}, {"ID", ann}},
      {{"File", "ann.csv", "text/csv", "Version,,5,0\r\nUser,Ann Oda,,,,,,support,Finance\r\n"}},
      admin_));
  ASSERT_EQ(data.status, 302) << data.body;
  const std::string shown = instance_.Get("page=SystemUserData&ID=" + ann, admin_).body;
  EXPECT_FALSE(Contains(shown, "id=\"unknown-groups\"")) << shown;
  EXPECT_TRUE(Contains(instance_.Get("page=SystemUser&ID=" + ann, admin_).body,
                       "<option value=\"" + support + "\" selected>SUPPORT</option>"));
}

}  // namespace
