// A day grid rendered by the template engine over a calendar map in a
// temporary database, compared with the expected page kept beside the
// page under tests/templates/calendar/.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "framework/request_parameters.h"
#include "framework/template.h"
#include "framework/template_host.h"
#include "modules/schedule/calendar_event.h"
#include "modules/schedule/calendar_test_support.h"
#include "platform/file.h"
#include "platform/output_capture.h"
#include "store/name_value_list.h"

namespace {

// Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
// cannot be opened gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The request's program and root as far as the page needs them: "Calendar"
// is the calendar map, and the request time is 2004-03-02 10:00.
class PageHost : public CScriptObject, public CTemplateRoot, public CTemplateProgram {
 public:
  explicit PageHost(CScriptObject* calendar) : calendar_(calendar) {
    now_ = MakeDateTime(2004, 3, 2, 10, 0);
  }
  CScriptObject* GetSystemObject() override { return this; }
  // Every access check passes, so the test needs no user or rights.
  int32_t CanAccess(CScriptObject*, const char*) override { return 1; }
  const CDateTime& GetRequestDateTime() override { return now_; }
  std::string TemplateDir() override { return CALENDAR_PAGES; }
  bool FindTemplateFile(const char*, std::string&) override { return false; }
  void WriteFooter() override {}
  int32_t IsHtmlHeaderWritten() override { return 0; }
  CScriptObject* GetObject(const char* name) override {
    return NameEquals(name, "Calendar") ? calendar_ : nullptr;
  }

 private:
  // Not owned: the calendar must outlive the host.
  CScriptObject* calendar_;
  CDateTime now_;
};

class CalendarPageTest : public CalendarFixture {
 protected:
  // Inserts the event record first and then the spot entry that places it in the calendar. A null
  // memo leaves the "Memo" property unset. A failed ASSERT_NE returns only from this helper: the
  // test is marked as failed, but its body goes on.
  void AddEvent(const char* title, const char* memo, const CDateTime& start,
                const CDateTime& end) {
    auto* event = static_cast<CCalendarEvent*>(db_.CreateObject("CalendarEvent"));
    event->SetPropertyText("Event", title);
    if (memo) event->SetPropertyText("Memo", memo);
    event->Insert();
    ASSERT_NE(calendar_->InsertSpot(start, end, event), nullptr);
  }
};

TEST_F(CalendarPageTest, DayGridPage) {
  // With equal zones the hours on the page are the hours given here.
  SetZones("UTC0", "UTC0");
  // The markup characters in title and memo make the expected page show how each of the two is
  // written out.
  AddEvent("Standup & <plan>", "<b>bring notes</b>", MakeDateTime(2004, 3, 2, 8, 0),
           MakeDateTime(2004, 3, 2, 10, 0));
  AddEvent("Review", nullptr, MakeDateTime(2004, 3, 2, 10, 30), MakeDateTime(2004, 3, 2, 11, 30));
  // Begins on the evening before and ends at 9:30 on the shown day, so the page has to deal with a
  // span across midnight.
  AddEvent("Night shift", nullptr, MakeDateTime(2004, 3, 1, 22, 0),
           MakeDateTime(2004, 3, 2, 9, 30));
  // Lies wholly on 3 March, outside the requested day.
  AddEvent("Elsewhere", nullptr, MakeDateTime(2004, 3, 3, 9, 0), MakeDateTime(2004, 3, 3, 10, 0));
  Reopen();

  CNameValueList& parameters = GetRequestParameters();
  // The parameter list outlives the test, so values left by another test are removed first.
  parameters.RemoveAll();
  parameters.AddNamed("day")->value.SetDate(MakeDate(2004, 3, 2));
  PageHost host(calendar_);
  CTemplate page;
  page.SetPageName("day_grid");
  page.SetTemplateDirectory(CALENDAR_PAGES);
  // One object serves both roles, since PageHost implements the root and the program interface.
  page.SetRequestObjects(&host, &host);
  SetPageTemplate(&page);

  const std::string path = std::string(CALENDAR_PAGES) + "day_grid.html";
  platform::File file;
  platform::FileOpenMode mode;
  mode.share = platform::FileShare::kDenyNone;
  platform::FileError error(0);
  ASSERT_TRUE(file.Open(path, mode, &error)) << error.what();
  std::string output;
  {
    // The block limits the capture to loading and rendering; the text is taken before the capture
    // object is destroyed.
    platform::OutputCapture capture(true);
    page.Load(file);
    page.Render();
    output = capture.Take();
  }
  // The page is a local object, so a pointer to it that stayed registered would dangle once the
  // test returns.
  SetPageTemplate(nullptr);
  parameters.RemoveAll();
  EXPECT_EQ(output, FileText(std::string(CALENDAR_PAGES) + "day_grid.out"));
}

}  // namespace
