// The integer error codes of the template language besides the store's
// kErrorTemplate (a syntax error), each number under one name.
#ifndef FRAMEWORK_TEMPLATES_TEMPLATES_ERRORS_H_
#define FRAMEWORK_TEMPLATES_TEMPLATES_ERRORS_H_

// A composite time with hour 24 and later fields.
constexpr int kErrorCompositeTime = 10404;

#endif  // FRAMEWORK_TEMPLATES_TEMPLATES_ERRORS_H_
