// The integer error codes of the office layer: sign-in, access, the
// administrator, edit stamps and form tokens, each number under one name;
// the rooms above use these names for these numbers.
#ifndef FRAMEWORK_OFFICE_OFFICE_ERRORS_H_
#define FRAMEWORK_OFFICE_OFFICE_ERRORS_H_

// The account or the password is not correct.
constexpr int kErrorLoginFailed = 10101;
// The request needs a signed-in user.
constexpr int kErrorNotLoggedIn = 10102;
// Administration is not open to the user.
constexpr int kErrorAdminRefused = 10104;
// The office is closed for maintenance.
constexpr int kErrorMaintenance = 10105;
// The current password given is not correct.
constexpr int kErrorCurrentPassword = 10108;
// The office switched the page's module off.
constexpr int kErrorModuleSwitchedOff = 10109;
// The record was changed by someone else since the form was shown.
constexpr int kErrorEditedMeanwhile = 10110;
// The form was already sent once.
constexpr int kErrorAlreadyEntered = 10111;
// The mail address signed in by belongs to more than one user.
constexpr int kErrorMailShared = 10112;
// The administrator password is not correct.
constexpr int kErrorAdminPassword = 10202;

#endif  // FRAMEWORK_OFFICE_OFFICE_ERRORS_H_
