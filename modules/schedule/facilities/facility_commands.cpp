/*
 * Turns the parameters of a template's Facility command into calls on the facility functions.
 * Invoke looks the name up in kCommands, and the handler found there reads its parameters and
 * calls the function behind it. Add, AddGroup and ImportCSV answer a number, the other handlers
 * null. Errors thrown by the called functions are not caught here, so a refused change does not
 * end in a null answer.
 */
#include "modules/schedule/facilities/facility_commands.h"

#include "framework/groupware/csv_import.h"
#include "framework/module_api/command_parameters.h"
#include "modules/schedule/facilities/facilities.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

namespace {

TCommandFactory<CFacilityCommands> commands_factory("Facility");

// The parameter's text in the locale's encoding, as a text value.
CValue TextParameter(const char* name) {
  CValue text;
  text.SetText(Parameter(name).AsText());
  return text;
}

}  // namespace

const CFacilityCommands::Command CFacilityCommands::kCommandList[] = {
    {"Add", &CFacilityCommands::Add},
    {"Modify", &CFacilityCommands::Modify},
    {"Delete", &CFacilityCommands::Delete},
    {"DeleteAll", &CFacilityCommands::DeleteAll},
    {"AddGroup", &CFacilityCommands::AddGroup},
    {"ModifyGroup", &CFacilityCommands::ModifyGroup},
    {"DeleteGroup", &CFacilityCommands::DeleteGroup},
    {"DeleteAllGroup", &CFacilityCommands::DeleteAllGroup},
    {"ImportCSV", &CFacilityCommands::ImportCSV},
};
// Static objects of one source file are initialised in the order of their definitions, so the list
// stands above the table built from it.
const TCommandTable<CFacilityCommands::Command> CFacilityCommands::kCommands(kCommandList);

const CValue& CFacilityCommands::Invoke(const char* name, CValueCollection*) {
  return kCommands.Run(this, name);
}

const CValue& CFacilityCommands::Add() {
  return IntResult(
      AddFacility(TextParameter("Name"), TextParameter("Memo"), IntParameter("GID")));
}

const CValue& CFacilityCommands::Modify() {
  ModifyFacility(IntParameter("ID"), TextParameter("Name"), TextParameter("Memo"),
                 IntParameter("GID"));
  return CValue::Null;
}

const CValue& CFacilityCommands::Delete() {
  // The list's answer is dropped, so an unknown ID, for which it is 0, also answers null.
  DeleteFacility(IntParameter("ID"));
  return CValue::Null;
}

const CValue& CFacilityCommands::DeleteAll() {
  DeleteAllFacilities();
  return CValue::Null;
}

const CValue& CFacilityCommands::AddGroup() {
  return IntResult(AddFacilityGroup(TextParameter("Name")));
}

const CValue& CFacilityCommands::ModifyGroup() {
  ModifyFacilityGroup(IntParameter("GID"), TextParameter("Name"));
  return CValue::Null;
}

const CValue& CFacilityCommands::DeleteGroup() {
  DeleteFacilityGroup(IntParameter("GID"));
  return CValue::Null;
}

const CValue& CFacilityCommands::DeleteAllGroup() {
  DeleteAllFacilityGroups();
  return CValue::Null;
}

const CValue& CFacilityCommands::ImportCSV() {
  // The rows change office-wide data: checked once, before any row.
  RequireFacilityChange();
  // The leading :: picks the free function, which the member of the same name would otherwise
  // hide.
  const int32_t refused =
      ::ImportCSV(nullptr, "Calendar", "Facility", IntParameter("ItemName"), ImportFacilityRow,
                  nullptr);
  // A negative answer means the import as a whole failed; zero or more is the number of refused
  // rows.
  if (refused < 0) throw kErrorObjectNotFound;
  return IntResult(refused);
}
