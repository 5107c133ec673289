// The commands of the form-definition file: the export's fixed pieces and
// the import of an uploaded file.
#include <string>

#include "framework/files/uploaded_files.h"
#include "framework/groupware/csv_import.h"
#include "framework/groupware/groupware_office.h"
#include "modules/workflow/command_support.h"
#include "modules/workflow/form_file_export.h"
#include "modules/workflow/form_file_import.h"
#include "modules/workflow/workflow_commands.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "store/base/store_errors.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// Where an imported file is kept until the import has read it:
// "WorkFlow/FormImport/<user id>", the importing user's own, so two
// managers importing at once never read each other's file. The files of
// works lie in "WorkFlow" named by their record ids, so the import keeps
// to a directory of its own that no record id can name.
constexpr const char* kModuleDirectory = "WorkFlow";
constexpr const char* kImportDirectory = "FormImport";

}  // namespace

using namespace workflow_command;

const CValue& CWorkFlowCommands::FormExportVer(CValueCollection*) {
  CValue::Result.SetText(kFormFileVersion);
  return CValue::Result;
}

const CValue& CWorkFlowCommands::FormExportItemsLabel(CValueCollection*) {
  CValue::Result.SetText(kFormFileItemsLabel);
  return CValue::Result;
}

const CValue& CWorkFlowCommands::FormExportParallelType(CValueCollection* arguments) {
  if (Count(arguments) < 2) throw kErrorObjectNotFound;
  return IntResult(
      ::FormExportParallelType(arguments->GetAt(0).AsInt(), arguments->GetAt(1).AsInt()));
}

const CValue& CWorkFlowCommands::ImportFormCSV(CValueCollection*) {
  // Checked before the upload is written anywhere.
  RequireManager();
  const int32_t user_id = RequireUserId();
  const CUploadedFile& upload = GetUploadedFile();
  auto* root = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (!root) throw kErrorObjectNotFound;
  root->GetFileQueue().QueueWrite(&upload, kModuleDirectory, kImportDirectory, user_id, 0);
  root->GetFileOperations().Run();

  CFormImport import(Parameters());
  const int32_t form_id = import.ImportFormCSV();
  const std::string directory = std::string(kModuleDirectory) + "/" + kImportDirectory;
  const int32_t failed = ImportCSV("WorkFlow", directory.c_str(), std::to_string(user_id).c_str(),
                                   0, &CFormImport::ImportFormCsvLine, &import,
                                   CsvEmptyRows::kHandOn);
  if (failed < 0) throw kErrorObjectNotFound;
  if (failed > 0) throw kErrorImportFailed;
  return IntResult(form_id);
}
