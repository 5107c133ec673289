#include "modules/projects/project_bars.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modules/projects/project_records.h"
#include "modules/projects/project_store.h"
#include "store/base/html_escape.h"
#include "store/objects/value.h"

namespace {

// Ancestors deeper than this are not followed: only a damaged tree could
// have them, and a cycle must not hang or exhaust the request.
constexpr int kMaxDepth = 1000;

// Days since 1970-01-01 of a valid Gregorian date (Howard Hinnant's
// days_from_civil); the same count as stepping with CDate::NextDay, without
// the steps.
int64_t DaysFromCivil(const CDate& date) {
  const int64_t month = date.month;
  const int64_t year = int64_t{date.year} - (month <= 2 ? 1 : 0);
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

bool Before(const CDate& a, const CDate& b) { return a.Compare(b) < 0; }
bool After(const CDate& a, const CDate& b) { return a.Compare(b) > 0; }

int32_t WholeView(const ProjectView& view) { return DayCount(view.first, view.last, true); }

// The name of a row as its own GetProperty answers it, copied.
CUString NameOf(CScriptObject* row) { return CUString(row->GetProperty("Name").AsUString()); }

const char* ImageOf(CScriptObject* row) {
  if (dynamic_cast<CProjectTheme*>(row)) return "theme.gif";
  if (dynamic_cast<CProjectTask*>(row)) return "task.gif";
  return nullptr;
}

}  // namespace

int32_t DayCount(const CDate& first, const CDate& second, bool inclusive) {
  if (!first.IsValid() || !second.IsValid()) return 0;
  const int64_t days = DaysFromCivil(second) - DaysFromCivil(first);
  if (inclusive) return days < 0 ? 0 : static_cast<int32_t>(days + 1);
  return days <= 0 ? 0 : static_cast<int32_t>(days);
}

ProjectView MakeProjectView(const CValue& view_date, const CValue& view_month) {
  ProjectView view;
  const CDate date = view_date.AsDate();
  if (date.year == CDate::kNullYear || date.month < 1 || date.month > 12) return view;
  view.first.Set(date.year, date.month, 1);
  // Month arithmetic instead of a step per month: a huge ViewMonth must
  // not keep the request busy.
  const int64_t extra = std::max<int64_t>(view_month.AsInt(), 1) - 1;
  const int64_t months = int64_t{date.year} * 12 + (date.month - 1) + extra;
  const int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
  const int month = static_cast<int>(months - year * 12) + 1;
  if (year > INT16_MAX) return view;
  view.last.Set(static_cast<int>(year), month, DaysInMonth(static_cast<int>(year), month));
  return view;
}

ProjectBar PlannedBar(const ProjectView& view, const CDate& start, const CDate& end) {
  const CDate& first = view.first;
  const CDate& last = view.last;
  ProjectBar bar;
  if (Before(first, start)) {
    bar.pre = Before(last, start) ? WholeView(view) : DayCount(first, start, false);
  }
  if (!After(first, end) && !Before(last, start)) {
    const CDate& from = Before(first, start) ? start : first;
    const CDate& to = After(last, end) ? end : last;
    bar.span = DayCount(from, to, true);
  }
  if (After(last, end)) {
    bar.post = After(first, end) ? WholeView(view) : DayCount(end, last, false);
  }
  return bar;
}

ProjectBar ActualBar(const ProjectView& view, bool started, const CDate& start,
                     const CDate& finish) {
  ProjectBar bar;
  if (!started) {
    bar.pre = WholeView(view);
    return bar;
  }
  return PlannedBar(view, start, finish);
}

void AppendHtmlEscaped(CUString& out, const CUString& text) {
  std::u16string escaped;
  AppendHtmlEscaped(escaped, text.text());
  for (char16_t unit : escaped) out.AppendChar(unit);
}

CUString ProjectPathString(CScriptObject* row) {
  std::vector<CUString> names{NameOf(row)};
  CScriptObject* current = row;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    CScriptObject* parent = GetProjectParent(current);
    if (!parent) break;
    names.push_back(NameOf(parent));
    current = parent;
  }
  CUString text;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (name != names.rbegin()) text.AppendLocal("\\");
    text.Append(*name);
  }
  return text;
}

CUString ProjectPathWay(CScriptObject* row) {
  std::vector<CUString> names{NameOf(row)};
  CScriptObject* current = row;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    CScriptObject* parent = GetProjectParent(current);
    // The top ancestor, the one without a parent of its own, is left out.
    if (!parent || !GetProjectParent(parent)) break;
    names.push_back(NameOf(parent));
    current = parent;
  }
  CUString text;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (name != names.rbegin()) text.AppendLocal(" &gt; ");
    AppendHtmlEscaped(text, *name);
  }
  return text;
}

CUString ProjectPath(CScriptObject* row, const char* image) {
  // The rows from this one up to the first ancestor that is no theme or
  // task; that ancestor's own "Path" (a project has none) starts the text.
  std::vector<std::pair<CScriptObject*, const char*>> rows{{row, image}};
  CUString text;
  CScriptObject* parent = GetProjectParent(row);
  for (int depth = 0; parent && depth < kMaxDepth; ++depth) {
    const char* parent_image = ImageOf(parent);
    if (!parent_image) {
      text = CUString(parent->GetProperty("Path").AsUString());
      break;
    }
    rows.emplace_back(parent, parent_image);
    parent = GetProjectParent(parent);
  }
  // Each level formats its parent's path and its own name, as a chain of
  // parents asking each other would: a level whose text passes the format
  // buffer is empty, and the level below starts from that.
  for (auto level = rows.rbegin(); level != rows.rend(); ++level) {
    // The row's own stored name, not what a getter makes of it.
    CStoreObject* record = AsGenericObject(level->first);
    CUString name;
    if (record) {
      AppendHtmlEscaped(name, CUString(record->CStoreObject::GetProperty("Name").AsUString()));
    }
    const std::string format = std::string("%s &gt; <img src=\"/qrv4v2/") + level->second + "\">%s";
    CUString formatted;
    if (formatted.Format(format.c_str(), text.GetUTF16(), name.GetUTF16()) < 0) {
      formatted = CUString();
    }
    text = formatted;
  }
  return text;
}
