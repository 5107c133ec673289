/*
 * Decides, depth first, which rows of a project tree are shown. Tasks are tested against the user
 * and the mode, themes by recursing into them, and the answers are written onto the objects as
 * flags for the page. A node's own flags come last, since they depend on whether anything below it
 * was shown.
 */
#include "modules/projects/project_view.h"

#include "modules/projects/project_store.h"
#include "store/objects/value.h"

namespace {

bool IsMember(CScriptObject* task, int32_t user_id) {
  const CValue id(user_id);
  for (CScriptObject* member : CollectMembers(GetRelationCollection(task, "Members", 3))) {
    if (member->GetProperty("UID").Compare(id) == 0) return true;
  }
  return false;
}

bool IsShown(CScriptObject* task, int32_t mode) {
  switch (mode) {
    case 1:
      return NameEquals(CValue(task->GetProperty("Status")).AsText(), "Late");
    case 2:
      return CValue(task->GetProperty("Finish")).IsEmpty();
    case 3:
      return !CValue(task->GetProperty("Finish")).IsEmpty();
    default:
      return true;
  }
}

// Keeps the last shown row of a level, whose successor it is told about.
class ShownRows {
 public:
  void Add(CScriptObject* row) {
    // The flag is set only once a later shown row arrives, so with shown, hidden, shown the first
    // row is flagged by the third.
    if (last_) last_->SetProperty("Next", CValue::True);
    last_ = row;
  }
  void End() {
    // An earlier marking with another filter may have left the flag on this row.
    if (last_) last_->SetProperty("Next", CValue::Null);
  }
  bool Any() const { return last_ != nullptr; }

 private:
  CScriptObject* last_ = nullptr;
};

}  // namespace

int32_t MarkVisibleRows(CScriptObject* node, int32_t user_id, int32_t mode) {
  ShownRows shown;
  for (CScriptObject* task : CollectMembers(GetRelationCollection(node, "Tasks", 2))) {
    if ((user_id != 0 && !IsMember(task, user_id)) || !IsShown(task, mode)) {
      task->SetProperty("Enable", CValue::Null);
      continue;
    }
    task->SetProperty("Enable", CValue::True);
    shown.Add(task);
  }
  // Themes join the same level after the tasks, so the last shown task is followed by the first
  // shown theme.
  for (CScriptObject* theme : CollectMembers(GetRelationCollection(node, "Themes", 2))) {
    if (MarkVisibleRows(theme, user_id, mode) == 1) shown.Add(theme);
  }
  shown.End();
  if (shown.Any()) {
    node->SetProperty("Child", CValue::True);
    node->SetProperty("Enable", CValue::True);
    return 1;
  }
  node->SetProperty("Child", CValue::Null);
  if (mode < 1 || mode > 3) return 1;
  // Strictly before today: a node whose end date is today has not ended.
  const bool ended = CValue(node->GetProperty("EndDate")).AsDate().Compare(ProjectToday()) < 0;
  // Mode 1 hides every node without late tasks; mode 2 keeps a node that
  // has not ended, mode 3 one that has.
  const bool keep = (mode == 2 && !ended) || (mode == 3 && ended);
  if (keep) return 1;
  node->SetProperty("Enable", CValue::Null);
  return 0;
}

void LimitPath(int32_t pid, int32_t user_id, int32_t mode) {
  MarkVisibleRows(GetProjectRecord(pid, 0), user_id, mode);
}
