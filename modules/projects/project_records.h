// The record classes of the projects module: project, theme and task
// (CProjectObject and its three subclasses, all "Record"s) and the project
// document (a generic "Object").
//
// They store nothing beyond the generic record's properties. What they add
// is what templates may ask beyond those: the class name, a project's name
// from its office entry, a task's status and member names, a document's
// last change counted with its comments, the schedule bars and path texts
// (project_bars.h), and a project's unread tasks and documents.
//
// A CProjectObject also keeps the view state of a schedule row, which is
// never stored and starts afresh with every load: ViewDate and ViewMonth
// (copies of what a template set) and the flags Enable (1), Child and Next
// (0). A flag is set by any value that is not empty (CValue::IsEmpty), so
// the integer 0 sets it and an empty text clears it.
//
// Property reads never throw and create nothing: a missing list, relation,
// entry or interface gives the null value. The first read of a project's
// "TaskNotified" or "DocNotified" may throw what the fillers throw (501
// when the request has no personal database).
#ifndef MODULES_PROJECTS_PROJECT_RECORDS_H_
#define MODULES_PROJECTS_PROJECT_RECORDS_H_

#include <cstdint>

#include "modules/projects/project_unread_list.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"

class CProjectObject : public CRecord {
 public:
  explicit CProjectObject(CObjectDatabase* database) : CRecord(database) {}

  const char* GetClassName() override { return "ProjectObject"; }
  // "Class", the six spans, "Enable", "Child", "Next", "PathString",
  // "PathWay"; other names as the generic record.
  const CValue& GetProperty(const char* name) override;
  // "ViewDate", "ViewMonth", "Enable", "Child" and "Next" set the view
  // state and store nothing; other names go to the generic record.
  void SetProperty(const char* name, const CValue& value) override;

  const CValue& GetViewDate() const { return view_date_; }
  const CValue& GetViewMonth() const { return view_month_; }
  bool IsEnabled() const { return enable_; }
  bool HasChild() const { return child_; }
  bool HasNext() const { return next_; }

 private:
  CValue view_date_;
  CValue view_month_;
  bool enable_ = true;
  bool child_ = false;
  bool next_ = false;
};

class CProject : public CProjectObject {
 public:
  using CProjectObject::CProjectObject;

  const char* GetClassName() override { return "Project"; }
  // "Name": the "Name" of the office project list's entry whose id is the
  // project's "PID"; null without the list or the entry.
  const CValue& GetProperty(const char* name) override;
  // "TaskNotified" and "DocNotified": the current user's unread tasks and
  // documents, filled on the first request in the life of this object.
  CScriptObject* GetObject(const char* name) override;

 private:
  CProjectUnreadList unread_tasks_;
  CProjectUnreadList unread_documents_;
  bool tasks_filled_ = false;
  bool documents_filled_ = false;
};

class CProjectTheme : public CProjectObject {
 public:
  using CProjectObject::CProjectObject;

  const char* GetClassName() override { return "ProjectTheme"; }
  // "Path" (project_bars.h).
  const CValue& GetProperty(const char* name) override;
};

class CProjectTask : public CProjectObject {
 public:
  using CProjectObject::CProjectObject;

  const char* GetClassName() override { return "ProjectTask"; }
  // "Path", "Status" and "Members".
  const CValue& GetProperty(const char* name) override;
};

class CProjectDoc : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;

  const char* GetClassName() override { return "ProjectDoc"; }
  // "Class", and "LastModified", "LastMID", "LastModifier": those of the
  // newest comment (the head of "Comments") when its "TimeStamp" is later
  // than the document's "MTime", else the document's own "MTime", "MID",
  // "Modifier".
  const CValue& GetProperty(const char* name) override;
};

// A task's status: "Finish", "Late", "OK", or null when it is not due yet
// (the result value or CValue::Null).
const CValue& ProjectTaskStatus(CScriptObject* task);
// The names of a task's members joined with ", ": each member's office
// user's "Name", or the member's own "Name" when the user is gone; empty
// names are skipped. Null without a "Members" relation of kind 3.
const CValue& ProjectTaskMemberNames(CStoreObject* task);

#endif  // MODULES_PROJECTS_PROJECT_RECORDS_H_
