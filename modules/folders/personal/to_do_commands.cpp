#include "modules/folders/personal/to_do_commands.h"

#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/module_api/command_parameters.h"
#include "framework/templates/template.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/personal/to_do_item.h"
#include "modules/folders/personal/to_do_list.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

namespace {

TCommandFactory<CToDoCommands> commands_factory("ToDo");

std::vector<int32_t> IdParameters() {
  std::vector<int32_t> ids;
  CollectIntParams("ID", GetRequestParameters(), ids);
  return ids;
}

// What the page's "$name" stands for (its objects, the request parameters,
// its variables, the root's property); without a page (tools, tests) the
// request parameter.
const CValue& Resolved(const char* name) {
  if (CTemplate* page = GetPageTemplate()) return page->ResolveVariable(name);
  return Parameter(name);
}

// The texts of an item's fields, kept while the operation runs.
struct FormTexts {
  std::string name = Parameter("Name").AsText();
  std::string category = Parameter("Category").AsText();
  std::string memo = Parameter("Memo").AsText();
};

// The form's fields: the limit date first (10401 unless "NoLimit" or a
// valid "LimitDate"), then the texts and "Priority".
ToDoFields ReadFields(const FormTexts& texts) {
  ToDoFields fields;
  if (IntParameter("NoLimit") == 0 && !IsValidToDoDate(Resolved("LimitDate"), &fields.limit_date)) {
    throw kErrorBadDate;
  }
  fields.name = texts.name.c_str();
  fields.category = texts.category.c_str();
  fields.memo = texts.memo.c_str();
  fields.priority = IntParameter("Priority");
  return fields;
}

}  // namespace

const CToDoCommands::Command CToDoCommands::kCommandList[] = {
    {"Entry", &CToDoCommands::Entry},
    {"Modify", &CToDoCommands::Modify},
    {"Finish", &CToDoCommands::Finish},
    {"CancelFinished", &CToDoCommands::CancelFinished},
    {"Delete", &CToDoCommands::Delete},
    {"SetUserCategory", &CToDoCommands::SetUserCategory},
};
const TCommandTable<CToDoCommands::Command> CToDoCommands::kCommands(kCommandList);

const CValue& CToDoCommands::Invoke(const char* name, CValueCollection*) {
  const Command* command = kCommands.Find(name);
  if (command == nullptr) return CValue::Null;
  // Every command changes the user's list.
  RequirePost();
  return (this->*command->handler)();
}

const CValue& CToDoCommands::Entry() {
  const FormTexts texts;
  const ToDoFields fields = ReadFields(texts);
  CValue::Result.SetInt(AddToDoItem(fields, false));
  return CValue::Result;
}

const CValue& CToDoCommands::Modify() {
  const FormTexts texts;
  const ToDoFields fields = ReadFields(texts);
  ModifyToDoItem(IntParameter("ID"), fields, IntParameter("Finished") != 0);
  return CValue::Null;
}

const CValue& CToDoCommands::Finish() {
  SetToDoItemsFinished(IdParameters(), true);
  return CValue::Null;
}

const CValue& CToDoCommands::CancelFinished() {
  SetToDoItemsFinished(IdParameters(), false);
  return CValue::Null;
}

const CValue& CToDoCommands::Delete() {
  DeleteToDoItems(IdParameters());
  return CValue::Null;
}

const CValue& CToDoCommands::SetUserCategory() {
  const std::string text = Parameter("Category").AsText();
  SetToDoCategories(text.c_str());
  return CValue::Null;
}
