// The integer errors of the projects module and its reports, each number
// under one name. They are thrown as plain int and end the request with the
// error page, before anything is committed. Numbers the store and the
// framework name are used under those names, which this header brings
// along: kErrorOutOfMemory (a search's condition list ran out of memory),
// kErrorUnexpected (the directory of a draft's stored file could not be
// made), kErrorCommitFailed (a change of the "Office" database in a request
// that will not commit it, or an import in a request that cannot write the
// "Project" or "Report" database), kErrorObjectNotFound,
// kErrorObjectNotCreated, kErrorNotLoggedIn and kErrorBlankText (a name or
// leader that must be given is empty).
#ifndef MODULES_PROJECTS_PROJECTS_ERRORS_H_
#define MODULES_PROJECTS_PROJECTS_ERRORS_H_

#include "framework/office/office_errors.h"
#include "framework/request/request_errors.h"
#include "store/base/store_errors.h"

// A date is missing or not valid, the dates are out of order, or a task's
// start or finish lies after today; a report date that is not a valid
// calendar date.
constexpr int kErrorBadDate = 10401;
// A report's start or end time that is no time of day, or a start after
// the end.
constexpr int kErrorReportTimeRange = 10404;
// The user may not read or change this project.
constexpr int kErrorProjectAccess = 16201;
// A task would get a finish date but no start date.
constexpr int kErrorProjectFinishWithoutStart = 16202;
// A theme or task would lie outside its parent's planned dates, a node's
// new dates would no longer cover its children, or a task that never
// started is finished.
constexpr int kErrorProjectOutsideDates = 16203;
// An import left the project without a name.
constexpr int kErrorProjectImportNoName = 16204;
// An import refused one or more rows (their lines are in "Errors").
constexpr int kErrorProjectImportRefused = 16208;
// An imported row of a kind no importer knows.
constexpr int kErrorProjectImportUnknownRow = 16209;
// An imported user column names nobody, or nobody of the project.
constexpr int kErrorProjectImportUser = 16211;
// An imported parent path names no object of the project.
constexpr int kErrorProjectImportPath = 16212;
// An imported project asks to be private where projects cannot be.
constexpr int kErrorProjectImportPrivate = 16213;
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

#endif  // MODULES_PROJECTS_PROJECTS_ERRORS_H_
