// Address headers of mail (RFC 822): taking a display name and an address
// apart, checking an address before it is written into a message, and
// splitting a comma-separated list of addresses.
#ifndef MODULES_MAIL_MIME_MAIL_ADDRESS_H_
#define MODULES_MAIL_MIME_MAIL_ADDRESS_H_

#include <string>
#include <string_view>
#include <vector>

class CUString;

// Splits "Name <address>", "\"Name\" <address>", "address (Name)" or a bare
// address. The address comes out trimmed and in lower case; the display
// name is left as it was when the text names none.
void ParseMailAddressParts(std::string_view text, std::string& display_name,
                           std::string& address);
// The same with the display name decoded from the current locale's
// encoding (empty when the text names none).
void ParseMailAddress(std::string_view text, CUString& display_name, std::string& address);

// Whether the address (between "<" and ">" when the text holds "<") is
// local part "@" domain, both non-empty and of address characters only.
bool CheckAddressSpecials(std::string_view text);
// Whether an item of an address list is one address that may be written:
// it passes CheckAddressSpecials, and after the ">" of an address in angle
// brackets come only blanks, control bytes and comments in parentheses,
// so "\"A\" <a@x>;\"B\" <b@y>" is refused rather than sent to a@x alone.
bool CheckAddressListItem(std::string_view item);
// A byte from 0x21 to 0x7E that is none of the 15 specials of RFC 2045.
bool IsAddressChar(char c);

// Appends the comma-separated items of `text` to `list`; commas inside
// double quotes belong to their item. False when a quote is left open (the
// items found before it stay in the list).
bool SplitAddressList(std::vector<std::string>& list, std::string_view text);

#endif  // MODULES_MAIL_MIME_MAIL_ADDRESS_H_
