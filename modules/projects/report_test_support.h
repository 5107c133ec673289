// Test support of the reports: a ProjectTest whose requests are made by a
// logged-in user (Mia first), with reports built straight into the
// "Report" database as the report entry lays them out: in "Reports",
// under their date in "Calendar", with their companies, members,
// comments, notify list and numbered fields.
#ifndef MODULES_PROJECTS_REPORT_TEST_SUPPORT_H_
#define MODULES_PROJECTS_REPORT_TEST_SUPPORT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modules/projects/project_test_support.h"
#include "modules/projects/report_search.h"
#include "modules/projects/report_store.h"

class ReportTest : public ProjectTest {
 protected:
  // What a test report holds; the rest is left unset.
  struct ReportContent {
    int day = 1;  // of November 2024
    int32_t author = 0;
    bool is_private = false;
    const char* subject = "Visit";
    std::vector<const char*> companies = {};
    std::vector<int32_t> members = {};  // user ids; their names are "User<id>"
    std::vector<int32_t> notify = {};
    std::vector<const char*> comments = {};
    std::map<int32_t, std::string> fields = {};  // parsed as request values
  };

  void SetUp() override {
    ProjectTest::SetUp();
    if (HasFatalFailure()) return;
    As(mia_);
  }

  // The next request, at the next second, by the user (0: nobody).
  void As(int32_t user_id) {
    clock_ += 1;
    Begin(clock_, user_id);
  }

  // A report filed on its day in the report calendar; answers its id.
  int32_t NewReport(const ReportContent& content) {
    CScriptObject* report = CreateObjectIn("Report", GetReportSet());
    EXPECT_TRUE(GetObjectCollection(GetReportSet())->Add(report));
    const CValue date = Date(2024, 11, content.day);
    report->SetProperty("SetDate", date);
    report->SetProperty("Subject", Text(content.subject));
    report->SetProperty("UID", CValue(content.author));
    if (content.is_private) report->SetProperty("Private", CValue(1));
    for (const char* company : content.companies) Append(report, "Companies")->SetProperty("Name", Text(company));
    for (int32_t member : content.members) {
      CScriptObject* entry = Append(report, "Members");
      entry->SetProperty("UID", CValue(member));
      entry->SetProperty("Name", Text(("User" + std::to_string(member)).c_str()));
    }
    for (const char* comment : content.comments) {
      CScriptObject* entry = Append(report, "Comments");
      entry->SetProperty("Contents", Text(comment));
      entry->SetProperty("User", Text("Mia"));
    }
    if (!content.notify.empty()) {
      CValueCollection* notify = GetValueCollection(
          GetChildObject(report, "Notify", kInterfaceValueCollection, "Items"));
      for (int32_t id : content.notify) notify->Add(CValue(id));
    }
    for (const auto& [number, text] : content.fields) AsRecord(report)->SetField(number, Value(text));
    auto* calendar = static_cast<CMapIndex*>(GetReportCalendar()->GetInterface(kInterfaceMapIndex));
    EXPECT_TRUE(calendar->Add(date, report));
    return report->GetId();
  }

  // A user id as a parameter value or name.
  static std::string Id(int32_t id) { return std::to_string(id); }
  CScriptObject* Report(int32_t id) { return GetObjectCollection(GetReportSet())->Get(id); }
  CReportDateRowSet* DateRowSet() {
    return static_cast<CReportDateRowSet*>(GetReportCalendar()->GetObject("RowSet"));
  }
  // The ids on the row set's page, walked as a template walks it.
  static std::vector<int32_t> PageIds(CScriptObject* row_set) {
    std::vector<int32_t> ids;
    for (CScriptObject* member : CollectMembers(GetObjectCollection(row_set))) {
      ids.push_back(member->GetId());
    }
    return ids;
  }

  int32_t clock_ = kNow;

 private:
  static CScriptObject* Append(CScriptObject* report, const char* list) {
    CScriptObject* container = GetChildObject(report, list, kInterfaceObjectCollection, "List");
    CScriptObject* entry = CreateObjectIn("Object", container);
    EXPECT_TRUE(GetObjectCollection(container)->Add(entry));
    return entry;
  }
};

#endif  // MODULES_PROJECTS_REPORT_TEST_SUPPORT_H_
