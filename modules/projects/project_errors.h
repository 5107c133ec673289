// The integer errors of the projects module. They are thrown as plain int
// and end the request with the error page, before anything is committed.
// The store's own codes (501 not found, 502 not made) come from
// store/base/store_errors.h.
#ifndef MODULES_PROJECTS_PROJECT_ERRORS_H_
#define MODULES_PROJECTS_PROJECT_ERRORS_H_

// The directory of a draft's stored file could not be made.
constexpr int kErrorProjectUnexpected = 101;
// A change of the "Office" database (the project list and its members) in
// a request that will not commit it ("rw=1" missing), or an import in a
// request that cannot write the "Project" database.
constexpr int kErrorProjectOfficeReadOnly = 403;
// Nobody is logged in.
constexpr int kErrorProjectNoUser = 10102;
// A name or leader that must be given is empty (project, theme, task,
// item definition, link, draft).
constexpr int kErrorProjectBlankName = 10204;
// A date is missing or not valid, the dates are out of order, or a task's
// start or finish lies after today.
constexpr int kErrorProjectDate = 10401;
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

#endif  // MODULES_PROJECTS_PROJECT_ERRORS_H_
