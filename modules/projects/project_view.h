// The rows a filtered schedule tree shows.
#ifndef MODULES_PROJECTS_PROJECT_VIEW_H_
#define MODULES_PROJECTS_PROJECT_VIEW_H_

#include <cstdint>

class CScriptObject;

// Marks the rows below a project or theme, recursively, through their view
// flags: "Enable" (shown), "Child" (has a shown row below) and "Next" (a
// shown row follows on its level). Modes: 0 every task, 1 late tasks, 2
// unfinished tasks, 3 finished tasks (any other as 0). A user id other
// than 0 shows only that user's tasks. A node without shown rows stays
// shown in mode 0 and, in modes 2 and 3, when its "EndDate" is not before
// today (mode 2) or before today (mode 3). Answers 1 when the node is
// shown. Only the flags change: a missing relation is empty.
int32_t MarkVisibleRows(CScriptObject* node, int32_t user_id, int32_t mode);
// MarkVisibleRows from the project record (501 when it is missing), for
// the page that shows the tree next; nothing is stored.
void LimitPath(int32_t pid, int32_t user_id, int32_t mode);

#endif  // MODULES_PROJECTS_PROJECT_VIEW_H_
