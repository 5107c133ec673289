// The user-data record that web mail keeps: the signatures.
#include "framework/formats/arg_list.h"
#include "framework/module_api/user_data_records.h"
#include "modules/mail/mail_settings.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/records/store_access.h"

namespace {

// Appends a signature with text-or-remove "Name" and "Data".
void Signature(const CArgList& row, CUserDataImport&) {
  CScriptObject* list = GetMailSignatures();
  CScriptObject* signature = CreateObjectIn("Object", list);
  if (!GetObjectCollection(list)->AddTail(signature)) throw kErrorObjectNotCreated;
  SetTextOrRemove(signature, "Name", row, 2);
  SetTextOrRemove(signature, "Data", row, 3);
}

const TUserDataRecord kRecords[] = {{"PersonalMailSignature", &Signature}};

}  // namespace
