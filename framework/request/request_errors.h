// The integer error codes of reading and running a request, each number
// under one name; the rooms above use these names for these numbers. The
// store's (store/base/store_errors.h) and the files' (files_errors.h) are
// used by their names there.
#ifndef FRAMEWORK_REQUEST_REQUEST_ERRORS_H_
#define FRAMEWORK_REQUEST_REQUEST_ERRORS_H_

// A file could not be read or written.
constexpr int kErrorFile = 3;
// A position in a file could not be reached.
constexpr int kErrorFileSeek = 4;
// A database refused its commit: nothing of the request was kept.
constexpr int kErrorCommitFailed = 403;
// A request another site made the browser send (request_origin.h).
constexpr int kErrorCrossSiteRequest = 10106;

#endif  // FRAMEWORK_REQUEST_REQUEST_ERRORS_H_
