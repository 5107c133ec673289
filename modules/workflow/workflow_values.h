// Small value operations the workflow shares: the blank test of the pages,
// the cleaning of number texts that users type, the storing of a computed
// number with a count of decimals, and the ordered link of a work into a
// holder's list of works to handle.
#ifndef MODULES_WORKFLOW_WORKFLOW_VALUES_H_
#define MODULES_WORKFLOW_WORKFLOW_VALUES_H_

#include <cstdint>
#include <string>

class CScriptObject;
class CUString;
class CValue;

// True for a non-empty text of blanks only: U+0020 and the ideographic
// space U+3000 (the double-byte blank of the Japanese charsets), in every
// charset.
bool IsBlankText(const CUString& text);

// The value becomes the wide text from the first to the last of its
// characters among ".0123456789", with a "-" directly before the first one
// kept, so "12.5 EUR" gives 12.5 and "-5" stays -5. A text holding none of
// those characters is 101.
void KeepNumberChars(CValue& value);

// Stores the number with `decimals` places: cut (truncate) or rounded. A
// result with a non-zero digit behind the point is a double; a whole one
// an integer, or a double when it lies outside int32. A number that is not
// finite makes the value null, as a division by 0 does.
void SetRoundedNumber(CValue& value, double number, int32_t decimals, bool truncate);

// The number as "%.*f" writes it, of any length.
std::string FormatFixed(double number, int32_t decimals);

// Puts the work into the holder's "Handle" list, which stays in ascending
// "SerialNo" order (equal numbers after the ones there). 1 when linked, 0
// when the holder's relation offers no member list.
int32_t LinkHandlerBySerial(CScriptObject* holder, CScriptObject* work);

#endif  // MODULES_WORKFLOW_WORKFLOW_VALUES_H_
