// The records of the user-data import. The file moves one user's settings
// and personal data in, record by record; each record belongs to the module
// that keeps its data, which registers its handler under the record's name
// (as command objects register their factories), so administration, which
// runs the import, links no module.
//
// A handler reads its columns with the helpers below and writes through its
// module's accessors, which reach the imported user's personal database:
// the import has made it the request's "Personal" database and the user the
// current user for the time of the row. A record that does not fit is
// skipped; a handler throws only what ends the whole import.
#ifndef FRAMEWORK_MODULE_API_USER_DATA_RECORDS_H_
#define FRAMEWORK_MODULE_API_USER_DATA_RECORDS_H_

#include <cstdint>
#include <string>

class CArgList;
class CScriptObject;
class CUString;
class CValue;

// What one import knows of its user.
struct CUserDataImport {
  CScriptObject* user = nullptr;      // the Office user imported into
  CScriptObject* personal = nullptr;  // that user's "Personal" root object
};

using CUserDataRecordHandler = void (*)(const CArgList& row, CUserDataImport& import);

// Registers the handler of a record name; a later registration of the same
// name replaces it.
void RegisterUserDataRecord(const char* name, CUserDataRecordHandler handler);
// The handler of the record name (compared exactly), or null.
CUserDataRecordHandler FindUserDataRecord(const std::string& name);

// Registers at load time, from the module's own source.
struct TUserDataRecord {
  TUserDataRecord(const char* name, CUserDataRecordHandler handler) {
    RegisterUserDataRecord(name, handler);
  }
};

// --- columns, counted from 1 (the record name); past the row's end empty --------

const CUString& UserDataColumn(const CArgList& row, int32_t column);
// The column in the locale's encoding.
std::string UserDataText(const CArgList& row, int32_t column);
// The column read in the value text form ("ts.N", "da.Y.M.D", a number...).
CValue UserDataValue(const CArgList& row, int32_t column);
// text-or-remove: a non-empty column is stored as text, an empty one
// removes the property.
void SetTextOrRemove(CScriptObject* target, const char* name, const CArgList& row,
                     int32_t column);
// integer-or-remove: an integer in the value text form is stored, anything
// else removes the property.
void SetIntOrRemove(CScriptObject* target, const char* name, const CArgList& row,
                    int32_t column);

#endif  // FRAMEWORK_MODULE_API_USER_DATA_RECORDS_H_
