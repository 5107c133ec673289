// The integer error codes the object store throws. They travel up to the
// request's error handling, which turns them into error pages.
#ifndef STORE_BASE_STORE_ERRORS_H_
#define STORE_BASE_STORE_ERRORS_H_

constexpr int kErrorMissingNode = 1;
constexpr int kErrorOutOfMemory = 2;
constexpr int kErrorObjectTooLarge = 5;
constexpr int kErrorObjectNotFound = 501;
constexpr int kErrorObjectNotCreated = 502;
constexpr int kErrorBlankText = 10204;
constexpr int kErrorNotImageFileName = 14002;

#endif  // STORE_BASE_STORE_ERRORS_H_
