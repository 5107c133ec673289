// CFormImport: reads a form-definition file, one CSV line at a time, into
// a new form: the form's own fields, its route steps with their default
// members, and its items.
//
// Two layouts are read. The headed one (as the export writes it) starts
// with the version line (form_file_export.h); then the form line (Name,
// folder name, Explain, Detail, MakeUID, MakeTime, RenewUID, TimeStamp),
// the subject line, one line per route step (name, step code, member ids),
// the "[Items]" line and one line per item. The plain one has no header:
// a form line of exactly seven fields (as the headed one without Detail),
// one route line of (step name, member id) pairs, then the item lines.
// Every field is trimmed of blanks (U+0020) before use; only the header
// and "[Items]" are compared as they stand.
//
// An item line is: the item's id in the file (a key for the calculations
// further down, never stored), Name, the type name (any case), then the
// fields of that type; the line may end after any field and the item keeps
// what was read. A count in a line (choices, sum terms) is only a bound of
// the fields that follow, never a size to reserve.
//
// One object serves one import of one request: the command makes it, runs
// ImportFormCSV and hands ImportFormCsvLine to the CSV import driver with
// the object as its data. Lines answer 0 or their error: 16323 a line the
// layout does not allow (every line after a bad first one, an item line of
// fewer than three fields, an unknown calculation kind), 16324 an unknown
// item type, 16325 fewer choices or sum terms than counted, 10204 a blank
// form, step or item name, 10401 a date default that is no date, 502 a form
// that is gone. Errors of the store are thrown.
#ifndef MODULES_WORKFLOW_FORM_FILE_IMPORT_H_
#define MODULES_WORKFLOW_FORM_FILE_IMPORT_H_

#include <cstdint>

#include "modules/workflow/item_values.h"

class CArgList;
class CFormFileLine;
class CNameValueList;
class CScriptObject;

class CFormImport {
 public:
  enum Layout : int32_t { kLayoutUnset = 0, kLayoutPlain = 4, kLayoutHeaded = 5 };

  // `parameters` (the request's) give "DateParseFormat" and must outlive
  // the import.
  explicit CFormImport(const CNameValueList& parameters) : parameters_(parameters) {}

  // Managers only (10102, 16308): forgets every earlier line, makes the
  // new form at the end of "Forms" and answers its id.
  int32_t ImportFormCSV();
  // One line of the file: 0, or the line's error code.
  int32_t ImportLine(const CArgList& fields);
  // The import driver's row callback; `data` is the CFormImport.
  static int32_t ImportFormCsvLine(CArgList& fields, void* data);

  int32_t GetFormId() const { return form_id_; }
  int32_t GetLayout() const { return layout_; }

 private:
  int32_t ImportFormDefinition(CFormFileLine& line, int32_t date_flags);
  int32_t ImportRouteTitle(CFormFileLine& line, int32_t date_flags);
  int32_t ImportFormItem(CFormFileLine& line, CScriptObject* form, int32_t date_flags);
  // The form line of either layout (the headed one has Detail).
  int32_t ImportFormLine(CFormFileLine& line, CScriptObject* form, int32_t date_flags);
  // A step line of the headed layout.
  int32_t ImportStepLine(CFormFileLine& line, CScriptObject* form);
  // The import's form in "Forms"; null when it is gone.
  CScriptObject* FindForm() const;

  const CNameValueList& parameters_;
  int32_t line_count_ = 0;
  int32_t layout_ = kLayoutUnset;
  int32_t form_id_ = 0;
  bool items_section_ = false;
  bool decision_seen_ = false;
  ItemIdMap id_map_;
};

#endif  // MODULES_WORKFLOW_FORM_FILE_IMPORT_H_
