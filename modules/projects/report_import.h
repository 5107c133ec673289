// The import of reports from the CSV file that the importing user uploaded
// ("Personal/<user id>/ReportImport", so two users importing at once never
// read each other's file): each row is written through the current user's
// draft as a report entered by hand, with its companies and members added
// afterwards.
//
// Columns, each trimmed of blanks (U+0020), a missing one empty: subject,
// creator (a user name; nobody of that name gives author 0), group,
// creation time, companies ("sign/name" pieces split at ";"), partner
// (only while the form uses it), members (user names split at ";"), date,
// start and end (only while the form uses the time), one value per form
// item that is no file, private, notify (user names split at ";").
//
// A row answers 0 or its error: -1 no parameter list, 16712 a company
// sign no card holds, 10204 no company, no member, a required value or a
// blank company name, 10401 no valid date, 10404 an invalid time range,
// and the codes of the report entry. A row refused after its report was
// made keeps the report.
#ifndef MODULES_PROJECTS_REPORT_IMPORT_H_
#define MODULES_PROJECTS_REPORT_IMPORT_H_

#include <cstdint>

class CArgList;
class CValue;

// The row handler; `parameters` is the request-parameter list.
int32_t ImportReportRow(CArgList& row, void* parameters);
// A company entry of the report: 10204 for a blank name, 10401 for a
// report without a valid date when the card exists.
void AddReportCompany(int32_t report_id, int32_t company_id, const CValue& name);
// A member entry of the report (user id 0: somebody outside the office);
// 10204 for a blank name.
void AddReportMember(int32_t report_id, int32_t user_id, const CValue& name);
// The "ImportCSV" command: opens the "Report" database for writing, runs
// the request's queued file operations (so the import page may store the
// file in the same request) and imports the file, its first row skipped
// when `header_row` is set. 403 when the "Report" database cannot be
// written, 16710 when a row was refused or the file cannot be read; then
// the file is removed at once, as nothing is committed.
void ImportReportFile(int32_t header_row);

#endif  // MODULES_PROJECTS_REPORT_IMPORT_H_
