// The schedule bars and path texts of project rows.
//
// A page sets a row's view (ViewDate: its year and month are the first
// month shown; ViewMonth: the number of months, 1 when below 1) and reads
// three whole-day counts per bar: the empty days before it, the days it
// covers and the empty days after it; a count that does not apply is
// null. The planned bar runs from "SetDate" to "EndDate"; the actual bar
// from "Start" to "Finish", or to today (the request's date in the server
// zone) while the task is unfinished, and a row without "Start" has none.
// For a bar whose start is not after its end, the counts that are not null
// add up to the days of the view.
//
// Path texts name a row by its ancestors, followed through "Parent":
// "PathString" joins every name with "\" and is plain text; "PathWay"
// leaves the top ancestor out and joins with " &gt; "; "Path" of a theme
// or task is its parent's "Path", the separator with the row's image, and
// its own name. "PathWay" and "Path" are markup that pages print as they
// are, so every name is HTML-escaped as it joins them.
#ifndef MODULES_PROJECTS_PROJECT_BARS_H_
#define MODULES_PROJECTS_PROJECT_BARS_H_

#include <cstdint>
#include <optional>

#include "store/objects/u_string.h"
#include "store/time/date.h"

class CScriptObject;
class CValue;

// Days from the first date to the second: inclusive counts both (0 when
// the first is after the second), exclusive stops before the second (0
// when the first is not before it). 0 when either date is not valid.
int32_t DayCount(const CDate& first, const CDate& second, bool inclusive);

// The first and last day shown.
struct ProjectView {
  CDate first;
  CDate last;
};
// Day 1 of ViewDate's month, and the last day of the month ViewMonth - 1
// months later. Not valid dates when ViewDate has none, or the view would
// end past the last year a date can hold.
ProjectView MakeProjectView(const CValue& view_date, const CValue& view_month);

// The three counts of one bar; nullopt where a count does not apply.
struct ProjectBar {
  std::optional<int32_t> pre;
  std::optional<int32_t> span;
  std::optional<int32_t> post;
};
// The planned bar from `start` to `end`.
ProjectBar PlannedBar(const ProjectView& view, const CDate& start, const CDate& end);
// The actual bar: nothing but a whole-view "pre" when not started.
ProjectBar ActualBar(const ProjectView& view, bool started, const CDate& start,
                     const CDate& finish);

// The path texts of a row (see above). A "Path" longer than
// CUString::kFormatCapacity units is empty.
CUString ProjectPathString(CScriptObject* row);
CUString ProjectPathWay(CScriptObject* row);
CUString ProjectPath(CScriptObject* row, const char* image);

// Appends the text with &, <, > and " written as entities.
void AppendHtmlEscaped(CUString& out, const CUString& text);

#endif  // MODULES_PROJECTS_PROJECT_BARS_H_
