// The integer error codes of what modules build on, each number under one
// name.
#ifndef FRAMEWORK_MODULE_API_MODULE_API_ERRORS_H_
#define FRAMEWORK_MODULE_API_MODULE_API_ERRORS_H_

// The user's account names no mail server to send by.
constexpr int kErrorNoMailServer = 11111;

#endif  // FRAMEWORK_MODULE_API_MODULE_API_ERRORS_H_
