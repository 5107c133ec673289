// The integer errors of the reports. They are thrown as plain int and end
// the request with the error page, before anything is committed. The
// store's own codes (501 not found, 502 not made) come from
// store/base/store_errors.h.
#ifndef MODULES_PROJECTS_REPORT_ERRORS_H_
#define MODULES_PROJECTS_REPORT_ERRORS_H_

// Building a search's condition list ran out of memory.
constexpr int kErrorReportNoMemory = 2;
// Nobody is logged in where a command writes the "Report" database.
constexpr int kErrorReportNoUser = 10102;
// A form item without a name, a query with a blank name.
constexpr int kErrorReportBlankName = 10204;
// A report date that is not a valid calendar date.
constexpr int kErrorReportDate = 10401;
// A start or end time that is no time of day, or a start after the end.
constexpr int kErrorReportTimeRange = 10404;
// The user may not manage the reports (form, fixed items, managers).
constexpr int kErrorReportNotManager = 16701;
// The user may not read the report.
constexpr int kErrorReportNotReadable = 16702;
// A form item of a type the form does not know.
constexpr int kErrorReportItemType = 16704;
// A search value that does not fit its operator.
constexpr int kErrorReportConditionValue = 16705;

// At least one row of a report import was refused (its lines are in the
// request's "Errors").
constexpr int kErrorReportImportRefused = 16710;
// A row names a company sign that no company card holds.
constexpr int kErrorReportImportSign = 16712;

#endif  // MODULES_PROJECTS_REPORT_ERRORS_H_
