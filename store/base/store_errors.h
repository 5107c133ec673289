// The integer error codes the object store throws, each number under one
// name. They travel up to the request's error handling, which turns them
// into error pages; the rooms and modules above use these names for these
// numbers.
#ifndef STORE_BASE_STORE_ERRORS_H_
#define STORE_BASE_STORE_ERRORS_H_

// Data that is not there or out of range: a map node that cannot be loaded,
// an enumerator asked past its end, an hour above 24 for a 12-hour clock.
constexpr int kErrorMissingNode = 1;
// Memory or a record could not be had.
constexpr int kErrorOutOfMemory = 2;
// An object too large for one record.
constexpr int kErrorObjectTooLarge = 5;
// Something that cannot happen did: conflicting flags, a broken invariant.
constexpr int kErrorUnexpected = 101;
// A page template or a method's arguments do not fit (shown as a template
// syntax error).
constexpr int kErrorTemplate = 301;
// The object asked for does not exist.
constexpr int kErrorObjectNotFound = 501;
// An object could not be made or stored.
constexpr int kErrorObjectNotCreated = 502;
// A zone text that names no rule the system knows.
constexpr int kErrorBadZoneText = 8193;
// A zone text whose daylight-saving part is not valid.
constexpr int kErrorBadDaylightName = 8194;
// A required text is empty.
constexpr int kErrorBlankText = 10204;
// A file name that is not an image's.
constexpr int kErrorNotImageFileName = 14002;

#endif  // STORE_BASE_STORE_ERRORS_H_
