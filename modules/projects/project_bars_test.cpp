/*
 * Checks the schedule bars and path texts that project rows answer through GetProperty, and the
 * day arithmetic below them. The bar test runs a table: each row begins a request on its own day,
 * makes a project with one task, sets dates and view on it and reads back three counts. The path
 * test builds one small tree and compares the texts of its rows. Expected values stand as
 * literals, so a change of the count rules must change them too.
 */
#include "modules/projects/project_bars.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/projects/project_records.h"
#include "modules/projects/project_test_support.h"

namespace {

class BarsTest : public ProjectTest {};

// Stands for a null count; DayCount does not answer below 0, so -1 cannot be mistaken for a real
// count.
constexpr int32_t kNull = -1;

// Keeps null apart from 0: the case without a view date expects 0 before the bar and null for the
// other two.
int32_t Span(CScriptObject* row, const char* name) {
  const CValue span(row->GetProperty(name));
  return span.GetType() == CValue::kNull ? kNull : span.AsInt();
}

std::string Utf8(const CValue& value) { return value.AsText(); }

// The day counts of rows in a view of November and December 2024 (61 days)
// unless a row says otherwise; the request's day is 7 November unless a
// row gives another.
TEST_F(BarsTest, SpansOfPlannedAndActualBars) {
  const CValue kNone;
  const struct {
    const char* label;
    CValue view_date, view_month;
    bool actual;           // the actual bar ("Start" to "Finish" or today)
    CValue first, last;    // SetDate/EndDate, or Start/Finish
    int32_t today_offset;  // days after 7 November
    int32_t pre, span, post;
    int32_t view_days;
  } cases[] = {
      {"inside the view", Date(2024, 11, 15), CValue(2), false, Date(2024, 11, 10),
       Date(2024, 11, 20), 0, 9, 11, 41, 61},
      {"starts before the view", Date(2024, 11, 15), CValue(2), false, Date(2024, 10, 20),
       Date(2024, 11, 5), 0, kNull, 5, 56, 61},
      {"covers the view", Date(2024, 11, 15), CValue(2), false, Date(2024, 11, 1),
       Date(2024, 12, 31), 0, kNull, 61, kNull, 61},
      {"ends after the view", Date(2024, 11, 15), CValue(2), false, Date(2024, 12, 31),
       Date(2025, 1, 15), 0, 60, 1, kNull, 61},
      {"after the view", Date(2024, 11, 15), CValue(2), false, Date(2025, 2, 3), Date(2025, 2, 9),
       0, 61, kNull, kNull, 61},
      {"before the view", Date(2024, 11, 15), CValue(2), false, Date(2024, 10, 3),
       Date(2024, 10, 9), 0, kNull, kNull, 61, 61},
      {"no dates", Date(2024, 11, 15), CValue(2), false, kNone, kNone, 0, kNull, kNull, 61, 61},
      {"started, runs to today", Date(2024, 11, 15), CValue(2), true, Date(2024, 11, 3), kNone, 0,
       2, 5, 54, 61},
      {"started on the last day, today", Date(2024, 11, 15), CValue(2), true, Date(2024, 12, 31),
       kNone, 54, 60, 1, kNull, 61},
      {"finished on the first day", Date(2024, 11, 15), CValue(2), true, Date(2024, 10, 20),
       Date(2024, 11, 1), 0, kNull, 1, 60, 61},
      {"not started", Date(2024, 11, 15), CValue(2), true, kNone, kNone, 0, 61, kNull, kNull, 61},
      {"ViewMonth 0", Date(2024, 11, 15), CValue(0), false, Date(2024, 11, 10), Date(2024, 11, 20),
       0, 9, 11, 10, 30},
      {"ViewMonth unset", Date(2024, 11, 15), kNone, false, Date(2024, 11, 10), Date(2024, 11, 20),
       0, 9, 11, 10, 30},
      {"leap-year February", Date(2024, 2, 29), CValue(1), false, Date(2024, 2, 10),
       Date(2024, 2, 20), 0, 9, 11, 9, 29},
      {"no view date", kNone, CValue(2), false, Date(2024, 11, 10), Date(2024, 11, 20), 0, 0, kNull,
       kNull, 0},
  };
  for (const auto& c : cases) {
    // An unfinished bar ends on the request's day, so the row's offset has to be in place before
    // the spans are read: 7 November plus 54 days is 31 December.
    Begin(kNow + c.today_offset * kDay);
    CScriptObject* project = NewProject("P");
    CScriptObject* task = AddTask(project, project, c.label, kNone, kNone);
    // For "inside the view", 1 to 9 November are 9 days before, 10 to 20 are 11 days covered, and
    // 10 days of November plus 31 of December come after, 41.
    task->SetProperty(c.actual ? "Start" : "SetDate", c.first);
    task->SetProperty(c.actual ? "Finish" : "EndDate", c.last);
    task->SetProperty("ViewDate", c.view_date);
    task->SetProperty("ViewMonth", c.view_month);
    const char* const names[2][3] = {{"PreSpan", "Span", "PostSpan"},
                                     {"RPreSpan", "RSpan", "RPostSpan"}};
    const int32_t pre = Span(task, names[c.actual][0]);
    const int32_t span = Span(task, names[c.actual][1]);
    const int32_t post = Span(task, names[c.actual][2]);
    EXPECT_EQ(pre, c.pre) << c.label;
    EXPECT_EQ(span, c.span) << c.label;
    EXPECT_EQ(post, c.post) << c.label;
    int32_t sum = 0;
    // Null parts add nothing. The sum catches a day counted twice or dropped at a bar's edge: 9 +
    // 11 + 41 = 61.
    for (int32_t part : {pre, span, post}) sum += part == kNull ? 0 : part;
    EXPECT_EQ(sum, c.view_days) << c.label;
  }
}

TEST_F(BarsTest, DayCountAndView) {
  CDate first;
  CDate second;
  first.Set(2023, 12, 31);
  second.Set(2024, 3, 1);
  // 31 days reach 31 January, 29 more the leap day and 1 more 1 March: 61, or 62 with both ends
  // counted.
  EXPECT_EQ(DayCount(first, second, true), 62);
  EXPECT_EQ(DayCount(first, second, false), 61);
  EXPECT_EQ(DayCount(second, first, true), 0);
  EXPECT_EQ(DayCount(first, first, false), 0);
  EXPECT_EQ(DayCount(first, CDate(), true), 0);
  // A view far longer than the calendar ends in no date instead of a walk
  // of two billion months.
  const ProjectView view = MakeProjectView(Date(2024, 11, 5), CValue(INT32_MAX));
  // The first day is set before the year limit is tested, so only the last one stays without a
  // date.
  EXPECT_TRUE(view.first.IsValid());
  EXPECT_FALSE(view.last.IsValid());
}

TEST_F(BarsTest, PathTexts) {
  CScriptObject* project = NewProject("P");
  CScriptObject* outer = AddTheme(project, project, "T1");
  CScriptObject* inner = AddTheme(project, outer, "T2");
  CScriptObject* task = AddTask(project, inner, "K");
  CScriptObject* odd = AddTheme(project, project, "<b>\"x\"&");
  // 35 units of markup and 980 of name make 1015, which fits 1024; the task below adds 34 of
  // markup and 10 of name, 1059, which does not.
  CScriptObject* long_theme = AddTheme(project, project, std::string(980, 'a').c_str());
  CScriptObject* long_task = AddTask(project, long_theme, "abcdefghij");

  // A row's own name is in the text even when it has no parent; only an ancestor at the top is
  // left out.
  EXPECT_EQ(Utf8(project->GetProperty("PathWay")), "P");
  EXPECT_EQ(Utf8(project->GetProperty("PathString")), "P");
  EXPECT_EQ(Utf8(task->GetProperty("PathString")), "P\\T1\\T2\\K");
  EXPECT_EQ(Utf8(task->GetProperty("PathWay")), "T1 &gt; T2 &gt; K");
  // The text starts with a separator because the project's own "Path", from which it is built, is
  // empty.
  EXPECT_EQ(Utf8(task->GetProperty("Path")),
            " &gt; <img src=\"/qrv4v2/theme.gif\">T1"
            " &gt; <img src=\"/qrv4v2/theme.gif\">T2"
            " &gt; <img src=\"/qrv4v2/task.gif\">K");
  // Names are escaped in the markup texts, and stay plain in PathString.
  EXPECT_EQ(Utf8(odd->GetProperty("Path")),
            " &gt; <img src=\"/qrv4v2/theme.gif\">&lt;b&gt;&quot;x&quot;&amp;");
  EXPECT_EQ(Utf8(odd->GetProperty("PathWay")), "&lt;b&gt;&quot;x&quot;&amp;");
  EXPECT_EQ(Utf8(odd->GetProperty("PathString")), "P\\<b>\"x\"&");
  // Past 1024 units the path is empty.
  EXPECT_EQ(Utf8(long_theme->GetProperty("Path")).size(), 35u + 980u);
  EXPECT_EQ(Utf8(long_task->GetProperty("Path")), "");
}

}  // namespace
