/*
 * Answers the names and functions that pages ask of the root object, and holds back the "Office"
 * database until one of them needs it. GetObject opens it on demand through OpenOffice.
 * CloseOffice gives it up early and sets office_closed_, after which GetObject answers nothing
 * from it until ReopenOffice clears that flag. The current user is a record of that database, so
 * closing has to drop the pointer as well. Invoke and GetProperty compare names in turn and pass
 * unknown ones to the request layer.
 */
#include "framework/office/office.h"

#include "framework/office/form_tokens.h"

#include "framework/office/record_stamps.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// A static inside the function is initialised on first use, so the pointer is valid even for a
// caller that runs during static construction.
COffice*& Root() {
  static COffice* root = nullptr;
  return root;
}

}  // namespace

COffice* GetRoot() { return Root(); }

COffice::COffice() { Root() = this; }

// The comparison keeps a destroyed object from clearing the pointer when another one has been
// constructed and published since.
COffice::~COffice() {
  if (Root() == this) Root() = nullptr;
}

// Does not look at office_closed_: callers that must respect an early close test the flag first,
// as GetObject does.
bool COffice::OpenOffice() {
  if (office_.database.IsOpen()) return true;
  return OpenDatabase(office_, 0, nullptr, office_mirror_check_) != 0;
}

// Without clearing the flag, GetObject would go on answering null although the database is open
// again.
bool COffice::ReopenOffice() {
  office_closed_ = 0;
  return OpenOffice();
}

void COffice::CloseOffice() {
  // Read before the database closes, because the id comes from the user's record;
  // PrepareRefusedFormView later finds the user again by it.
  closed_user_id_ = GetCurrentUserId();
  office_.database.Close();
  current_user_ = nullptr;
  office_closed_ = 1;
}

CScriptObject* COffice::GetObject(const char* name) {
  // Answered ahead of the closed test and without opening anything, so asking who is signed in
  // costs no database; null when nobody is.
  if (NameEquals(name, "Login")) return current_user_;
  if (CScriptObject* object = CRequestContext::GetObject(name)) return object;
  // After a database was held past the wait limit the request only shows
  // its error page, whose names must not wait for "Office" once more.
  if (office_closed_ || HasDatabaseWaitedOut() || !OpenOffice()) return nullptr;
  return office_.database.GetRootObject(name);
}

const CValue& COffice::Invoke(const char* name, CValueCollection* arguments) {
  if (NameEquals(name, "CloseDatabase")) {
    // A POST keeps its databases to the commit.
    if (IsPost() || !arguments || arguments->GetCount() < 1) return CValue::Null;
    const char* database_name = arguments->Item(0).AsText();
    if (NameEquals(database_name, "Office")) {
      CloseOffice();
    } else {
      CloseModuleDatabase(database_name);
    }
    return CValue::Null;
  }
  if (NameEquals(name, "FileDownload")) {
    // A download may take long; a reading request lets others write.
    if (!IsPost()) CloseOffice();
    const int32_t count = arguments ? arguments->GetCount() : 0;
    if (count < 4) return CValue::Null;
    // The sixth argument is the name the file is saved under.
    std::string texts[6];
    // With four arguments texts[4] and texts[5] stay empty; a seventh argument is ignored.
    for (int32_t i = 0; i < count && i < 6; ++i) texts[i] = arguments->Item(i).AsText();
    SendStoredFile(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]);
    return CValue::Null;
  }
  if (NameEquals(name, "Readable")) {
    CScriptObject* record =
        arguments && arguments->GetCount() >= 1 ? arguments->Item(0).AsObject() : nullptr;
    // No record answers Null here, whereas IsReadable would call a null record readable.
    if (!record) return CValue::Null;
    return IsReadable(record) ? CValue::True : CValue::False;
  }
  if (NameEquals(name, "Access")) {
    CheckPageAccess(arguments);
    return CValue::Null;
  }
  if (NameEquals(name, "EditStamp")) {
    CScriptObject* record =
        arguments && arguments->GetCount() >= 1 ? arguments->Item(0).AsObject() : nullptr;
    // The function returns a reference, so the number is put in the shared CValue::Result, which
    // outlives the call but can be overwritten by a later one.
    CValue::Result = CValue(EditStampOf(record));
    return CValue::Result;
  }
  // For a page that saves a record through its own assignments: the check
  // before the first, the count after the last.
  if (NameEquals(name, "CheckEditStamp") || NameEquals(name, "CountChange")) {
    CScriptObject* record =
        arguments && arguments->GetCount() >= 1 ? arguments->Item(0).AsObject() : nullptr;
    if (!record) return CValue::Null;
    // A stale stamp leaves through an exception, so the page's assignments after this call do not
    // run.
    if (NameEquals(name, "CheckEditStamp")) {
      CheckEditStamp(record);
    } else {
      CountChange(record);
    }
    return CValue::Null;
  }
  return CRequestContext::Invoke(name, arguments);
}

const CValue& COffice::GetProperty(const char* name) {
  if (NameEquals(name, "EditedBy")) return edited_by_;
  if (NameEquals(name, "EditedAt")) return edited_at_;
  if (NameEquals(name, "EnteredPage")) return entered_target_;
  if (NameEquals(name, "FormToken")) {
    // Each read mints again and replaces the held text; a page that needs one token in two places
    // must keep the first answer.
    form_token_value_.SetText(MintFormToken().c_str());
    return form_token_value_;
  }
  return CRequestContext::GetProperty(name);
}

void COffice::CloseModuleDatabase(const char* name) {
  if (CObjectDatabase* database = GetDatabase(name)) database->Close();
}

CObjectDatabase* COffice::GetDatabase(const char* name) {
  CDatabaseEntry* entry = GetDatabaseEntry(name);
  return entry ? &entry->database : nullptr;
}

// GetDatabase resolves names through this virtual, so an override that knows more names extends it
// and CloseModuleDatabase too.
CDatabaseEntry* COffice::GetDatabaseEntry(const char* name) {
  return NameEquals(name, "Office") ? &office_ : nullptr;
}

// Leaves office_closed_ as it is, unlike CloseOffice, so this alone does not stop a later name
// from opening "Office" again.
void COffice::CloseAll() { office_.database.Close(); }

int32_t COffice::CanAccess(CScriptObject* record, const char* name) {
  if (NameEquals(name, "Group")) return IsReadable(record) ? 1 : 0;
  return 1;
}

// Any missing link refuses a private record. With "GID" 7 and current user 12, group 7 must be in
// "Groups", offer named lists and have a "Users" relation containing 12; "GID" 0 or nobody signed
// in refuses at once.
bool COffice::IsReadable(CScriptObject* record) {
  if (!record || record->GetProperty("Private").AsInt() == 0) return true;
  const int32_t group_id = record->GetProperty("GID").AsInt();
  if (group_id == 0 || !current_user_) return false;
  CObjectCollection* groups = GetObjectCollection(GetObject("Groups"));
  CScriptObject* group = groups ? groups->Get(group_id) : nullptr;
  auto* generic = group ? static_cast<CStoreObject*>(group->GetInterface(kInterfaceNamedLists))
                        : nullptr;
  if (!generic) return false;
  CObjectCollection* members = GetObjectCollection(generic->GetRelation("Users"));
  return members && members->Contains(current_user_->GetId());
}

int32_t COffice::CountUsers() {
  CObjectCollection* users = GetObjectCollection(GetObject("Users"));
  return users ? users->GetCount() : 0;
}

void COffice::CreatePersonalDatabase(CScriptObject*) {}

void COffice::RemoveUserData(CScriptObject*) {}

void COffice::RemoveAllPersonalData() {}
