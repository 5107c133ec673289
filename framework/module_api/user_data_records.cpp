/*
 * Keeps the table that leads from a record name to its import handler, and gives handlers their
 * column readers and property writers. Registration fills the table before the import looks names
 * up, and the helpers then all fetch their field through UserDataColumn.
 */
#include "framework/module_api/user_data_records.h"

#include <map>

#include "framework/formats/arg_list.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

namespace {

// The map is built on first use, so a TUserDataRecord constructed during static initialisation
// finds it ready whichever source file is initialised first.
std::map<std::string, CUserDataRecordHandler>& Handlers() {
  static std::map<std::string, CUserDataRecordHandler> handlers;
  return handlers;
}

}  // namespace

void RegisterUserDataRecord(const char* name, CUserDataRecordHandler handler) {
  Handlers()[name] = handler;
}

CUserDataRecordHandler FindUserDataRecord(const std::string& name) {
  auto found = Handlers().find(name);
  return found != Handlers().end() ? found->second : nullptr;
}

const CUString& UserDataColumn(const CArgList& row, int32_t column) {
  // Columns count from 1 and NextArg from 0, so column 1, the record name, is position 0.
  int32_t position = column - 1;
  return CArgList::NextArg(row, position);
}

std::string UserDataText(const CArgList& row, int32_t column) {
  CUString field = UserDataColumn(row, column);
  return field.ToLocal();
}

CValue UserDataValue(const CArgList& row, int32_t column) {
  CValue value;
  value.ParseUString(UserDataColumn(row, column));
  return value;
}

void SetTextOrRemove(CScriptObject* target, const char* name, const CArgList& row,
                     int32_t column) {
  const CUString& field = UserDataColumn(row, column);
  if (field.GetLength() == 0) {
    target->ResetProperty(name);
  } else {
    target->SetPropertyUString(name, field);
  }
}

void SetIntOrRemove(CScriptObject* target, const char* name, const CArgList& row,
                    int32_t column) {
  const CValue value = UserDataValue(row, column);
  // The type decides, not the text's length: "12" is stored, while an empty column or a date
  // removes the property.
  if (value.GetType() == CValue::kInt) {
    target->SetPropertyInt(name, value.AsInt());
  } else {
    target->ResetProperty(name);
  }
}
