#include "modules/projects/project_import.h"

#include <optional>
#include <string>

#include "framework/files/database_entry.h"
#include "framework/files/file_paths.h"
#include "framework/formats/arg_list.h"
#include "framework/groupware/csv_import.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/office.h"
#include "modules/projects/project_access.h"
#include "modules/projects/project_input.h"
#include "modules/projects/project_items.h"
#include "modules/projects/project_lifecycle.h"
#include "modules/projects/project_messages.h"
#include "modules/projects/project_store.h"
#include "modules/projects/project_tree.h"
#include "modules/projects/projects_errors.h"
#include "platform/files/file.h"
#include "platform/process/scope_exit.h"
#include "store/base/number_text.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/time/date.h"
#include "store/values/date_parse.h"

namespace {

// The columns of one row, read in order and trimmed of blanks; a column
// past the row's end is missing, an empty one is there.
class Columns {
 public:
  explicit Columns(const CArgList& row, int32_t position = 0) : row_(row), position_(position) {}

  bool HasNext() const { return position_ < row_.GetCount(); }
  CUString Next() {
    CUString text(CArgList::NextArg(row_, position_));
    text.TrimLeft();
    text.TrimRight();
    return text;
  }
  const CArgList& row() const { return row_; }
  int32_t& position() { return position_; }

 private:
  const CArgList& row_;
  int32_t position_;
};

// What every row reads of the import's parameters.
struct ImportContext {
  int32_t pid = 0;
  bool is_new = false;
  int date_flags = 0;
};

// A row's refusal found while its columns are read.
struct RowError {
  int code;
};

int32_t Number(const CUString& text) {
  CUString copy(text);
  return Atol(copy.ToLocal());
}

CValue WideText(const CUString& text) {
  CValue value;
  value.SetUString(text);
  return value;
}

// A date column that must parse (10401); the order flags may throw 101,
// which ends the import.
CDate ParseRequiredDate(const CUString& text, int flags) {
  CDate date;
  if (ParseDateOrderU(text, date, flags) == 0) throw RowError{kErrorBadDate};
  return date;
}
CDate RequiredDate(Columns& columns, int flags) {
  if (!columns.HasNext()) throw RowError{kErrorBlankText};
  return ParseRequiredDate(columns.Next(), flags);
}
// An optional date column: missing or empty is the empty date.
CDate OptionalDate(Columns& columns, int flags) {
  if (!columns.HasNext()) return CDate();
  const CUString text = columns.Next();
  return text.IsEmpty() ? CDate() : ParseRequiredDate(text, flags);
}
CUString RequiredText(Columns& columns) {
  if (!columns.HasNext()) throw RowError{kErrorBlankText};
  return columns.Next();
}

void SetText(CNameValueList& parameters, const char* name, const CUString& text) {
  parameters.AddNamed(name)->value.Assign(WideText(text));
}
void SetInt(CNameValueList& parameters, const char* name, int32_t value) {
  parameters.AddNamed(name)->value.SetInt(value);
}

// A user reference that must resolve (16211); with `pid` not 0 the user
// must be a member of the project.
int32_t RequiredUser(Columns& columns, int32_t pid) {
  const int32_t user_id = FindImportUser(columns.row(), columns.position(), pid);
  if (user_id == 0) throw RowError{kErrorProjectImportUser};
  return user_id;
}

// "n" members after the count column, each a parameter named by the id.
void ReadMembers(Columns& columns, CNameValueList& parameters, int32_t pid) {
  if (!columns.HasNext()) return;
  const int32_t count = Number(columns.Next());
  for (int32_t i = 0; i < count; ++i) {
    parameters.AddNamed(std::to_string(RequiredUser(columns, pid)).c_str())
        ->value.Assign(CValue::True);
  }
}

// The model operations run here: the code one throws is the row's result.
template <class Operation>
int32_t RunCaught(Operation operation) {
  try {
    operation();
  } catch (int code) {
    return code;
  }
  return 0;
}

int32_t ImportProject(Columns& columns, const ImportContext& import) {
  CNameValueList parameters;
  SetText(parameters, "Name", RequiredText(columns));
  const CDate start = RequiredDate(columns, import.date_flags);
  const CDate end = RequiredDate(columns, import.date_flags);
  if (columns.HasNext() && !columns.Next().IsEmpty()) {
    if (!IsProjectAccessRestricted()) return kErrorProjectImportPrivate;
    parameters.AddNamed("Private")->value.Assign(CValue::True);
  }
  const CDate finish = OptionalDate(columns, import.date_flags);
  const CUString message = columns.HasNext() ? columns.Next() : CUString();
  if (!columns.HasNext()) return kErrorBlankText;
  SetInt(parameters, "UID", RequiredUser(columns, 0));
  ReadMembers(columns, parameters, 0);
  return RunCaught([&] {
    ModifyProject(import.pid, parameters, start, end);
    if (!message.IsEmpty()) SetProjectMessage(import.pid, message);
    if (IsCountingDate(finish)) SetProjectFinish(import.pid, finish);
  });
}

int32_t ImportTheme(Columns& columns, const ImportContext& import) {
  CNameValueList parameters;
  const CUString name = RequiredText(columns);
  SetText(parameters, "Name", name);
  const int32_t parent_id = FindThemeByPath(import.pid, RequiredText(columns));
  if (parent_id == 0) return kErrorProjectImportPath;
  SetInt(parameters, "Pos", parent_id);
  CScriptObject* existing = FindThemeByName(import.pid, parent_id, name);
  const CDate start = RequiredDate(columns, import.date_flags);
  const CDate end = RequiredDate(columns, import.date_flags);
  if (!columns.HasNext()) return kErrorBlankText;
  SetInt(parameters, "LID", RequiredUser(columns, import.pid));
  if (columns.HasNext()) SetText(parameters, "Memo", columns.Next());
  return RunCaught([&] {
    if (existing) {
      ModifyTheme(import.pid, existing->GetId(), parameters, start, end);
    } else {
      CreateTheme(import.pid, parameters, start, end);
    }
  });
}

int32_t ImportTask(Columns& columns, const ImportContext& import) {
  CNameValueList parameters;
  const CUString name = RequiredText(columns);
  SetText(parameters, "Name", name);
  const int32_t parent_id = FindThemeByPath(import.pid, RequiredText(columns));
  if (parent_id == 0) return kErrorProjectImportPath;
  SetInt(parameters, "Pos", parent_id);
  CScriptObject* existing = FindTaskByName(import.pid, parent_id, name);
  const CDate start = RequiredDate(columns, import.date_flags);
  const CDate end = RequiredDate(columns, import.date_flags);
  const CDate actual_start = OptionalDate(columns, import.date_flags);
  const CDate actual_finish = OptionalDate(columns, import.date_flags);
  if (columns.HasNext()) SetText(parameters, "Memo", columns.Next());
  CObjectCollection* items =
      GetObjectCollection(GetProjectRecord(import.pid, 0)->GetObject("Items"));
  for (CScriptObject* item : CollectMembers(items)) {
    if (!columns.HasNext()) break;
    SetText(parameters, ("Item" + std::to_string(item->GetId())).c_str(), columns.Next());
  }
  ReadMembers(columns, parameters, import.pid);
  return RunCaught([&] {
    if (existing) {
      ModifyTask(import.pid, existing->GetId(), parameters, start, end, actual_start,
                 actual_finish);
      return;
    }
    const int32_t task_id = CreateTask(import.pid, parameters, start, end);
    if (IsCountingDate(actual_start)) SetTaskStart(import.pid, task_id, actual_start);
    if (IsCountingDate(actual_finish)) SetTaskFinish(import.pid, task_id, actual_finish);
  });
}

int32_t ImportItem(const CArgList& row, const ImportContext& import) {
  if (row.GetCount() < 4) return kErrorBlankText;
  Columns columns(row, 1);
  const CUString name = columns.Next();
  const CUString type = columns.Next();
  const int32_t cols = Number(columns.Next());
  const int32_t rows = columns.HasNext() ? Number(columns.Next()) : 1;
  return RunCaught([&] { AddProjectItem(import.pid, name, type, cols, rows); });
}

int32_t ImportLink(const CArgList& row, const ImportContext& import) {
  if (row.GetCount() < 3) return kErrorBlankText;
  Columns columns(row, 1);
  const CUString name = columns.Next();
  const CUString url = columns.Next();
  const bool blank = columns.HasNext() && !columns.Next().IsEmpty();
  return RunCaught([&] { AddLink(import.pid, name, url, blank); });
}

bool KindIs(const CUString& kind, const char16_t* name) { return kind.CompareNoCase(name) == 0; }

int32_t ImportRow(const CArgList& row, const ImportContext& import) {
  Columns columns(row);
  const CUString kind = columns.HasNext() ? columns.Next() : CUString();
  if (kind.IsEmpty()) return 0;
  if (KindIs(kind, u"Project")) return ImportProject(columns, import);
  if (KindIs(kind, u"Theme") || KindIs(kind, u"Job")) return ImportTheme(columns, import);
  if (KindIs(kind, u"Task")) return ImportTask(columns, import);
  if (KindIs(kind, u"Item")) return import.is_new ? ImportItem(row, import) : 0;
  if (KindIs(kind, u"Link")) return import.is_new ? ImportLink(row, import) : 0;
  return kErrorProjectImportUnknownRow;
}

// The file an import reads: the importing user's own upload,
// "Personal/<user id>/ProjectImport", so two users importing at once never
// read or replace each other's file.
constexpr const char* kImportDirectory = "Personal";
constexpr const char* kImportFile = "ProjectImport";

std::string ImportFileName(int32_t user_id) {
  return std::to_string(user_id) + "/" + kImportFile;
}

// A parameter the rows read while the import runs, and which leaves the
// request's parameters again however the import ends. A pair of the name
// that is already there (a page's empty "PID") takes the value for that
// time, since the rows read the first pair of a name.
class ImportParameter {
 public:
  ImportParameter(CNameValueList& parameters, const char* name, const CValue& value)
      : parameters_(parameters) {
    pair_ = parameters.Find(name);
    if (pair_) {
      saved_.Assign(pair_->value);
    } else {
      pair_ = parameters.AddNamed(name);
      appended_ = true;
    }
    pair_->value.Assign(value);
  }
  ~ImportParameter() {
    if (!appended_) {
      pair_->value.Assign(saved_);
      return;
    }
    for (int32_t i = 0; i < parameters_.GetCount(); ++i) {
      if (parameters_.GetAt(i) == pair_) {
        parameters_.RemoveAt(i);
        return;
      }
    }
  }
  ImportParameter(const ImportParameter&) = delete;
  ImportParameter& operator=(const ImportParameter&) = delete;

 private:
  CNameValueList& parameters_;
  CNameValuePair* pair_ = nullptr;
  CValue saved_;
  bool appended_ = false;
};

// A failed import commits nothing, so the removal the driver queued never
// runs: the file goes now, and no later import can read it.
void RemoveImportFile() {
  COffice* root = GetRoot();
  if (auto* office = dynamic_cast<CGroupwareOffice*>(root)) office->GetCsvFile().Close();
  CPathParts parts{kImportDirectory, std::to_string(RequireProjectUser()), kImportFile};
  std::string path;
  if (root->GetFilePaths().BuildFilePath(parts, path, false)) platform::RemoveFile(path);
}

// Opens the "Project" database, which must be writable: its exclusive
// hold lasts to the commit, so a second import waits until this one is
// done.
void RequireProjectDatabaseWritable() {
  GetProjectModuleRoot();
  CDatabaseEntry* entry = GetRoot()->GetDatabaseEntry("Project");
  if (!entry || !entry->database.IsOpen() ||
      entry->database.GetMode() <= CObjectDatabase::kModeReadOnly) {
    throw kErrorCommitFailed;
  }
}

}  // namespace

int32_t ImportProjectRow(CArgList& row, void* parameters) {
  const auto* list = static_cast<const CNameValueList*>(parameters);
  if (!list || list->GetValue("PID").IsEmpty()) return -1;
  ImportContext import;
  import.pid = list->GetValue("PID").AsLong();
  import.is_new = !list->GetValue("New").IsEmpty();
  import.date_flags = list->GetValue("DateParseFormat").AsInt();
  try {
    return ImportRow(row, import);
  } catch (const RowError& error) {
    return error.code;
  }
}

int32_t FindImportUser(const CArgList& row, int32_t& position, int32_t pid) {
  Columns columns(row, position);
  if (!columns.HasNext()) return 0;
  const CUString name = columns.Next();
  const int32_t user_id = columns.HasNext() ? Number(columns.Next()) : 0;
  position = columns.position();
  CScriptObject* user = FindOfficeUser(user_id, name);
  if (!user) return 0;
  // A user who never joined a project has no "Projects": nobody's member.
  if (pid != 0) {
    CObjectCollection* projects = GetRelationCollection(user, "Projects", 3);
    if (!projects || !projects->Contains(pid)) return 0;
  }
  return user->GetId();
}

int32_t FindThemeByPath(int32_t pid, const CUString& path) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  const std::u16string_view text = path.text();
  size_t start = 0;
  size_t end = text.find(u'\\');
  const std::u16string_view first = text.substr(0, end);
  if (first != CUString(record->GetProperty("Name").AsUString()).text()) return 0;
  CScriptObject* reached = record;
  while (end != std::u16string_view::npos) {
    start = end + 1;
    end = text.find(u'\\', start);
    const size_t length = end == std::u16string_view::npos ? end : end - start;
    // An object without themes below it names no further part either.
    reached =
        FindThemeByName(pid, reached->GetId(), CUString::FromUTF16(text.substr(start, length)));
    if (!reached) return 0;
  }
  return reached->GetId();
}

int32_t ImportProjectFile(CNameValueList& parameters) {
  RequireProjectDatabaseWritable();
  std::optional<ImportParameter> pid_parameter;
  std::optional<ImportParameter> new_parameter;
  if (parameters.GetValue("PID").IsEmpty()) {
    pid_parameter.emplace(parameters, "PID", CValue(NewProjectEntry()));
    new_parameter.emplace(parameters, "New", CValue::True);
  }
  const int32_t pid = parameters.GetValue("PID").AsLong();
  const std::string file = ImportFileName(RequireProjectUser());
  GetRoot()->GetFileOperations().Run();
  {
    platform::ScopeExit remove([] { RemoveImportFile(); });
    const int32_t refused =
        ImportCSV(nullptr, kImportDirectory, file.c_str(), 0, &ImportProjectRow, &parameters);
    if (refused != 0) throw kErrorProjectImportRefused;
    remove.Dismiss();
  }
  if (CValue(GetProjectRecord(pid, 0)->GetProperty("Name")).IsEmpty()) {
    throw kErrorProjectImportNoName;
  }
  return pid;
}
