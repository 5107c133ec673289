// The integer error codes of reading files in their formats, each number
// under one name.
#ifndef FRAMEWORK_FORMATS_FORMATS_ERRORS_H_
#define FRAMEWORK_FORMATS_FORMATS_ERRORS_H_

// A CSV file separated by semicolons: refused whole, with the row that shows it.
constexpr int kErrorSemicolonSeparated = 10305;

#endif  // FRAMEWORK_FORMATS_FORMATS_ERRORS_H_
