// The integer error codes of the groupware root object and the CSV import,
// each number under one name.
#ifndef FRAMEWORK_GROUPWARE_GROUPWARE_ERRORS_H_
#define FRAMEWORK_GROUPWARE_GROUPWARE_ERRORS_H_

// A CSV file ends inside quotes: the closing double quote of a field is missing.
constexpr int kErrorUnterminatedQuote = 10303;

#endif  // FRAMEWORK_GROUPWARE_GROUPWARE_ERRORS_H_
