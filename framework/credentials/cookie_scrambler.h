// The scrambler that hides the content of the "Login" and "QVAdmin"
// cookies from casual reading. It is an obfuscation with a check symbol,
// not a cipher: whatever a cookie must keep secret is protected before it
// is scrambled.
//
// A text of n bytes becomes 2n + 2 letters of a 31-letter alphabet: its hex
// digits, each shifted by tables indexed from a start position, a check
// letter over the hex digits, and the start position. The constants are
// fixed for the system; cookies written with others are refused.
#ifndef FRAMEWORK_CREDENTIALS_COOKIE_SCRAMBLER_H_
#define FRAMEWORK_CREDENTIALS_COOKIE_SCRAMBLER_H_

#include <cstdint>
#include <string>

// Scrambles `text` into `out`. A negative `start` asks for a random one;
// the start used (0-23) is handed back.
bool ScrambleCookieValue(std::string& out, const char* text, int32_t& start);
// Reverses ScrambleCookieValue; false for a text of odd length or shorter
// than 2, a letter outside the alphabet, a start above 23, or a wrong check
// letter. A text of two letters is true and leaves `out` as it was.
bool UnscrambleCookieValue(std::string& out, const char* text, int32_t* start);

#endif  // FRAMEWORK_CREDENTIALS_COOKIE_SCRAMBLER_H_
