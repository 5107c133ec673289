// Every edit form shows what is stored, so that saving it unchanged changes
// nothing: for each form of the table a record is made through the pages,
// its form opened and sent back as a browser would send it, and the form
// opened again must show exactly the same fields and values. Afternoon times
// and dates are part of every record, since a form that wrote a 12-hour
// value or dropped a date would shift or lose them on the way back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/form_fields.h"

namespace {

using cgitest::FormField;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

class FormRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ann_id_ = instance_.AddUser("ann", "Ann", "pw-ann");
    ann_ = "Login=" + instance_.LoginCookie(ann_id_, "pw-ann");
  }
  Response Get(const std::string& query) const {
    Request request;
    request.query = query;
    request.cookies = ann_;
    request.environment["TZ"] = "UTC0";
    return instance_.Run(request);
  }
  Response Post(const std::string& body) const {
    Request request;
    request.method = "POST";
    request.body = body;
    request.cookies = ann_;
    request.environment["TZ"] = "UTC0";
    return instance_.Run(request);
  }

  Instance instance_;
  int32_t ann_id_ = 0;
  std::string ann_;
};

struct RoundTrip {
  const char* what;
  // Makes the record; "{ann}" stands for Ann's id, "{id}" for the id the
  // redirect names last.
  std::string make;
  std::string form;   // the form's query
  std::string field;  // a field of the form, to find it on its page
  std::string submit; // what the pressed button adds
  // Fields the form must show as made (a spot check beside the comparison).
  std::vector<FormField> shown;
};

std::string Fill(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

TEST_F(FormRoundTripTest, SavingAnEditFormUnchangedChangesNothing) {
  const std::vector<RoundTrip> table = {
      {"to-do item",
       "page=QVToDoItem&Do=Entry&Name=Call+Lee&Category=Phone&LimitDate.Year=2027&LimitDate.Month=3"
       "&LimitDate.Day=10&Priority=2&Memo=Ask+about+%22Q3%22",
       "page=ToDoIndex", "", "", {}},
      {"report draft",
       "page=QVReportDraft&Do=Save&Subject=Visit&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=12"
       "&SetTime.Hour=14&SetTime.Minute=0&EndTime.Hour=15&EndTime.Minute=30&Member={ann}",
       "page=QVReportDraft", "SetTime.Hour", "&Do=Save",
       {{"SetTime.Hour", "14"}, {"EndTime.Hour", "15"}, {"EndTime.Minute", "30"}}},
      {"profile",
       "page=QVPersonal&rw=1&Yomi=ann&Mail=ann%40example.com&TimeNotation=am%2Fpm",
       "page=QVPersonal", "TimeNotation", "", {{"TimeNotation", "am/pm"}}},
      {"event",
       "page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&Event=Review&SetDate.Year=2030"
       "&SetDate.Month=5&SetDate.Day=7&EndDate.Year=2030&EndDate.Month=5&EndDate.Day=7"
       "&SetTime.Hour=14&SetTime.Minute=0&EndTime.Hour=16&EndTime.Minute=30&UID={ann}",
       "page=QVCalendarEntry&EID={id}&date=da.2030.5.7", "Event", "",
       {{"SetTime.Hour", "14"}, {"EndTime.Hour", "16"}}},
      {"company card",
       "page=QVAddressCompanyEdit&CompanyYomi=Sakura+Trading&CompanySign=S01&CompanyCode=X-1",
       "page=QVAddressCompanyEdit&CID={id}", "CompanyYomi", "",
       {{"CompanyYomi", "Sakura Trading"}, {"CompanyCode", "X-1"}}},
      {"person card",
       "page=QVAddressPersonEdit&LastYomi=Lee&FirstYomi=Ann&NoCompany=1&Memo=Two%0Alines",
       "page=QVAddressPersonEdit&ID={id}", "LastYomi", "",
       {{"LastYomi", "Lee"}, {"Memo", "Two\nlines"}}},
      {"time card correction",
       "page=TimeCardIndex&Do=Modify&WorkDate.Year=2030&WorkDate.Month=5&WorkDate.Day=1"
       "&PIn.Hour=13&PIn.Minute=5&POut.Hour=17&POut.Minute=30&Memo=Late",
       "page=TimeCardIndex&vDate.Year=2030&vDate.Month=5&vDate.Day=1", "PIn.Hour", "",
       {{"PIn.Hour", "13"}, {"PIn.Minute", "5"}, {"POut.Hour", "17"}, {"Memo", "Late"}}},
  };
  for (const RoundTrip& row : table) {
    SCOPED_TRACE(row.what);
    const Response made = Post(Fill(row.make, "{ann}", std::to_string(ann_id_)));
    ASSERT_EQ(made.status, 302) << made.body;
    const std::string location = made.Header("Location");
    std::string id = cgitest::Contains(location, "&eid=") ? cgitest::NumberAfter(location, "&eid=")
                                                          : cgitest::LastId(location);
    std::string form_query = row.form, field = row.field;
    if (row.form == "page=ToDoIndex") {
      // The list links the item's form.
      id = cgitest::NumberAfter(Get("page=ToDoIndex").body, "page=QVToDoItem&amp;ID=");
      form_query = "page=QVToDoItem&ID=" + id;
      field = "LimitDate.Year";
    }
    form_query = Fill(form_query, "{id}", id);
    const std::string page = Get(form_query).body;
    const std::vector<FormField> before = cgitest::FormFields(page, field);
    ASSERT_FALSE(before.empty()) << page;
    for (const FormField& expected : row.shown) {
      EXPECT_EQ(cgitest::FieldValue(before, expected.first), expected.second) << expected.first;
    }
    const Response saved = Post(cgitest::FormBody(before) + row.submit);
    EXPECT_EQ(saved.status, 302) << saved.body;
    EXPECT_EQ(cgitest::FormFields(Get(form_query).body, field), before);
  }
}

// A refused save answers with its form again: the refusal above it in words
// that name the field, the field marked, and every value as it was sent, so
// nothing the user typed is lost. Nothing of the refused request is stored.
struct Refusal {
  const char* what;
  std::string post;
  std::string code;
  std::string words;           // a part of the refusal's text
  std::string marked;          // a field marked as the wrong one
  std::vector<FormField> kept; // values the form shows again
};

TEST_F(FormRoundTripTest, ARefusedFormComesBackFilledIn) {
  const std::vector<Refusal> table = {
      {"to-do limit 2027/2/30",
       "page=QVToDoItem&Do=Entry&Name=Call+Lee&Category=Phone&LimitDate.Year=2027"
       "&LimitDate.Month=2&LimitDate.Day=30&Priority=3&Memo=Ask+%3Cb%3E",
       "10401", "Limit date", "LimitDate.Day",
       {{"Name", "Call Lee"}, {"Category", "Phone"}, {"LimitDate.Year", "2027"},
        {"LimitDate.Month", "2"}, {"LimitDate.Day", "30"}, {"Priority", "3"}, {"Memo", "Ask <b>"}}},
  };
  Get("page=ToDoIndex");  // makes Ann's personal database
  for (const Refusal& row : table) {
    SCOPED_TRACE(row.what);
    const std::string before = instance_.ReadFile("qrv4v2/data/personal/" + std::to_string(ann_id_) + ".odb");
    const Response refused = Post(row.post);
    EXPECT_EQ(refused.status, 200) << refused.body;
    const size_t box = refused.body.find("id=\"refused\"");
    ASSERT_NE(box, std::string::npos) << refused.body;
    EXPECT_NE(refused.body.find(row.words, box), std::string::npos) << refused.body;
    EXPECT_EQ(cgitest::ErrorCode(refused), row.code);
    const size_t form = refused.body.find("<form", box);
    ASSERT_NE(form, std::string::npos);
    const size_t field = refused.body.find("name=\"" + row.marked + "\"", form);
    ASSERT_NE(field, std::string::npos);
    EXPECT_TRUE(cgitest::Contains(refused.body.substr(field, refused.body.find('>', field) - field),
                                  "aria-invalid=\"true\""));
    const std::vector<FormField> shown = cgitest::FormFields(refused.body, row.marked);
    for (const FormField& expected : row.kept) {
      EXPECT_EQ(cgitest::FieldValue(shown, expected.first), expected.second) << expected.first;
    }
    EXPECT_EQ(instance_.ReadFile("qrv4v2/data/personal/" + std::to_string(ann_id_) + ".odb"), before);
  }
}

// A form that cannot come back filled in (a form with files, whose files a
// page cannot offer again) gets the error page with a way back to it, where
// the browser's Back keeps what was entered.
TEST_F(FormRoundTripTest, AnErrorPageOfAFormLinksBackToIt) {
  const Response refused = Post("page=QVMessageCompose&Subject=x&Data=y&MID=7");
  EXPECT_EQ(cgitest::ErrorCode(refused), "14801");
  EXPECT_TRUE(cgitest::Contains(refused.body, "id=\"back-to-form\" href=\"qrv4.exe?page=QVMessageCompose&amp;MID=7\""))
      << refused.body;
  EXPECT_FALSE(cgitest::Contains(Get("page=QVMyFolderMemo&EID=999999").body, "back-to-form"))
      << "a view is no refused form";
}

}  // namespace
