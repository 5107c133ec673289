// The integer error codes of passwords and sign-in, each number under one
// name; the rooms above use these names for these numbers.
#ifndef FRAMEWORK_CREDENTIALS_CREDENTIALS_ERRORS_H_
#define FRAMEWORK_CREDENTIALS_CREDENTIALS_ERRORS_H_

// Sign-in is paused for this key after too many wrong passwords.
constexpr int kErrorPaused = 10107;
// A password that cannot be taken: longer than 64 characters, or not a text.
constexpr int kErrorBadPassword = 10201;
// The password and its confirmation differ.
constexpr int kErrorRetypeDiffers = 10203;

#endif  // FRAMEWORK_CREDENTIALS_CREDENTIALS_ERRORS_H_
