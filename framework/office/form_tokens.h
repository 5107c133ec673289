// One-time tokens of the forms that create. A form that makes a record
// carries a token minted when the form was shown ($System.FormToken, the
// hidden field "FormToken"); the request run looks the token up before the
// page acts and keeps it, with the address the page answered with (the
// record it made), once the page has acted. A second submission of the same
// token (the browser's Back, then the button again) is refused with
// kErrorAlreadyEntered and a link to that address; nothing of it is acted
// on. A request without a token (scripts, qrv4-invoke, the sync clients)
// acts as before.
//
// Tokens are kept per user in the Personal database ("FormTokens", a list
// of objects with "Token", "Target" and "Time"), the newest last and at
// most kKeptFormTokens of them. Personal is held exclusively from the look-
// up to the end of the request, so two submissions of one token wait for
// each other and the second finds the first's.
#ifndef FRAMEWORK_OFFICE_FORM_TOKENS_H_
#define FRAMEWORK_OFFICE_FORM_TOKENS_H_

#include <cstdint>
#include <string>

#include "framework/office/office_errors.h"

constexpr const char* kFormTokenParameter = "FormToken";
constexpr int32_t kKeptFormTokens = 200;

// 32 random hexadecimal digits.
std::string MintFormToken();
// The token a POST carries, empty when it carries none or a text that is
// no token (which then counts as none).
std::string SentFormToken();
// Where the first submission of the token led ("" when it led nowhere in
// particular); false when the signed-in user never entered it.
bool FindEnteredForm(const std::string& token, std::string* target);
// Keeps the token as entered, with its target.
void KeepEnteredForm(const std::string& token, const std::string& target);

#endif  // FRAMEWORK_OFFICE_FORM_TOKENS_H_
