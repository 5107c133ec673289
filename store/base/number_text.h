// Numbers in text: the conversions the system was written against (the
// 32-bit atol and the plain decimal atof of its original run time) and the
// tests that decide whether a text is an integer or a decimal number.
#ifndef STORE_BASE_NUMBER_TEXT_H_
#define STORE_BASE_NUMBER_TEXT_H_

#include <cstdint>

// Leading white space, an optional sign and decimal digits; 0 when there are
// none. A value outside int32 is clamped to its nearest end.
int32_t Atol(const char* text);
// Leading white space, an optional sign, digits with an optional point and
// an optional exponent; 0.0 when there is no number. Hexadecimal forms,
// "inf" and "nan" are not numbers here.
double Atof(const char* text);

// The first `length` bytes are "0", or an optional minus sign, a digit 1-9
// and further digits, 1 to 9 digits in all.
bool IsIntegerText(const char* text, int length);
// The first `length` bytes are "0", or an optional minus sign and digits
// without a leading zero (a lone 0 may stand before the point), with at most
// one point that a digit follows; the text may also start with a point, or
// with "-0.". At most 14 digits and points (a leading minus sign or point
// not counted).
bool IsDecimalText(const char* text, int length);

#endif  // STORE_BASE_NUMBER_TEXT_H_
