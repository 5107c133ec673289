// The integer errors of the projects module. They are thrown as plain int
// and end the request with the error page, before anything is committed.
// The store's own codes (501 not found, 502 not made) come from
// store/store_errors.h.
#ifndef MODULES_PROJECTS_PROJECT_ERRORS_H_
#define MODULES_PROJECTS_PROJECT_ERRORS_H_

// The directory of a draft's stored file could not be made.
constexpr int kErrorProjectUnexpected = 101;
// A name that must be given is empty (item definition, link, draft).
constexpr int kErrorProjectBlankName = 10204;
// A theme or task would lie outside its parent's planned dates.
constexpr int kErrorProjectOutsideDates = 16203;

#endif  // MODULES_PROJECTS_PROJECT_ERRORS_H_
