// The HTML option list of a project's tree from which the pages choose a
// parent: one "<option>" line per node, its text the path of names from
// the project down, joined by " &gt; ".
#ifndef MODULES_PROJECTS_PROJECT_PATH_OPTIONS_H_
#define MODULES_PROJECTS_PROJECT_PATH_OPTIONS_H_

#include <cstdint>

class CScriptObject;
class CUString;

// Appends the lines of the node (when `list_this`) and of everything below
// it to `output`: tasks (when `tasks`) before the themes of each parent.
// The node of id `selected` is marked " selected"; the node of id
// `left_out` is missing together with its branch. Each name is
// HTML-escaped as it joins the prefix, so the separators stay as they are.
// A branch deeper than 1000 levels (only damaged data has one) is cut.
void BuildPathOptions(CScriptObject* node, const CUString& prefix, CUString& output, bool tasks,
                      int32_t selected, int32_t left_out, bool list_this);

#endif  // MODULES_PROJECTS_PROJECT_PATH_OPTIONS_H_
