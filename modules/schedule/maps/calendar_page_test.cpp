// A day grid rendered by the template engine over a calendar map in a
// temporary database, compared with the expected page kept beside the
// page under tests/templates/calendar/.
#include <gtest/gtest.h>

#include <string>

#include "framework/cgi/request_parameters.h"
#include "modules/schedule/base/calendar_page_test_support.h"
#include "modules/schedule/maps/calendar_event.h"
#include "modules/schedule/maps/calendar_test_support.h"
#include "store/objects/name_value_list.h"

namespace {

// Stores a few events, renders the day grid for one date and compares the whole output with a
// stored page. The request parameters are shared by the process, so the test clears them before
// and after rendering.
class CalendarPageTest : public CalendarFixture {
 protected:
  // The assertion returns only from this helper, and a caller carries on after a failure. A null
  // memo leaves the property unset.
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
  SetZones("UTC0", "UTC0");
  // Markup characters in title and memo make the comparison cover how the page writes them.
  AddEvent("Standup & <plan>", "<b>bring notes</b>", MakeDateTime(2004, 3, 2, 8, 0),
           MakeDateTime(2004, 3, 2, 10, 0));
  AddEvent("Review", nullptr, MakeDateTime(2004, 3, 2, 10, 30), MakeDateTime(2004, 3, 2, 11, 30));
  // Begins the evening before but reaches 09:30 on the day shown; "Elsewhere" lies wholly on the
  // next day.
  AddEvent("Night shift", nullptr, MakeDateTime(2004, 3, 1, 22, 0),
           MakeDateTime(2004, 3, 2, 9, 30));
  AddEvent("Elsewhere", nullptr, MakeDateTime(2004, 3, 3, 9, 0), MakeDateTime(2004, 3, 3, 10, 0));
  Reopen();

  CNameValueList& parameters = GetRequestParameters();
  parameters.RemoveAll();
  parameters.AddNamed("day")->value.SetDate(MakeDate(2004, 3, 2));
  PageHost host(calendar_, MakeDateTime(2004, 3, 2, 10, 0));
  const std::string output = RenderCalendarPage(host, "day_grid");
  parameters.RemoveAll();
  // CALENDAR_PAGES must end with a separator, as the file name is appended directly.
  EXPECT_EQ(output, FileText(std::string(CALENDAR_PAGES) + "day_grid.out"));
}

}  // namespace
