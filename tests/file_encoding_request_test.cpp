// Files that go in and out keep every character: each module's CSV export,
// imported back, gives the same texts, whether the file travels as UTF-8
// with or without a byte order mark or as Shift_JIS; a download in an
// encoding that cannot hold one of its characters goes out as UTF-8; and
// imports say what they added.
#include <gtest/gtest.h>

#include <ctime>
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

// Decoded and Carry cut exactly three bytes when they look for this mark, so its length and theirs
// must agree.
const std::string kBom = "\xEF\xBB\xBF";
// Japanese, a circled digit, quotes and a comma; accented Latin and an
// emoji where the file is UTF-8, which Shift_JIS cannot hold. Memos add a
// line break.
const std::string kName = "営業 森 ① \"q\", x";
const std::string kLatinAndEmoji = " café Zoë 😀";
// The break is a lone \n. The exports are searched for Quoted(kMemo) byte for byte, so an export
// that turned it into \r\n would fail here.
const std::string kMemo = "first, \"line\"\nsecond line 客先訪問";

// Goes through UTF-16, the form in which the two encodings meet. What Lookup returns is
// dereferenced at once, so both names must be ones it knows.
std::string Convert(const std::string& bytes, const char* from, const char* to) {
  const std::u16string text = platform::TextEncoding::Lookup(from)->Decode(bytes);
  return platform::TextEncoding::Lookup(to)->Encode(text);
}

// A text inside a CSV field's quotes.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // A quote within the field is doubled, so the name's "q" becomes ""q"" between the outer
    // quotes. Commas and line breaks need nothing more than those outer quotes.
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A text as a page shows it, with "q" written as &quot;q&quot;. Only the double quote is replaced,
// which is enough because no text of these tests holds &, < or >. One that did would need more
// cases here.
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

// How a file of the test travels, and how the importing user reads it.
struct Travel {
  // Names the travel in failure messages, and is also written into the project's name in
  // AProjectFileIsReadAsItTravels, so it has to be a text that Shift_JIS and Html can carry.
  const char* label;
  // Looked at only when shift_jis is false.
  bool bom;               // UTF-8 with its byte order mark
  bool shift_jis;         // in Shift_JIS (without the accents and the emoji)
  const char* setting;    // the importing user's own local encoding
  const char* choice;     // the encoding chosen on the import page
  // A row that sets this must set shift_jis too. Name then leaves out the accents and the emoji,
  // so the download can go out in Shift_JIS, which Carry insists on for such a row.
  const char* exporter;   // the exporting user's local encoding
};

// The third row sets the user's encoding against the file's: an import that went by the setting
// alone would garble the UTF-8 names. The fifth does the reverse, so only the choice on the page
// can explain a right reading.
constexpr Travel kTravels[] = {
    {"UTF-8 with BOM", true, false, "", "", ""},
    {"UTF-8 without BOM", false, false, "", "", ""},
    {"UTF-8 without BOM, user on Shift_JIS", false, false, "sjis", "", ""},
    {"Shift_JIS, user on Shift_JIS", false, true, "sjis", "", ""},
    {"Shift_JIS chosen on the page", false, true, "", "Shift_JIS", ""},
    {"exported and imported on Shift_JIS", false, true, "sjis", "", "sjis"},
};

// A file written as UTF-8, as the travel carries it.
std::string Travelled(const std::string& utf8, const Travel& travel) {
  // Shift_JIS goes before the mark. The text must be one that Shift_JIS holds, which Name sees to
  // for the texts of a travel.
  if (travel.shift_jis) return Convert(utf8, "UTF-8", "Shift_JIS");
  return travel.bom ? kBom + utf8 : utf8;
}

// The text of a download: UTF-8 after its byte order mark, else Shift_JIS.
std::string Decoded(const std::string& bytes) {
  // Without the mark the bytes are taken for Shift_JIS, so this suits only downloads made with no
  // local encoding or with sjis. One in ISO-8859-1 would be misread.
  if (bytes.substr(0, 3) == kBom) return bytes.substr(3);
  return Convert(bytes, "Shift_JIS", "UTF-8");
}

// The exported bytes as the travel sends them: a download of a user on
// Shift_JIS whose text Shift_JIS holds is Shift_JIS as it stands, any
// other is UTF-8 after a byte order mark.
std::string Carry(const std::string& exported, const Travel& travel) {
  const bool utf8 = exported.substr(0, 3) == kBom;
  // An exporter on Shift_JIS has already put the file into the travel's encoding. Converting it
  // once more would read Shift_JIS bytes as UTF-8.
  if (*travel.exporter != '\0') {
    EXPECT_FALSE(utf8) << "a download in the chosen encoding that holds it";
    return exported;
  }
  EXPECT_TRUE(utf8) << "a download is UTF-8 with a byte order mark";
  // The mark comes off before Travelled decides. Otherwise the travels without a mark would still
  // carry one, and the travel with a mark would carry two.
  return Travelled(utf8 ? exported.substr(3) : exported, travel);
}

// Each test gets its own signed-in mia. The round trips change her local encoding between
// requests: first the exporter's, then the importer's, then none for the reading back. A step that
// leaves out its SetEncoding runs under the one before.
class FileEncodingTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    mia_id_ = AddSignedInUser("mia", "Mia", "pw-mia", &mia_);
  }
  void SetEncoding(const std::string& name) {
    // Written straight into her object in the office database, so it holds from the next request
    // on, and no settings page has to work for these tests.
    instance_.SetProperty("office.odb", mia_id_, "LocalEncoding", name);
  }
  // The circled digit and the Japanese fit into Shift_JIS and stay in each travel. The accents and
  // the emoji are added only where the file is UTF-8.
  std::string Name(const Travel& travel) const {
    return travel.shift_jis ? kName : kName + kLatinAndEmoji;
  }
  Response Upload(const std::vector<std::pair<std::string, std::string>>& fields,
                  const std::string& file, const std::string& cookies) {
    // The file's name and type are the same for all uploads and say nothing of an encoding. What
    // the import knows of it comes from the bytes, the fields or the user's setting.
    return instance_.Run(
        cgitest::MultipartPost(fields, {UploadPart{"File", "f.csv", "text/csv", file}}, cookies));
  }

  // The name of the primary group of the office user of that name, from
  // the database itself: the pages show it only beside a group the user
  // is a member of.
  std::string PrimaryGroupOf(const std::string& user) {
    // The dump is searched as text: the user's Name property, then the first Group relation after
    // it, then the Name of the object which that relation points to.
    const auto [dump, code] = cgitest::RunProgram(
        ODBTOOL_PROGRAM, {"dump", instance_.directory() + "qrv4v2/data/office.odb"}, {}, "",
        instance_.directory());
    EXPECT_EQ(code, 0) << dump;
    // The closing quote belongs to the search, so that a name ending in 1 does not match one
    // ending in 10. The name itself must hold no quote.
    const size_t at = dump.find("property Name = wtext \"" + user + "\"");
    if (at == std::string::npos) return "(no user)";
    const size_t relation = dump.find("relation Group -> ", at);
    // The next " class " is taken as the start of the next object. A relation found beyond it
    // belongs to somebody else, and without this test a user without a group would be given that
    // one. For the last object find gives npos, which no position exceeds.
    if (relation == std::string::npos || relation > dump.find(" class ", at)) return "(none)";
    // 18 is the length of "relation Group -> ". The id runs from there to the next space.
    const std::string id = dump.substr(relation + 18, dump.find(' ', relation + 18) - relation - 18);
    // The word after the id closes it, so that looking for object 12 does not stop at object 120.
    const size_t group = dump.find("object " + id + " handle");
    // 23 is the length of the searched text with its opening quote, so name stands on the first
    // character of the group's name.
    const size_t name = dump.find("property Name = wtext \"", group) + 23;
    return dump.substr(name, dump.find('"', name) - name);
  }

  // The page a redirect leads to.
  std::string Followed(const Response& redirect, const std::string& cookies) {
    const std::string location = redirect.Header("Location");
    // Only the part after the question mark is requested. With none in the address, npos + 1 is 0
    // and the whole address would be taken as the query.
    return instance_.Get(location.substr(location.find('?') + 1), cookies).body;
  }

  // Finds her object in the office database for SetEncoding.
  int32_t mia_id_ = 0;
  // The cookies that sign her in, sent with her requests.
  std::string mia_;
};

TEST_F(FileEncodingTest, AWorkflowFormComesBackWhole) {
  for (const Travel& travel : kTravels) {
    SCOPED_TRACE(travel.label);
    SetEncoding(travel.exporter);
    const std::string name = Name(travel);
    const Response made = instance_.Post(
        "page=QVWorkFlowForms&Do=FormAdd&Folder=0&Name=" + UrlEncode(name) + "&Explain=" + UrlEncode(kMemo),
        mia_);
    ASSERT_EQ(made.status, 302) << made.body;
    const std::string id = LastId(made.Header("Location"));
    // The link names the file after the form.
    EXPECT_TRUE(Contains(instance_.Get("page=QVWorkFlowForm&ID=" + id, mia_).body,
                         "/form-" + id + ".csv?page=QVWorkFlowExport"));
    // Name, an empty field and the explanation stand side by side in the export. Searching for all
    // three at once also catches a quote or comma that shifted the columns.
    const std::string fields = Quoted(name) + ",\"\"," + Quoted(kMemo);
    const Response exported = instance_.Get("page=QVWorkFlowExport&ct=1&ID=" + id, mia_);
    ASSERT_TRUE(Contains(Decoded(exported.body), fields)) << exported.body;
    EXPECT_EQ(exported.Header("Content-Disposition"), "attachment; filename=\"form-" + id + ".csv\"");

    SetEncoding(travel.setting);
    const Response imported = Upload({{"page", "QVWorkFlowImport"}, {"DateParseFormat", "1"},
                                      {"FileEncoding", travel.choice}},
                                     Carry(exported.body, travel), mia_);
    ASSERT_EQ(imported.status, 302) << imported.body;
    const std::string copy = LastId(imported.Header("Location"));
    // The import must make a form of its own. With the old id, the export below would only show
    // the form that was never imported.
    ASSERT_NE(copy, id);
    // The new form's page says how many lines the import took: the header,
    // the form, the route and the items line.
    EXPECT_EQ(cgitest::NumberAfter(Followed(imported, mia_), "Records added or changed: "), "4");
    // With no local encoding the export is UTF-8, so the fields can be compared as they stand,
    // without Decoded.
    SetEncoding("");
    const Response again = instance_.Get("page=QVWorkFlowExport&ct=1&ID=" + copy, mia_);
    EXPECT_TRUE(Contains(again.body, fields)) << again.body;
  }
}

TEST_F(FileEncodingTest, AddressCardsComeBackWholeAndTheImportSaysHowMany) {
  for (const Travel& travel : kTravels) {
    SCOPED_TRACE(travel.label);
    SetEncoding(travel.exporter);
    // The first three travels use the same name. Cards left from an earlier round would satisfy
    // the search for two rows below, even if this round's import added nothing.
    ASSERT_EQ(instance_.Post("page=QVAddressManage&Do=DeleteAll&Sure=1", mia_).status, 302);
    const std::string name = Name(travel);
    ASSERT_EQ(instance_
                  .Post("page=QVAddressPersonEdit&NoCompany=1&LastYomi=" + UrlEncode(name) +
                            "&FirstYomi=" + UrlEncode("Dan Mori 森") + "&Memo=" + UrlEncode(kMemo),
                        mia_)
                  .status,
              302);
    const Response exported = instance_.Get("page=QVAddressExport&ct=1", mia_);
    const std::string row = Quoted(name) + "," + Quoted("Dan Mori 森");
    ASSERT_TRUE(Contains(Decoded(exported.body), row)) << exported.body;
    ASSERT_TRUE(Contains(Decoded(exported.body), Quoted(kMemo))) << exported.body;
    // The memo's line break has to leave as a character, not as the reference a web page might use
    // for it.
    EXPECT_FALSE(Contains(exported.body, "&#010;"));
    EXPECT_EQ(exported.Header("Content-Disposition"), "attachment; filename=\"addresses.csv\"");

    SetEncoding(travel.setting);
    // The file is uploaded once and read by the two requests that follow, the preview and the
    // import.
    ASSERT_EQ(Upload({{"page", "QVAddressImport"}, {"Do", "Upload"}}, Carry(exported.body, travel),
                     mia_)
                  .status,
              302);
    // The choice is not part of the upload, so it goes with the preview and again with the import.
    const std::string choice = std::string("&FileEncoding=") + travel.choice;
    const Response preview = instance_.Get("page=QVAddressImport&Step=2" + choice, mia_);
    EXPECT_TRUE(Contains(preview.body, "<li>" + Html(name) + "</li>")) << preview.body;
    // The preview names the encoding it read the file in, so a wrong guess shows here before any
    // card is made.
    EXPECT_TRUE(Contains(preview.body, std::string("<strong>") +
                                           (travel.shift_jis ? "Shift_JIS" : "UTF-8") +
                                           "</strong>"));
    if (*travel.choice != '\0') {
      EXPECT_TRUE(Contains(preview.body, std::string("<option value=\"") + travel.choice +
                                             "\" selected>"))
          << "the preview keeps the choice\n" << preview.body;
    }
    // The exported file's first row names the columns: the box is ticked.
    EXPECT_TRUE(Contains(preview.body, "value=\"1\" checked><label for=\"opt-header\""));
    const Response imported =
        instance_.Post("page=QVAddressImport&Do=Import&ItemName=1" + choice, mia_);
    EXPECT_TRUE(Contains(imported.body, "Cards added: 1</p>")) << imported.body;

    SetEncoding("");
    const std::string after = instance_.Get("page=QVAddressExport&ct=1", mia_).body;
    // The card that was exported is still there, so the first row found may be that one. Only a
    // second proves that the import gave back the same text.
    const size_t first = after.find(row);
    ASSERT_NE(first, std::string::npos) << after;
    EXPECT_NE(after.find(row, first + 1), std::string::npos) << "imported card\n" << after;
  }
}

TEST_F(FileEncodingTest, AFileWithoutAHeaderRowKeepsItsFirstCard) {
  ASSERT_EQ(Upload({{"page", "QVAddressImport"}, {"Do", "Upload"}},
                   "Oka,Rin\r\nKita,Yu\r\n", mia_)
                .status,
            302);
  const Response preview = instance_.Get("page=QVAddressImport&Step=2", mia_);
  // The counterpart of the ticked box in the round trip above: neither line looks like column
  // names, so the box stays empty. The import is then sent without ItemName, and both lines count
  // as cards.
  EXPECT_TRUE(Contains(preview.body, "value=\"1\"><label for=\"opt-header\"")) << preview.body;
  const Response imported = instance_.Post("page=QVAddressImport&Do=Import", mia_);
  EXPECT_TRUE(Contains(imported.body, "Cards added: 2</p>")) << imported.body;
}

TEST_F(FileEncodingTest, ADownloadFallsBackToUtf8RatherThanLoseACharacter) {
  const Response made = instance_.Post(
      "page=QVWorkFlowForms&Do=FormAdd&Folder=0&Name=" + UrlEncode(kName), mia_);
  const std::string id = LastId(made.Header("Location"));
  const Response emoji = instance_.Post(
      "page=QVWorkFlowForms&Do=FormAdd&Folder=0&Name=" + UrlEncode(kName + kLatinAndEmoji), mia_);
  const std::string emoji_id = LastId(emoji.Header("Location"));
  // The expected prefix tells the encoding: with the mark the download is UTF-8, without it
  // Shift_JIS. The two sjis cases differ only in the form, which shows that the fallback is
  // decided for each download and not for the user.
  struct Case {
    const char* setting;
    std::string id;
    std::string prefix;  // the file's first bytes
  } cases[] = {
      {"", id, kBom + "\"Quorvane"},
      {"UTF-8", id, kBom + "\"Quorvane"},
      {"sjis", id, "\"Quorvane"},
      {"sjis", emoji_id, kBom + "\"Quorvane"},
      {"iso-8859-1", id, kBom + "\"Quorvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.id);
    SetEncoding(c.setting);
    const std::string body = instance_.Get("page=QVWorkFlowExport&ct=1&ID=" + c.id, mia_).body;
    EXPECT_EQ(body.substr(0, c.prefix.size()), c.prefix) << body;
    const bool utf8 = body.substr(0, 3) == kBom;
    // The one case without a mark is the sjis one, so Shift_JIS is the right reading for it.
    const std::string text = utf8 ? body.substr(3) : Convert(body, "Shift_JIS", "UTF-8");
    EXPECT_TRUE(Contains(text, Quoted(c.id == id ? kName : kName + kLatinAndEmoji))) << text;
  }
}

TEST_F(FileEncodingTest, TheTimeCardMonthIsNamedAndKeepsItsMemo) {
  const time_t now = time(nullptr);
  struct tm day {};
  gmtime_r(&now, &day);
  char month[32];
  // tm_year counts from 1900 and tm_mon from 0, so 130 and 4 give "2030-05". The file name has the
  // month in two digits, while the form fields below send it without a leading zero.
  std::snprintf(month, sizeof month, "%04d-%02d", day.tm_year + 1900, day.tm_mon + 1);
  const std::string date = "WorkDate.Year=" + std::to_string(day.tm_year + 1900) +
                           "&WorkDate.Month=" + std::to_string(day.tm_mon + 1) +
                           "&WorkDate.Day=" + std::to_string(day.tm_mday);
  ASSERT_EQ(instance_
                .Post("page=TimeCardIndex&Do=Modify&notimecard=1&" + date +
                          "&PIn.Hour=4&PIn.Minute=0&Memo=" + UrlEncode(kMemo + kLatinAndEmoji),
                      mia_)
                .status,
            302);
  const std::string page = instance_.Get("page=TimeCardIndex&notimecard=1", mia_).body;
  const std::string link = "/timecard-" + std::string(month) + ".csv?";
  const size_t at = page.find(link);
  ASSERT_NE(at, std::string::npos) << page;
  const size_t start = at + link.size();
  std::string query = page.substr(start, page.find('"', start) - start);
  // The address was cut out of HTML, where & is written &amp;. Left so, the query would split into
  // names that begin with "amp;".
  for (size_t amp; (amp = query.find("&amp;")) != std::string::npos;) query.replace(amp, 5, "&");
  const Response csv = instance_.Get(query + "&ct=1&notimecard=1", mia_);
  EXPECT_EQ(csv.body.substr(0, 3), kBom) << csv.raw;
  EXPECT_EQ(csv.Header("Content-Disposition"),
            "attachment; filename=\"timecard-" + std::string(month) + ".csv\"");
  EXPECT_TRUE(Contains(csv.body, Quoted(kMemo + kLatinAndEmoji))) << csv.body;
}

TEST_F(FileEncodingTest, TheUserImportSetsThePrimaryGroupByItsName) {
  instance_.WriteFile("qrv4v2/data/admin", "");
  const Response login = instance_.Post("_System=Admin&Password=&page=SystemAdmin", mia_);
  // The administrator's requests carry mia's own cookies and the one this login gave.
  const std::string admin = mia_ + "; QVAdmin=" + login.Cookie("QVAdmin");
  for (const char* group : {"営業 Sales ①", "Support 支援"}) {
    ASSERT_EQ(instance_.Post("page=SystemGroups&rw=1&Do=Add&Name=" + UrlEncode(group), admin).status,
              302);
  }
  int round = 0;
  for (const Travel& travel : kTravels) {
    SCOPED_TRACE(travel.label);
    // The number goes into accounts and names, so each round adds users of its own and
    // PrimaryGroupOf cannot find those of an earlier round.
    const std::string n = std::to_string(++round);
    // Shift_JIS holds no accented Latin.
    const std::string eli = (travel.shift_jis ? "Eli 加藤 " : "Eli café ") + n;
    // Two new users, the second with a further group; a third in a group
    // the office lacks, made by the first round and found by the later
    // ones; and a line without a name.
    std::string file = "id,account,name,mail,url,tel,password,group\r\n"
                       ",dan" + n + ",Dan Mori 森 " + n + ",,,,p,営業 Sales ①\r\n"
                       ",eli" + n + "," + eli + ",,,,p,Support 支援,営業 Sales ①\r\n"
                       ",fay" + n + ",Fay " + n + ",,,,p,未知 Unknown\r\n"
                       ",,,,,,p,\r\n";
    file = Travelled(file, travel);
    SetEncoding(travel.setting);
    const Response imported =
        Upload({{"page", "SystemUserImport"}, {"rw", "1"}, {"Do", "Users"}, {"ItemName", "1"},
                {"FileEncoding", travel.choice}},
               file, admin);
    EXPECT_EQ(imported.status, 200) << imported.raw;
    EXPECT_TRUE(Contains(imported.body, "Records added or changed: 3</p>")) << imported.body;
    EXPECT_TRUE(Contains(imported.body, "<td class=\"num\">5</td><td class=\"num\">10204</td>"))
        << imported.body;
    SetEncoding("");
    EXPECT_EQ(PrimaryGroupOf("Dan Mori 森 " + n), "営業 Sales ①");
    // Eli's line names two groups, and the first of them becomes the primary one.
    EXPECT_EQ(PrimaryGroupOf(eli), "Support 支援");
    EXPECT_EQ(PrimaryGroupOf("Fay " + n), "未知 Unknown");
    const std::string groups = instance_.Get("page=SystemGroups", admin).body;
    for (const std::string& group :
         {std::string("営業 Sales ①"), std::string("Support 支援"), std::string("未知 Unknown")}) {
      // Counts the headings with exactly this name. A name garbled on the way, or not recognised
      // as one already there, would leave the group missing or make a second one.
      size_t count = 0;
      for (size_t at = groups.find(">" + group + "</h3>"); at != std::string::npos;
           at = groups.find(">" + group + "</h3>", at + 1)) {
        ++count;
      }
      EXPECT_EQ(count, 1u) << "one group of that name\n" << groups;
    }
  }
}

TEST_F(FileEncodingTest, AProjectFileIsReadAsItTravels) {
  for (const Travel& travel : kTravels) {
    SCOPED_TRACE(travel.label);
    // The label keeps the projects of the rounds apart, since several travels share the same Name.
    const std::string name = Name(travel) + " " + travel.label;
    const std::string file = "Project," + Quoted(name) + ",2024/1/1,2030/12/31,,," +
                             Quoted(kMemo) + ",Mia,,1,Mia,\r\n";
    SetEncoding(travel.setting);
    // This file is written by the test and not exported, so it goes through Travelled alone and
    // the travel's exporter plays no part.
    const Response imported = Upload({{"page", "QVProjectImport"}, {"rw", "1"}, {"PID", ""},
                                      {"DateParseFormat", "1"}, {"FileEncoding", travel.choice}},
                                     Travelled(file, travel), mia_);
    ASSERT_EQ(imported.status, 302) << imported.body;
    SetEncoding("");
    const std::string project = Followed(imported, mia_);
    EXPECT_TRUE(Contains(project, Html(name))) << project;
    EXPECT_EQ(cgitest::NumberAfter(project, "Records added or changed: "), "1");
  }
}

// The files that only go in: each import reads the same texts whichever
// way its file travels.
TEST_F(FileEncodingTest, TheOtherImportsReadTheirFilesAsTheyTravel) {
  instance_.WriteFile("qrv4v2/data/admin", "");
  const Response login = instance_.Post("_System=Admin&Password=&page=SystemAdmin", mia_);
  const std::string admin = mia_ + "; QVAdmin=" + login.Cookie("QVAdmin");
  // The report line below carries S01, so the company with that sign is made first.
  ASSERT_EQ(instance_.Post("page=QVAddressCompanyEdit&CompanyYomi=Sakura&CompanySign=S01", mia_)
                .status,
            302);
  struct Import {
    const char* label;
    std::vector<std::pair<std::string, std::string>> upload;
    const char* import;  // the import's own POST, or "" when the upload imports
    std::string cookies;
    // Builds the file's one line from the text and the round's number. It is a plain function
    // pointer, so the lambdas below can capture nothing and must get what changes as arguments.
    std::string (*row)(const std::string& text, const std::string& n);
    const char* shown;   // the page that shows what was imported
  };
  // The first three upload the file and import it with a second request. The others have an empty
  // import and do both in the upload.
  const Import imports[] = {
      {"facilities", {{"page", "QVCalendarAdmin"}, {"Do", "UploadFacilities"}},
       "page=QVCalendarAdmin&rw=1&Do=ImportFacilities", admin,
       [](const std::string& text, const std::string&) {
         return "," + Quoted(text) + ",Floors," + Quoted(kMemo) + "\r\n";
       },
       "page=QVCalendarAdmin"},
      {"holidays", {{"page", "QVCalendarAdmin"}, {"Do", "UploadHolidays"}},
       "page=QVCalendarAdmin&rw=1&Do=ImportHolidays", admin,
       [](const std::string& text, const std::string& n) {
         // The number serves as the day, so the rounds fill 2030/5/1 to 2030/5/6, one holiday
         // each, all in the month of the page that is read back.
         return "2030/5/" + n + "," + Quoted(text) + "\r\n";
       },
       "page=QVCalendarAdmin&date=da.2030.5.1"},
      {"anniversaries", {{"page", "QVCalendarPersonal"}, {"Do", "Upload"}},
       "page=QVCalendarPersonal&rw=1&Do=Import", mia_,
       [](const std::string& text, const std::string& n) {
         return "3/" + n + "," + Quoted(text) + "\r\n";
       },
       "page=QVCalendarPersonal"},
      {"links", {{"page", "SystemLinks"}, {"rw", "1"}, {"Do", "Import"}}, "", admin,
       [](const std::string& text, const std::string& n) {
         return Quoted(text) + ",https://example.com/" + n + "," + Quoted(kMemo) + "\r\n";
       },
       "page=SystemLinks"},
      {"reports", {{"page", "QVReportImport"}}, "", mia_,
       [](const std::string& text, const std::string& n) {
         return Quoted(text) + ",Mia,,,S01,Lee,Mia,2030/4/" + n + ",,\r\n";
       },
       "page=ReportIndex"},
      {"groups", {{"page", "SystemUserImport"}, {"rw", "1"}, {"Do", "Groups"}}, "", admin,
       [](const std::string& text, const std::string&) {
         return "," + Quoted(text) + ",,,,,\r\n";
       },
       "page=SystemGroups"},
  };
  int round = 0;
  for (const Travel& travel : kTravels) {
    const std::string n = std::to_string(++round);
    for (const Import& i : imports) {
      SCOPED_TRACE(std::string(i.label) + ", " + travel.label);
      // The number makes the text new in each round. Otherwise a page still showing an earlier
      // import would pass for this one.
      const std::string text = Name(travel) + " " + n;
      SetEncoding(travel.setting);
      // A copy, because the table is shared by all rounds and the encoding added below belongs to
      // this one only.
      auto fields = i.upload;
      // The choice has to go with the request that reads the file: the upload itself here, or the
      // separate import further down.
      if (*i.import == '\0') fields.emplace_back("FileEncoding", travel.choice);
      const Response uploaded = Upload(fields, Travelled(i.row(text, n), travel), i.cookies);
      // An upload that imports at once may answer with a page instead of a redirect, so the error
      // code is checked and not the status.
      ASSERT_EQ(ErrorCode(uploaded), "") << uploaded.body;
      if (*i.import != '\0') {
        const Response imported = instance_.Post(
            std::string(i.import) + "&FileEncoding=" + travel.choice, i.cookies);
        ASSERT_EQ(imported.status, 302) << imported.body;
      }
      SetEncoding("");
      const std::string page = instance_.Get(i.shown, i.cookies).body;
      EXPECT_TRUE(Contains(page, Html(text))) << page;
    }
  }
}

TEST_F(FileEncodingTest, EveryImportPageOffersTheEncodingsAndSaysWhatItTook) {
  instance_.WriteFile("qrv4v2/data/admin", "");
  const Response login = instance_.Post("_System=Admin&Password=&page=SystemAdmin", mia_);
  const std::string admin = mia_ + "; QVAdmin=" + login.Cookie("QVAdmin");
  // Holidays in Shift_JIS, chosen on the page.
  ASSERT_EQ(Upload({{"page", "QVCalendarAdmin"}, {"Do", "UploadHolidays"}},
                   Convert("2030/5/8,創立記念日 ①\n2030/5/9,休業日\n", "UTF-8", "Shift_JIS"), admin)
                .status,
            302);
  for (const auto& [query, cookies] : std::vector<std::pair<std::string, std::string>>{
           {"page=SystemUserImport", admin},
           {"page=QVWorkFlowImport", mia_},
           {"page=QVProjectImport", mia_},
           {"page=QVReportImport", mia_},
           {"page=SystemLinks", admin},
           {"page=SystemUserData", admin},
           {"page=QVCalendarAdmin&Step=ImportHolidays", admin},
           {"page=QVCalendarPersonal&Step=Import", mia_}}) {
    const Response page = instance_.Get(query, cookies);
    EXPECT_EQ(ErrorCode(page), "") << query;
    // The blank entry is the selected one. The named encodings are then looked for without
    // "selected", so a page that preselected one of them would fail.
    EXPECT_TRUE(Contains(page.body, "name=\"FileEncoding\">\r\n<option value=\"\" selected>"))
        << query << "\n" << page.body;
    for (const char* name : {"UTF-8", "Shift_JIS", "EUC-JP", "ISO-8859-1"}) {
      EXPECT_TRUE(Contains(page.body, std::string("<option value=\"") + name + "\">")) << query;
    }
    // The page says what a file that is not UTF-8 is read in.
    EXPECT_TRUE(Contains(page.body, "of your personal settings: ISO-8859-1</span>")) << query;
  }
  SetEncoding("sjis");
  EXPECT_TRUE(Contains(instance_.Get("page=QVReportImport", mia_).body,
                       "of your personal settings: Shift_JIS</span>"));
  // Back to no setting before the import, so that only the choice sent with it can explain why the
  // Shift_JIS holidays uploaded at the start are read rightly.
  SetEncoding("");
  const Response imported = instance_.Post(
      "page=QVCalendarAdmin&rw=1&Do=ImportHolidays&FileEncoding=Shift_JIS", admin);
  ASSERT_EQ(imported.status, 302) << imported.body;
  const std::string after = Followed(imported, admin);
  // Two lines and no header row, so both count.
  EXPECT_TRUE(Contains(after, "Records added or changed: 2</p>")) << after;
  EXPECT_TRUE(Contains(instance_.Get("page=QVCalendarAdmin&date=da.2030.5.1", admin).body,
                       "創立記念日 ①"));
}

}  // namespace
