// CReport ("Report"): one report, and the user's report draft. It stores
// nothing beyond the generic record: its fixed fields are properties
// ("Subject", "SetDate", "Private", the stamps, ...), the values of the
// form's items are its numbered fields (field number = item id), and its
// lists are children ("Companies", "Members", "Comments" of "Object"s,
// "Files", "Subscribes", "Notify") with the relation "Receivers".
//
// Templates may also read:
// - "Company": the "Name" of the first company, followed by "+" when
//   there are more; empty text without companies.
// - "Comment": every comment in list order as its "Contents", "(", its
//   "User", ")" and a line feed; empty text without comments.
// - "Readable": true or null for the request's current user (IsReadable).
// Reading creates nothing and throws nothing.
#ifndef MODULES_PROJECTS_REPORT_RECORDS_H_
#define MODULES_PROJECTS_REPORT_RECORDS_H_

#include "store/objects/value.h"
#include "store/records/record.h"

class CReport : public CRecord {
 public:
  using CRecord::CRecord;

  const char* GetClassName() override { return "Report"; }
  const CValue& GetProperty(const char* name) override;

  // Nobody logged in: false. A report that is not "Private": true.
  // Otherwise only its author ("UID"), a user of its "Notify" list and a
  // user among its "Members" may read it.
  bool IsReadable();
};

// Whether the object is a report the current user may read (false for
// null and for objects that are no report and answer no "Readable").
bool IsReportReadable(CScriptObject* report);

#endif  // MODULES_PROJECTS_REPORT_RECORDS_H_
