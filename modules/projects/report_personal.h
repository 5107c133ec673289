// A user's own switches of the report pages, in the personal "Report"
// object (501 without a personal database): "View" ("Record"), the
// switches of the report list, and "Argument" ("Object"), free name/value
// pairs the pages keep.
#ifndef MODULES_PROJECTS_REPORT_PERSONAL_H_
#define MODULES_PROJECTS_REPORT_PERSONAL_H_

class CNameValueList;
class CValue;

// "Company", "Partner", "SetDate", "Time", "Member", the numbered field of
// each form item (from the parameter named by its id), "Creator", "CTime",
// "Modifier", "MTime" and "Comment", in this order; each takes its
// parameter, or the integer 0 when that is missing or empty.
void SetReportPersonalView(const CNameValueList& parameters);
// Removes every argument.
void ClearReportPersonalArgs();
// The argument's value; null when there is none. Makes nothing.
const CValue& GetReportPersonalArg(const char* name);
// Nothing for a blank name.
void SetReportPersonalArg(const char* name, const CValue& value);

#endif  // MODULES_PROJECTS_REPORT_PERSONAL_H_
