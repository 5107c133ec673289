#include "modules/projects/project_records.h"

#include <optional>

#include "framework/office/office.h"
#include "modules/projects/project_bars.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_store.h"
#include "store/objects/object_collection.h"

namespace {

const CValue& TextResult(const char* text) {
  CValue::Result.SetText(text);
  return CValue::Result;
}

const CValue& UStringResult(const CUString& text) {
  CValue::Result.SetUString(text);
  return CValue::Result;
}

const CValue& SpanResult(const std::optional<int32_t>& span) {
  if (!span) return CValue::Null;
  CValue::Result.SetInt(*span);
  return CValue::Result;
}

const CValue& FlagResult(bool flag) { return flag ? CValue::True : CValue::Null; }

}  // namespace

// --- project, theme and task ---------------------------------------------------

const CValue& CProjectObject::GetProperty(const char* name) {
  if (NameEquals(name, "Class")) return TextResult(GetClassName());
  const bool planned =
      NameEquals(name, "PreSpan") || NameEquals(name, "Span") || NameEquals(name, "PostSpan");
  const bool actual =
      NameEquals(name, "RPreSpan") || NameEquals(name, "RSpan") || NameEquals(name, "RPostSpan");
  if (planned || actual) {
    const ProjectView view = MakeProjectView(view_date_, view_month_);
    ProjectBar bar;
    if (planned) {
      bar = PlannedBar(view, CStoreObject::GetProperty("SetDate").AsDate(),
                       CStoreObject::GetProperty("EndDate").AsDate());
    } else {
      const CValue& start = CStoreObject::GetProperty("Start");
      const CDate start_date = start.AsDate();
      const CValue& finish = CStoreObject::GetProperty("Finish");
      // An unfinished task runs to today.
      const CDate finish_date = finish.IsEmpty() ? ProjectToday() : finish.AsDate();
      bar = ActualBar(view, !start.IsEmpty(), start_date, finish_date);
    }
    // "PreSpan" and "RPreSpan" end in "PreSpan", and so on.
    const char* base = planned ? name : name + 1;
    if (NameEquals(base, "PreSpan")) return SpanResult(bar.pre);
    if (NameEquals(base, "Span")) return SpanResult(bar.span);
    return SpanResult(bar.post);
  }
  if (NameEquals(name, "Enable")) return FlagResult(enable_);
  if (NameEquals(name, "Child")) return FlagResult(child_);
  if (NameEquals(name, "Next")) return FlagResult(next_);
  if (NameEquals(name, "PathString")) return UStringResult(ProjectPathString(this));
  if (NameEquals(name, "PathWay")) return UStringResult(ProjectPathWay(this));
  return CRecord::GetProperty(name);
}

void CProjectObject::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "ViewDate")) {
    view_date_ = value;
  } else if (NameEquals(name, "ViewMonth")) {
    view_month_ = value;
  } else if (NameEquals(name, "Enable")) {
    enable_ = !value.IsEmpty();
  } else if (NameEquals(name, "Child")) {
    child_ = !value.IsEmpty();
  } else if (NameEquals(name, "Next")) {
    next_ = !value.IsEmpty();
  } else {
    CRecord::SetProperty(name, value);
  }
}

const CValue& CProject::GetProperty(const char* name) {
  if (!NameEquals(name, "Name")) return CProjectObject::GetProperty(name);
  COffice* root = GetRoot();
  CObjectCollection* projects = root ? GetObjectCollection(root->GetObject("Projects")) : nullptr;
  const int32_t pid = CStoreObject::GetProperty("PID").AsInt();
  CScriptObject* entry = projects && pid > 0 ? projects->Get(pid) : nullptr;
  if (!entry) return CValue::Null;
  CValue::Result.Assign(entry->GetProperty("Name"));
  return CValue::Result;
}

CScriptObject* CProject::GetObject(const char* name) {
  if (NameEquals(name, "TaskNotified")) {
    if (!tasks_filled_) {
      FillUnreadTasks(this, &unread_tasks_);
      tasks_filled_ = true;
    }
    return &unread_tasks_;
  }
  if (NameEquals(name, "DocNotified")) {
    if (!documents_filled_) {
      FillUnreadDocuments(this, &unread_documents_);
      documents_filled_ = true;
    }
    return &unread_documents_;
  }
  return CProjectObject::GetObject(name);
}

const CValue& CProjectTheme::GetProperty(const char* name) {
  if (NameEquals(name, "Path")) return UStringResult(ProjectPath(this, "theme.gif"));
  return CProjectObject::GetProperty(name);
}

const CValue& CProjectTask::GetProperty(const char* name) {
  if (NameEquals(name, "Path")) return UStringResult(ProjectPath(this, "task.gif"));
  if (NameEquals(name, "Status")) return ProjectTaskStatus(this);
  if (NameEquals(name, "Members")) return ProjectTaskMemberNames(this);
  return CProjectObject::GetProperty(name);
}

const CValue& ProjectTaskStatus(CScriptObject* task) {
  // Copies: the getters may answer the shared result value.
  if (!CValue(task->GetProperty("Finish")).IsEmpty()) return TextResult("Finish");
  if (!CValue(task->GetProperty("Late")).IsEmpty()) return TextResult("Late");
  CValue today;
  today.SetDate(ProjectToday());
  if (CValue(task->GetProperty("EndDate")).Compare(today) < 0) return TextResult("Late");
  if (CValue(task->GetProperty("Start")).IsEmpty()) {
    return CValue(task->GetProperty("SetDate")).Compare(today) < 0 ? TextResult("Late")
                                                                   : CValue::Null;
  }
  return TextResult("OK");
}

const CValue& ProjectTaskMemberNames(CStoreObject* task) {
  CObjectCollection* members = GetRelationCollection(task, "Members", 3);
  if (!members) return CValue::Null;
  CUString names;
  for (CScriptObject* member : CollectMembers(members)) {
    CScriptObject* user = FindOfficeUser(member->GetProperty("UID").AsInt());
    const CUString name((user ? user : member)->GetProperty("Name").AsUString());
    if (name.IsEmpty()) continue;
    if (!names.IsEmpty()) names.AppendLocal(", ");
    names.Append(name);
  }
  return UStringResult(names);
}

// --- documents ------------------------------------------------------------------

const CValue& CProjectDoc::GetProperty(const char* name) {
  if (NameEquals(name, "Class")) return TextResult("ProjectDoc");
  const char* comment_name = nullptr;
  const char* own_name = nullptr;
  if (NameEquals(name, "LastModified")) {
    comment_name = "TimeStamp";
    own_name = "MTime";
  } else if (NameEquals(name, "LastMID")) {
    comment_name = "UID";
    own_name = "MID";
  } else if (NameEquals(name, "LastModifier")) {
    comment_name = "User";
    own_name = "Modifier";
  } else {
    return CStoreObject::GetProperty(name);
  }
  // New comments go to the head of "Comments".
  CObjectCollection* comments = GetObjectCollection(CStoreObject::GetObject("Comments"));
  CScriptObject* newest = comments ? comments->GetHead() : nullptr;
  const bool by_comment =
      newest && newest->GetProperty("TimeStamp").Compare(CStoreObject::GetProperty("MTime")) > 0;
  CValue::Result.Assign(by_comment ? newest->GetProperty(comment_name)
                                   : CStoreObject::GetProperty(own_name));
  return CValue::Result;
}
