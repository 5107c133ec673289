#include "modules/projects/project_commands.h"

#include "framework/request_parameters.h"
#include "framework/template.h"
#include "framework/uploaded_files.h"
#include "modules/projects/project_access.h"
#include "modules/projects/project_documents.h"
#include "modules/projects/project_drafts.h"
#include "modules/projects/project_errors.h"
#include "modules/projects/project_folders.h"
#include "modules/projects/project_input.h"
#include "modules/projects/project_lifecycle.h"
#include "modules/projects/project_store.h"
#include "modules/projects/project_tree.h"
#include "store/name_value_list.h"
#include "store/value.h"

namespace {

TCommandFactory<CProjectCommands> commands_factory("Project");

const CNameValueList& Parameters() { return GetRequestParameters(); }
const CValue& Parameter(const char* name) { return GetRequestParameters().GetValue(name); }
// Ids are read as integers; absent or not numeric: 0.
int32_t Id(const char* name) { return Parameter(name).AsLong(); }
// A flag is set by a parameter that is there and not empty.
bool Flag(const char* name) { return !Parameter(name).IsEmpty(); }

// A date as the page's "$name" stands for it (the request parameter, the
// template variable or the root object's property); without a page
// (tools, tests) the request parameter. Anything but a date is the empty
// date.
CDate ResolvedDate(const char* name) {
  CTemplate* page = GetPageTemplate();
  const CValue value(page ? page->ResolveVariable(name) : Parameter(name));
  return value.AsDate();
}

const CValue& IntResult(int32_t value) {
  CValue::Result.SetInt(value);
  return CValue::Result;
}

const CValue& TestResult(bool passed) { return passed ? CValue::True : CValue::Null; }

// The caller must be logged in and pass the project's test.
void RequireAccess(bool (*test)(int32_t), int32_t pid) {
  RequireProjectUser();
  if (!test(pid)) throw kErrorProjectAccess;
}

// The request's first uploaded file, whatever its field's name.
const CUploadedFile* FirstUpload() {
  const CUploadedFiles& uploads = GetRequestUploads();
  return uploads.GetCount() > 0 ? uploads.GetAt(0) : nullptr;
}

}  // namespace

const CProjectCommands::Command CProjectCommands::kCommands[kCommandCount] = {
    {"Update", &CProjectCommands::Update},
    {"Entry", &CProjectCommands::Entry},
    {"Modify", &CProjectCommands::Modify},
    {"Delete", &CProjectCommands::Delete},
    {"Finish", &CProjectCommands::Finish},
    {"Resume", &CProjectCommands::Resume},
    {"EntryTheme", &CProjectCommands::EntryTheme},
    {"ModifyTheme", &CProjectCommands::ModifyTheme},
    {"DeleteTheme", &CProjectCommands::DeleteTheme},
    {"EntryTask", &CProjectCommands::EntryTask},
    {"ModifyTask", &CProjectCommands::ModifyTask},
    {"DeleteTask", &CProjectCommands::DeleteTask},
    {"StartTask", &CProjectCommands::StartTask},
    {"FinishTask", &CProjectCommands::FinishTask},
    {"SetTaskStatus", &CProjectCommands::SetTaskStatus},
    {"AddItem", nullptr},
    {"ModifyItem", nullptr},
    {"DeleteItem", nullptr},
    {"AddComment", nullptr},
    {"DeleteComment", nullptr},
    {"AddDocument", &CProjectCommands::AddDocument},
    {"ModifyDocument", &CProjectCommands::ModifyDocument},
    {"DeleteDocument", &CProjectCommands::DeleteDocument},
    {"SetDocumentNotify", &CProjectCommands::SetDocumentNotify},
    {"LockDocument", &CProjectCommands::LockDocument},
    {"ReleaseDocument", &CProjectCommands::ReleaseDocument},
    {"ClearDraft", &CProjectCommands::ClearDraft},
    {"SetDraft", &CProjectCommands::SetDraft},
    {"CopyDraft", &CProjectCommands::CopyDraft},
    {"InitDraft", &CProjectCommands::InitDraft},
    {"AddLink", nullptr},
    {"ModifyLink", nullptr},
    {"DeleteLink", nullptr},
    {"SetLogo", nullptr},
    {"SetMessage", nullptr},
    {"SetUserMemo", nullptr},
    {"LimitPath", nullptr},
    {"GetPathSelect", nullptr},
    {"SetPersonalView", nullptr},
    {"Read", nullptr},
    {"IsAccessRead", &CProjectCommands::IsAccessRead},
    {"IsAccessModify", &CProjectCommands::IsAccessModify},
    {"IsAccessManage", &CProjectCommands::IsAccessManage},
    {"ImportCSV", nullptr},
};

const CValue& CProjectCommands::Invoke(const char* name, CValueCollection* arguments) {
  for (const Command& command : kCommands) {
    if (!NameEquals(name, command.name)) continue;
    return command.handler ? (this->*command.handler)(arguments) : CValue::Null;
  }
  return CValue::Null;
}

// --- projects --------------------------------------------------------------------

const CValue& CProjectCommands::Update(CValueCollection*) {
  RequireAccess(CanReadProject, Id("PID"));
  TouchProject(Id("PID"));
  return CValue::Null;
}

const CValue& CProjectCommands::Entry(CValueCollection*) {
  RequireProjectUser();
  return IntResult(CreateProject(Parameters(), ResolvedDate("SetDate"), ResolvedDate("EndDate")));
}

const CValue& CProjectCommands::Modify(CValueCollection*) {
  RequireAccess(CanManageProject, Id("PID"));
  ModifyProject(Id("PID"), Parameters(), ResolvedDate("SetDate"), ResolvedDate("EndDate"));
  return CValue::Null;
}

const CValue& CProjectCommands::Delete(CValueCollection*) {
  RequireProjectUser();
  const int32_t pid = Id("PID");
  // Without a record there is nothing to test: an unknown PID changes
  // nothing, and a listed project that lost its record has no leader,
  // which lets anybody manage it.
  if (FindInMap(GetProjectModuleRoot()->GetObject("Projects"), pid) && !CanManageProject(pid)) {
    throw kErrorProjectAccess;
  }
  DeleteProject(pid);
  return CValue::Null;
}

const CValue& CProjectCommands::Finish(CValueCollection*) {
  RequireAccess(CanManageProject, Id("PID"));
  FinishProject(Id("PID"));
  return CValue::Null;
}

const CValue& CProjectCommands::Resume(CValueCollection*) {
  RequireAccess(CanManageProject, Id("PID"));
  ResumeProject(Id("PID"));
  return CValue::Null;
}

// --- themes and tasks ----------------------------------------------------------------

const CValue& CProjectCommands::EntryTheme(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  return IntResult(::CreateTheme(Id("PID"), Parameters(), ResolvedDate("SetDate"),
                                 ResolvedDate("EndDate")));
}

const CValue& CProjectCommands::ModifyTheme(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::ModifyTheme(Id("PID"), Id("AID"), Parameters(), ResolvedDate("SetDate"),
                ResolvedDate("EndDate"));
  return CValue::Null;
}

const CValue& CProjectCommands::DeleteTheme(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::DeleteTheme(Id("PID"), Id("AID"));
  return CValue::Null;
}

const CValue& CProjectCommands::EntryTask(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  const int32_t task_id =
      ::CreateTask(Id("PID"), Parameters(), ResolvedDate("SetDate"), ResolvedDate("EndDate"));
  OpenFolder(Id("PID"), Id("Pos"));
  return IntResult(task_id);
}

const CValue& CProjectCommands::ModifyTask(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::ModifyTask(Id("PID"), Id("TID"), Parameters(), ResolvedDate("SetDate"),
               ResolvedDate("EndDate"), ResolvedDate("Start"), ResolvedDate("Finish"));
  return CValue::Null;
}

const CValue& CProjectCommands::DeleteTask(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::DeleteTask(Id("PID"), Id("TID"));
  return CValue::Null;
}

const CValue& CProjectCommands::StartTask(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::StartTask(Id("PID"), Id("TID"));
  return CValue::Null;
}

const CValue& CProjectCommands::FinishTask(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::FinishTask(Id("PID"), Id("TID"));
  return CValue::Null;
}

const CValue& CProjectCommands::SetTaskStatus(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  SetTaskLate(Id("PID"), Id("TID"), Flag("Late"));
  return CValue::Null;
}

// --- documents and the draft -------------------------------------------------------------

const CValue& CProjectCommands::AddDocument(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  return IntResult(::AddDocument(Id("PID"), Id("Pos")));
}

const CValue& CProjectCommands::ModifyDocument(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::ModifyDocument(Id("PID"), Id("DID"), Id("Pos"));
  return CValue::Null;
}

const CValue& CProjectCommands::DeleteDocument(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::DeleteDocument(Id("PID"), Id("DID"));
  return CValue::Null;
}

const CValue& CProjectCommands::SetDocumentNotify(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::SetDocumentNotify(Id("PID"), Id("DID"), Parameters());
  return CValue::Null;
}

const CValue& CProjectCommands::LockDocument(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::LockDocument(Id("PID"), Id("DID"));
  return CValue::Null;
}

const CValue& CProjectCommands::ReleaseDocument(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::ReleaseDocument(Id("PID"), Id("DID"));
  return CValue::Null;
}

const CValue& CProjectCommands::ClearDraft(CValueCollection*) {
  RequireProjectUser();
  ::ClearDraft();
  return CValue::Null;
}

const CValue& CProjectCommands::SetDraft(CValueCollection*) {
  RequireProjectUser();
  ::SetDraft(TrimmedName(Parameter("Name")), Parameter("Contents"), Flag("RemoveFile"),
             FirstUpload());
  if (Flag("Add")) {
    AddDraftNotify(Parameters());
  } else if (Flag("Remove")) {
    RemoveDraftNotify(Parameters());
  }
  return CValue::Null;
}

const CValue& CProjectCommands::CopyDraft(CValueCollection*) {
  RequireAccess(CanReadProject, Id("PID"));
  CopyDocumentToDraft(Id("PID"), Id("DID"));
  return CValue::Null;
}

const CValue& CProjectCommands::InitDraft(CValueCollection*) {
  RequireProjectUser();
  ::InitDraft();
  return CValue::Null;
}

// --- access tests ------------------------------------------------------------------

const CValue& CProjectCommands::IsAccessRead(CValueCollection*) {
  return TestResult(CanReadProject(Id("PID")));
}

const CValue& CProjectCommands::IsAccessModify(CValueCollection*) {
  return TestResult(CanModifyProject(Id("PID")));
}

const CValue& CProjectCommands::IsAccessManage(CValueCollection*) {
  return TestResult(CanManageProject(Id("PID")));
}
