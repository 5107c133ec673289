// The report CSV import: the columns of a row as the form has them, the
// company and member lists, and the "ImportCSV" command around the driver.
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/file_paths.h"
#include "framework/formats/arg_list.h"
#include "framework/groupware/groupware_office.h"
#include "modules/address/address_cards.h"
#include "modules/projects/report_drafts.h"
#include "modules/projects/report_forms.h"
#include "modules/projects/report_test_support.h"
#include "platform/files/file_system.h"
#include "store/base/error_of.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"

namespace {

using Columns = std::vector<std::string>;
using Lines = std::vector<std::pair<int32_t, int32_t>>;

// Gives each test one company card with the sign "S01" and one text item "Note" on the report
// form, on top of the users and the office that the base fixture provides. Row calls the row
// handler directly, while the tests of the command write a real file and go through the driver.
class ReportImportTest : public ReportTest {
 protected:
  void SetUp() override {
    ReportTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before the office is used.
    if (HasFatalFailure()) return;
    CNameValueList fields;
    fields.AddNamed("CompanySign")->value = Text("S01");
    fields.AddNamed("Name")->value = Text("Sakura");
    fields.AddNamed("CompanyYomi")->value = Text("Sakura");
    sakura_ = AddCompanyCard(fields, nullptr, 0);
    // The request's parameter list is shared, so it is emptied before the form item's fields are
    // put in and again afterwards, leaving none of them for the test itself.
    GetRequestParameters().RemoveAll();
    Params({{"Type", "String"}, {"Name", "Note"}});
    note_ = AddReportFormItem(GetRequestParameters());
    GetRequestParameters().RemoveAll();
  }

  // Skips the file and the driver. The handler only checks that the parameter list is not null;
  // the row's values come from the columns alone.
  int32_t Row(const Columns& columns) {
    CArgList row;
    for (const std::string& column : columns) {
      row.Add(std::make_unique<CUString>(CUString::FromLocal(column.c_str())));
    }
    return ImportReportRow(row, &GetRequestParameters());
  }
  // The report made last (the set lists the newest first).
  CScriptObject* Newest() {
    const std::vector<CScriptObject*> reports = CollectMembers(GetObjectCollection(GetReportSet()));
    return reports.empty() ? nullptr : reports.front();
  }
  int32_t Count() { return GetObjectCollection(GetReportSet())->GetCount(); }
  // The entries of a report's list as "id:name;".
  static std::string Entries(CScriptObject* report, const char* list, const char* id) {
    // A company without a card shows as "0:Free;", so one string checks ids, names and order
    // together.
    std::string text;
    for (CScriptObject* entry : CollectMembers(GetObjectCollection(report->GetObject(list)))) {
      text += std::to_string(entry->GetProperty(id).AsInt()) + ":" +
              CValue(entry->GetProperty("Name")).AsText() + ";";
    }
    return text;
  }
  std::string Sakura() {
    // Expects the card's "LongName", since the import takes the name from the card and not from
    // the file.
    return std::to_string(sakura_) + ":" + CValue(FindReportCompany(sakura_)->GetProperty("LongName")).AsText() + ";";
  }

  // The file the user's import reads (0: the current user's).
  CPathParts ImportFile(int32_t user = 0) {
    if (user == 0) user = root_->GetCurrentUserId();
    return {"Personal", std::to_string(user), "ReportImport"};
  }
  void WriteImportFile(const std::string& text, int32_t user = 0) {
    std::string path;
    // A failed ASSERT leaves only this helper; the calling test would go on without the file.
    ASSERT_TRUE(root_->GetFilePaths().BuildFilePath(ImportFile(user), path, true));
    std::ofstream(path) << text;
  }
  bool ImportFileExists(int32_t user = 0) {
    std::string path;
    return root_->GetFilePaths().BuildFilePath(ImportFile(user), path, false) &&
           platform::GetFileStatus(path).exists;
  }
  // Each refused row as its line in the file and its error code, in the order the office lists
  // them.
  Lines Errors() {
    Lines lines;
    for (CScriptObject* item : CollectMembers(&root_->GetErrors())) {
      lines.emplace_back(item->GetProperty("Line").AsInt(), item->GetProperty("Code").AsInt());
    }
    return lines;
  }

  int32_t sakura_ = 0;
  int32_t note_ = 0;
};

// Many of these rows stop before the last column of the form, which also shows that missing
// columns read as empty.
TEST_F(ReportImportTest, RowsAndTheirColumns) {
  const std::string ann = Id(ann_), mia = Id(mia_);
  const struct {
    const char* what;
    Columns row;
    int code;
    std::string companies;  // of the report made, when the code is 0
    std::string members;
  } rows[] = {
      {"a sign with a name, an empty piece, a name alone",
       {"Call", "Ann", "", "2024/5/1 9:00", " S01/Sakura;;/Free ", "Lee", "Ann;Mia", "2024/5/1",
        "9:00", "10:00", "note", "", ""},
       0, Sakura() + "0:Free;", ann + ":Ann;" + mia + ":Mia;"},
      {"a member who is nobody", {"Call", "Ann", "", "", "S01", "", "Nobody", "2024/5/1"}, 0,
       Sakura(), "0:Nobody;"},
      {"a sign no card holds", {"Call", "Ann", "", "", "S01;S99", "", "Ann", "2024/5/1"},
       kErrorReportImportSign, "", ""},
      {"no company", {"Call", "Ann", "", "", " ; ", "", "Ann", "2024/5/1"}, kErrorBlankText,
       "", ""},
      {"no member", {"Call", "Ann", "", "", "S01", "", "", "2024/5/1"}, kErrorBlankText, "",
       ""},
      {"no date", {"Call", "Ann", "", "", "S01", "", "Ann", "5/1"}, kErrorBadDate, "", ""},
      {"an end before the start",
       {"Call", "Ann", "", "", "S01", "", "Ann", "2024/5/1", "11:00", "10:00"},
       kErrorReportTimeRange, "", ""},
  };
  for (const auto& r : rows) {
    const int32_t before = Count();
    EXPECT_EQ(Row(r.row), r.code) << r.what;
    if (r.code != 0) {
      // Every refusal in the table happens before the report is created, so the count must not
      // move.
      EXPECT_EQ(Count(), before) << r.what;
      continue;
    }
    CScriptObject* report = Newest();
    EXPECT_EQ(Entries(report, "Companies", "CID"), r.companies) << r.what;
    EXPECT_EQ(Entries(report, "Members", "UID"), r.members) << r.what;
  }
  // A null parameter list is answered before the row is looked at, so an empty row will do.
  EXPECT_EQ(ImportReportRow(*std::make_unique<CArgList>(), nullptr), -1);
}

// Uses all thirteen columns of the full form, so a column read out of turn shows up in a wrong
// property.
TEST_F(ReportImportTest, TheFirstRowsReport) {
  ASSERT_EQ(Row({"Call", "ann", "7", "2024/5/1 9:30", "S01", "Lee", "Mia", "2024/5/1", "9:00",
                 "10:00", "note", "yes", "Cai;Nobody"}),
            0);
  CScriptObject* report = Newest();
  EXPECT_EQ(report->GetProperty("UID").AsInt(), ann_) << "the creator found without case";
  EXPECT_STREQ(CValue(report->GetProperty("Creator")).AsText(), "ann");
  EXPECT_FALSE(report->GetProperty("Private").IsEmpty());
  EXPECT_STREQ(CValue(report->GetProperty("Partner")).AsText(), "Lee");
  EXPECT_EQ(report->GetProperty("SetTime").AsTime().hour, 9);
  EXPECT_STREQ(CValue(AsRecord(report)->GetField(note_)).AsText(), "note");
  // 1714555800 is 2024/5/1 9:30 in UTC, so the time typed in the file is read with no offset in
  // the zone of this test's session.
  EXPECT_EQ(report->GetProperty("CTime").AsTimeStamp(), Stamp(1714555800).AsTimeStamp());
  CValueCollection* notify = GetValueCollection(report->GetObject("Notify"));
  ASSERT_NE(notify, nullptr);
  // "Cai;Nobody" leaves one entry: the unknown name is dropped without refusing the row.
  EXPECT_EQ(notify->GetCount(), 1);
  EXPECT_EQ(notify->GetAt(0).AsInt(), cai_) << "only the notify column's users";
  CValueCollection* subscribes = GetValueCollection(report->GetObject("Subscribes"));
  EXPECT_FALSE(subscribes->Contains(CValue(mia_))) << "a member added afterwards subscribes not";

  // Without a known creator nobody receives it as its author.
  ASSERT_EQ(Row({"Call", "Stranger", "", "", "S01", "", "Mia", "2024/5/1"}), 0);
  // "Stranger" matches no user, so the author id is 0, yet the row is accepted.
  EXPECT_EQ(Newest()->GetProperty("UID").AsInt(), 0);
  EXPECT_EQ(GetRelationCollection(Newest(), "Receivers", 3), nullptr);
}

TEST_F(ReportImportTest, ColumnsFollowTheForm) {
  // With time and partner off the form, their three columns vanish from the row: "Mia" in sixth
  // place is now the member list and "note" follows the date directly.
  SetReportFixedItem("Time", true, false);
  SetReportFixedItem("Partner", true, false);
  ASSERT_EQ(Row({"Call", "Ann", "", "", "S01", "Mia", "2024/5/1", "note"}), 0);
  CScriptObject* report = Newest();
  EXPECT_STREQ(CValue(AsRecord(report)->GetField(note_)).AsText(), "note")
      << "the column after the date is the first item's";
  EXPECT_TRUE(report->GetProperty("SetTime").IsEmpty());
  EXPECT_EQ(Entries(report, "Members", "UID"), Id(mia_) + ":Mia;");
}

// Each user imports the file that user uploaded: Ann's upload is neither
// read nor removed by Mia's import, and goes in with Ann's own.
TEST_F(ReportImportTest, TwoUsersImportingAtOnceReadTheirOwnFiles) {
  // The test starts as Mia, so the first command must take this one row and leave Ann's two alone.
  WriteImportFile("Visit,Mia,,,S01,,Mia,2024/5/1\n", mia_);
  WriteImportFile("Lunch,Ann,,,S01,,Ann,2024/5/2\nCall,Ann,,,S01,,Ann,2024/5/3\n", ann_);
  const int32_t before = Count();
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Report", "ImportCSV", {}); }), 0);
  EXPECT_EQ(Count(), before + 1);
  EXPECT_STREQ(CValue(Newest()->GetProperty("Subject")).AsText(), "Visit");
  As(ann_);
  // Looked for only after the switch to Ann, because a successful import leaves the removal to the
  // queue instead of doing it at once.
  EXPECT_FALSE(ImportFileExists(mia_));
  ASSERT_TRUE(ImportFileExists(ann_));
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Report", "ImportCSV", {}); }), 0);
  // One report from Mia's file and two from Ann's make three.
  EXPECT_EQ(Count(), before + 3);
}

TEST_F(ReportImportTest, TheCommandReportsLinesAndStopsAfterAHundredFailures) {
  WriteImportFile("Subject,Creator\nCall,Ann,,,S99,,Ann,2024/5/1\nCall,Ann,,,S01,,Ann,2024/5/1\n");
  Param("ItemName", "1");
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Report", "ImportCSV", {}); }),
            kErrorReportImportRefused);
  EXPECT_EQ(Errors(), (Lines{{2, kErrorReportImportSign}}));
  EXPECT_FALSE(ImportFileExists()) << "a refused import's file goes at once";

  As(mia_);
  std::string text;
  for (int i = 0; i < 101; ++i) text += "Call,Ann,,,S99,,Ann,2024/5/1\n";
  text += "Call,Ann,,,S01,,Ann,2024/5/1\n";
  WriteImportFile(text);
  const int32_t before = Count();
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Report", "ImportCSV", {}); }),
            kErrorReportImportRefused);
  EXPECT_EQ(Errors().size(), 100u);
  EXPECT_EQ(Errors().back(), (std::pair<int32_t, int32_t>{100, kErrorReportImportSign}));
  EXPECT_EQ(Count(), before) << "the rows after the 100th failure are not read";

  // After a refusal the same user can import again with a new file; without the header setting its
  // first line is read as data.
  As(mia_);
  WriteImportFile("Call,Ann,,,S01,,Ann,2024/5/1\n");
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Report", "ImportCSV", {}); }), 0);
  EXPECT_EQ(Count(), before + 1);
}

}  // namespace
