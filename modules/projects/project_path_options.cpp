/*
 * Writes a project tree as HTML options, each labelled with the path of names leading to it.
 * BuildBranch walks depth first, a node's tasks before its themes, and hands each child an
 * extended copy of the prefix, so siblings do not affect one another.
 */
#include "modules/projects/project_path_options.h"

#include <string>

#include "modules/projects/project_bars.h"
#include "modules/projects/project_store.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

namespace {

// Bounds the recursion, so relations that loop back on themselves still end.
constexpr int kMaxDepth = 1000;

void AppendAscii(CUString& out, const std::string& text) {
  for (char c : text) out.AppendChar(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

void BuildBranch(CScriptObject* node, const CUString& parent_prefix, CUString& output, bool tasks,
                 int32_t selected, int32_t left_out, bool list_this, int depth) {
  const int32_t id = node->GetId();
  // Leaving a node out drops its whole branch, not just its own row.
  if (id == left_out || depth > kMaxDepth) return;
  CUString prefix(parent_prefix);
  // Only the name is escaped here; the prefix passed in must already be HTML.
  AppendHtmlEscaped(prefix, CUString(node->GetProperty("Name").AsUString()));
  if (list_this) {
    AppendAscii(output, "<option value=\"" + std::to_string(id) + "\"" +
                            (id == selected ? " selected" : "") + ">");
    output.Append(prefix);
    output.AppendChar(u'\n');
  }
  // Added after the option is written, so only descendants show it: "A", then "A &gt; B".
  AppendAscii(prefix, " &gt; ");
  if (tasks) {
    for (CScriptObject* task : CollectMembers(GetRelationCollection(node, "Tasks", 2))) {
      BuildBranch(task, prefix, output, tasks, selected, left_out, true, depth + 1);
    }
  }
  for (CScriptObject* theme : CollectMembers(GetRelationCollection(node, "Themes", 2))) {
    BuildBranch(theme, prefix, output, tasks, selected, left_out, true, depth + 1);
  }
}

}  // namespace

void BuildPathOptions(CScriptObject* node, const CUString& prefix, CUString& output, bool tasks,
                      int32_t selected, int32_t left_out, bool list_this) {
  BuildBranch(node, prefix, output, tasks, selected, left_out, list_this, 0);
}
