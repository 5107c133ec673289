/*
 * Turns the project commands a caller names into calls of the module's functions. Invoke finds the
 * name in a table and runs its method; the method reads ids, texts, flags and dates from the
 * request, tests the caller's rights and then calls the function that does the work. Rights are
 * tested before anything is changed, and a refusal leaves as an exception, so the rest of the
 * command does not run. Commands that create or import answer an integer, the access tests answer
 * True or Null, GetPathSelect answers a text, and the others answer Null.
 */
#include "modules/projects/project_commands.h"

#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "framework/module_api/command_parameters.h"
#include "framework/templates/template.h"
#include "modules/projects/project_access.h"
#include "modules/projects/project_comments.h"
#include "modules/projects/project_documents.h"
#include "modules/projects/project_drafts.h"
#include "modules/projects/project_folders.h"
#include "modules/projects/project_import.h"
#include "modules/projects/project_input.h"
#include "modules/projects/project_items.h"
#include "modules/projects/project_lifecycle.h"
#include "modules/projects/project_messages.h"
#include "modules/projects/project_path_options.h"
#include "modules/projects/project_store.h"
#include "modules/projects/project_tree.h"
#include "modules/projects/project_view.h"
#include "modules/projects/projects_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

TCommandFactory<CProjectCommands> commands_factory("Project");

// Ids are read as integers; absent or not numeric: 0.
int32_t Id(const char* name) { return Parameter(name).AsLong(); }
// The view choices: absent is -1, which leaves the stored one.
int32_t ViewChoice(const char* name) {
  // Null is told apart from 0, so "Tab=0" is a choice to pass on while a missing "Tab" leaves the
  // stored one alone.
  const CValue& value = Parameter(name);
  return value.GetType() == CValue::kNull ? -1 : value.AsInt();
}
// A name trimmed of blanks, and the other texts as they are.
CUString NameText(const char* name) { return CUString(TrimmedName(Parameter(name)).AsUString()); }
CUString Text(const char* name) { return CUString(Parameter(name).AsUString()); }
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

// Null arguments count as 0, so a caller that has found a count above 0 may use the pointer.
int32_t ArgumentCount(CValueCollection* arguments) { return arguments ? arguments->GetCount() : 0; }

const CValue& TestResult(bool passed) { return passed ? CValue::True : CValue::Null; }

// The caller must be logged in and pass the project's test.
void RequireAccess(bool (*test)(int32_t), int32_t pid) {
  // The login check goes first: with nobody logged in the access tests answer false, which would
  // come out as kErrorProjectAccess.
  RequireProjectUser();
  // The test may itself throw when the project has no record. Passing CanReadProject does not
  // prove there is one, since it answers true without looking while access is unrestricted.
  if (!test(pid)) throw kErrorProjectAccess;
}

// The request's first uploaded file, whatever its field's name.
const CUploadedFile* FirstUpload() {
  // The file stays the request's own: callers get a pointer from its list, or null when nothing
  // was uploaded, and do not own it.
  const CUploadedFiles& uploads = GetRequestUploads();
  return uploads.GetCount() > 0 ? uploads.GetAt(0) : nullptr;
}

}  // namespace

// A method can be reached through Invoke only by its entry here. The name is what callers write
// and need not be that of the function doing the work, as with "EntryTask" and CreateTask.
const CProjectCommands::Command CProjectCommands::kCommandList[] = {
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
    {"AddItem", &CProjectCommands::AddItem},
    {"ModifyItem", &CProjectCommands::ModifyItem},
    {"DeleteItem", &CProjectCommands::DeleteItem},
    {"AddComment", &CProjectCommands::AddComment},
    {"DeleteComment", &CProjectCommands::DeleteComment},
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
    {"AddLink", &CProjectCommands::AddLink},
    {"ModifyLink", &CProjectCommands::ModifyLink},
    {"DeleteLink", &CProjectCommands::DeleteLink},
    {"SetLogo", &CProjectCommands::SetLogo},
    {"SetMessage", &CProjectCommands::SetMessage},
    {"SetUserMemo", &CProjectCommands::SetUserMemo},
    {"LimitPath", &CProjectCommands::LimitPath},
    {"GetPathSelect", &CProjectCommands::GetPathSelect},
    {"SetPersonalView", &CProjectCommands::SetPersonalView},
    {"Read", &CProjectCommands::Read},
    {"IsAccessRead", &CProjectCommands::IsAccessRead},
    {"IsAccessModify", &CProjectCommands::IsAccessModify},
    {"IsAccessManage", &CProjectCommands::IsAccessManage},
    {"ImportCSV", &CProjectCommands::ImportCSV},
};
// Stands below the list it is built from: static objects of one file are initialised in the order
// of their definition.
const TCommandTable<CProjectCommands::Command> CProjectCommands::kCommands(kCommandList);

// The answer is a reference passed straight on, so a command must return a shared value such as
// CValue::Null or CValue::Result, not a local one.
const CValue& CProjectCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

// --- projects --------------------------------------------------------------------

const CValue& CProjectCommands::Update(CValueCollection*) {
  RequireAccess(CanReadProject, Id("PID"));
  TouchProject(Id("PID"));
  return CValue::Null;
}

const CValue& CProjectCommands::Entry(CValueCollection*) {
  // There is no project yet whose rights could be tested, so being logged in is enough.
  RequireProjectUser();
  // The dates go beside the parameters because ResolvedDate can take them from a page's variable
  // instead of the request.
  return IntResult(CreateProject(Parameters(), ResolvedDate("SetDate"), ResolvedDate("EndDate")));
}

const CValue& CProjectCommands::Modify(CValueCollection*) {
  // Asks for the right to manage, not to modify: CanModifyProject refuses a finished project,
  // while CanManageProject does not look at "Finish".
  RequireAccess(CanManageProject, Id("PID"));
  ModifyProject(Id("PID"), Parameters(), ResolvedDate("SetDate"), ResolvedDate("EndDate"));
  return CValue::Null;
}

const CValue& CProjectCommands::Delete(CValueCollection*) {
  // RequireAccess is not used because CanManageProject throws for a project without a record, and
  // this command must get past that case.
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
  // CanModifyProject would refuse a finished project, which is just the kind there is to resume.
  RequireAccess(CanManageProject, Id("PID"));
  ResumeProject(Id("PID"));
  return CValue::Null;
}

// --- themes and tasks ----------------------------------------------------------------

const CValue& CProjectCommands::EntryTheme(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  // The leading :: names the module's function; inside the class, a command of the same name, as
  // in ModifyTheme below, would hide it.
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
  // The folder is opened only after the task has been made: when CreateTask throws, this step is
  // not reached. The id is kept in a variable because it is the answer.
  OpenFolder(Id("PID"), Id("Pos"));
  return IntResult(task_id);
}

const CValue& CProjectCommands::ModifyTask(CValueCollection*) {
  // Four dates go along: "SetDate" and "EndDate" are the plan, "Start" and "Finish" the actual
  // course. One that is absent or no date arrives as the empty date.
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
  // Only a missing or empty "Late" passes false: "Late=0" is not empty and passes true.
  SetTaskLate(Id("PID"), Id("TID"), Flag("Late"));
  return CValue::Null;
}

// --- documents and the draft -------------------------------------------------------------

const CValue& CProjectCommands::AddDocument(CValueCollection*) {
  // Only the project and "Pos" are passed; the command that reads a name, contents and an uploaded
  // file from the request is SetDraft.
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
  // No "PID" is read and no project is touched, so a logged-in user is all that is needed;
  // SetDraft and InitDraft do the same.
  RequireProjectUser();
  ::ClearDraft();
  return CValue::Null;
}

const CValue& CProjectCommands::SetDraft(CValueCollection*) {
  RequireProjectUser();
  ::SetDraft(TrimmedName(Parameter("Name")), Parameter("Contents"), Flag("RemoveFile"),
             FirstUpload());
  // The draft's name, contents and file are handled before its notify list. With both flags set
  // only "Add" counts; with neither the list is left alone.
  if (Flag("Add")) {
    AddDraftNotify(Parameters());
  } else if (Flag("Remove")) {
    RemoveDraftNotify(Parameters());
  }
  return CValue::Null;
}

const CValue& CProjectCommands::CopyDraft(CValueCollection*) {
  // The project is only read and the copy goes to the draft, so the right to read is enough, for a
  // finished project as well.
  RequireAccess(CanReadProject, Id("PID"));
  CopyDocumentToDraft(Id("PID"), Id("DID"));
  return CValue::Null;
}

const CValue& CProjectCommands::InitDraft(CValueCollection*) {
  RequireProjectUser();
  ::InitDraft();
  return CValue::Null;
}

// --- items, comments, links, logo, message and memo --------------------------------------

const CValue& CProjectCommands::AddItem(CValueCollection*) {
  RequireAccess(CanManageProject, Id("PID"));
  return IntResult(
      AddProjectItem(Id("PID"), NameText("Name"), Text("Type"), Id("Cols"), Id("Rows")));
}

const CValue& CProjectCommands::ModifyItem(CValueCollection*) {
  RequireAccess(CanManageProject, Id("PID"));
  ModifyProjectItem(Id("PID"), Id("IID"), NameText("Name"), Text("Type"), Id("Cols"), Id("Rows"));
  return CValue::Null;
}

const CValue& CProjectCommands::DeleteItem(CValueCollection*) {
  RequireAccess(CanManageProject, Id("PID"));
  DeleteProjectItem(Id("PID"), Id("IID"));
  return CValue::Null;
}

const CValue& CProjectCommands::AddComment(CValueCollection*) {
  RequireAccess(CanReadProject, Id("PID"));
  return IntResult(::AddComment(Id("PID"), Id("DID"), Text("Comment")));
}

const CValue& CProjectCommands::DeleteComment(CValueCollection*) {
  // Login is settled before the author is looked up, and the id it answers is the one the author
  // is compared with.
  const int32_t user_id = RequireProjectUser();
  const bool own = GetCommentAuthor(Id("PID"), Id("DID"), Id("CID")) == user_id;
  // In a finished project a reader still passes for their own comment, while another's needs
  // CanModifyProject, which answers false there even for the creator.
  RequireAccess(own ? CanReadProject : CanModifyProject, Id("PID"));
  ::DeleteComment(Id("PID"), Id("DID"), Id("CID"));
  return CValue::Null;
}

const CValue& CProjectCommands::AddLink(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  return IntResult(::AddLink(Id("PID"), NameText("Name"), Text("URL"), Flag("Blank")));
}

const CValue& CProjectCommands::ModifyLink(CValueCollection*) {
  // "LID" here is the id of a link; in the project's record the same name holds the leader's user
  // id.
  RequireAccess(CanModifyProject, Id("PID"));
  ::ModifyLink(Id("PID"), Id("LID"), NameText("Name"), Text("URL"), Flag("Blank"));
  return CValue::Null;
}

const CValue& CProjectCommands::DeleteLink(CValueCollection*) {
  RequireAccess(CanModifyProject, Id("PID"));
  ::DeleteLink(Id("PID"), Id("LID"));
  return CValue::Null;
}

const CValue& CProjectCommands::SetLogo(CValueCollection*) {
  RequireAccess(CanManageProject, Id("PID"));
  SetProjectLogo(Id("PID"), FirstUpload());
  return CValue::Null;
}

const CValue& CProjectCommands::SetMessage(CValueCollection*) {
  RequireAccess(CanManageProject, Id("PID"));
  SetProjectMessage(Id("PID"), Text("Memo"));
  return CValue::Null;
}

const CValue& CProjectCommands::SetUserMemo(CValueCollection*) {
  // "ID" names the member whose memo is written; the right is tested for the caller, who may be
  // someone else.
  RequireAccess(CanManageProject, Id("PID"));
  SetMemberMemo(Id("PID"), Id("ID"), Text("Memo"));
  return CValue::Null;
}

// --- the user's view of the tree -------------------------------------------------------------

const CValue& CProjectCommands::LimitPath(CValueCollection*) {
  RequireAccess(CanReadProject, Id("PID"));
  ::LimitPath(Id("PID"), Parameter("UID").AsInt(), Parameter("Status").AsInt());
  return CValue::Null;
}

const CValue& CProjectCommands::GetPathSelect(CValueCollection* arguments) {
  RequireAccess(CanReadProject, Id("PID"));
  const int32_t count = ArgumentCount(arguments);
  // Arguments go by position and may be left off from the end: (1, 7, 9) asks for tasks, selects 7
  // and leaves out 9; (1, 7) passes 0 for the one left out; without arguments tasks is false and
  // both ids are 0.
  const bool tasks = count > 0 && arguments->GetAt(0).AsInt() != 0;
  const int32_t selected = count > 1 ? arguments->GetAt(1).AsLong() : 0;
  const int32_t left_out = count == 3 ? arguments->GetAt(2).AsLong() : 0;
  CUString options;
  BuildPathOptions(GetProjectRecord(Id("PID"), 0), CUString(), options, tasks, selected, left_out,
                   false);
  // The text leaves through the shared CValue::Result, since the local string ends with the call;
  // the next command to answer this way replaces it.
  CValue::Result.SetText(options.ToLocal());
  return CValue::Result;
}

const CValue& CProjectCommands::SetPersonalView(CValueCollection*) {
  RequireAccess(CanReadProject, Id("PID"));
  const int32_t pid = Id("PID");
  ::SetPersonalView(pid, ViewChoice("View"), ViewChoice("Tab"), ViewChoice("AD"), ViewChoice("AT"),
                    ResolvedDate("vDate"));
  // The view choices and the date are passed on before a folder changes. At most one action is
  // taken, in this order: "On=12" opens folder 12, but not when "Open" or "Close" is set too. "On"
  // and "Off" carry a folder's id, while "Open" and "Close" are plain flags.
  if (Flag("Open")) {
    OpenAllFolders(pid);
  } else if (Flag("Close")) {
    CloseAllFolders(pid);
  } else if (Flag("On")) {
    OpenFolder(pid, Id("On"));
  } else if (Flag("Off")) {
    CloseFolder(pid, Id("Off"));
  }
  return CValue::Null;
}

const CValue& CProjectCommands::Read(CValueCollection* arguments) {
  // Without an argument no item is named: the answer is Null before login or rights are tested, so
  // no error is raised.
  if (ArgumentCount(arguments) == 0) return CValue::Null;
  RequireAccess(CanReadProject, Id("PID"));
  MarkItemRead(Id("PID"), arguments->GetAt(0).AsLong());
  return CValue::Null;
}

// --- access tests ------------------------------------------------------------------

const CValue& CProjectCommands::IsAccessRead(CValueCollection*) {
  // Asked directly and not through RequireAccess, so that with nobody logged in the answer is Null
  // instead of an error.
  return TestResult(CanReadProject(Id("PID")));
}

const CValue& CProjectCommands::IsAccessModify(CValueCollection*) {
  return TestResult(CanModifyProject(Id("PID")));
}

const CValue& CProjectCommands::IsAccessManage(CValueCollection*) {
  return TestResult(CanManageProject(Id("PID")));
}

const CValue& CProjectCommands::ImportCSV(CValueCollection*) {
  // An import into a project that is there changes it as its manager
  // would; one that makes its project needs a user only.
  if (Parameter("PID").IsEmpty()) {
    RequireProjectUser();
  } else {
    // The choice hangs on "PID" being empty, not on its number: "PID=0" comes here and is tested
    // as project 0.
    RequireAccess(CanManageProject, Id("PID"));
  }
  return IntResult(ImportProjectFile(GetRequestParameters()));
}
