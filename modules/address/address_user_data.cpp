// The user-data record of the address book: a user's own values of the
// user-list fields the office defined.
#include <string>

#include "framework/formats/arg_list.h"
#include "framework/module_api/user_data_records.h"
#include "modules/address/address_records.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"

namespace {

// Column 2 names the field, column 3 is not used, column 4 is the value:
// an empty one removes the user's value.
void UserList(const CArgList& row, CUserDataImport& import) {
  CScriptObject* field = GetMemberObject(GetAddressItems(2), UserDataText(row, 2).c_str());
  if (field == nullptr) return;
  auto* items = dynamic_cast<CRecord*>(GetChildObject(import.user, "Items", 0, "Record"));
  if (items == nullptr) return;
  const CUString& value = UserDataColumn(row, 4);
  if (value.IsEmpty()) {
    items->RemoveField(field->GetId());
    return;
  }
  CValue text;
  text.SetUString(value);
  items->SetField(field->GetId(), text);
}

const TUserDataRecord kRecord{"UserList", &UserList};

}  // namespace
