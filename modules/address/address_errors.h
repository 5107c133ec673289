// The integer errors of the address book, thrown as plain int. The store's
// 501 and 502 (store/base/store_errors.h) and 14002, a picture that is not an
// image name, pass through unchanged.
#ifndef MODULES_ADDRESS_ADDRESS_ERRORS_H_
#define MODULES_ADDRESS_ADDRESS_ERRORS_H_

// A command called without the argument it needs.
constexpr int kErrorAddressArguments = 301;
// An index refused to take a card or to move it to its new key.
constexpr int kErrorAddressIndex = 101;
constexpr int kErrorAddressNoUser = 10102;
// A kind of field settings or items the address book does not have, or a
// blank fixed-field name.
constexpr int kErrorAddressKind = 10201;
// A reading whose sort key folds to nothing.
constexpr int kErrorAddressEmptyKey = 10201;
constexpr int kErrorAddressBlankName = 10204;
// The user may not read the person card (another user's private card).
constexpr int kErrorAddressNotReadable = 15101;
// A typed-in company sign that another card holds.
constexpr int kErrorAddressSignInUse = 15102;
// The user does not manage the address book.
constexpr int kErrorNotAddressManager = 15103;
// A saved query's condition value does not fit its comparison code.
constexpr int kErrorAddressConditionValue = 15104;
// An import refused rows; the rows and their codes are in "Errors".
constexpr int kErrorAddressImportRows = 15110;
// A private import row names a company the address book does not have.
constexpr int kErrorAddressUnknownCompany = 15111;
// An import row's members name somebody who is no user of the office.
constexpr int kErrorAddressUnknownMember = 15112;
// A person's readings: the first (15213) or the last (15214) is required
// and empty, or both are empty (15215).
constexpr int kErrorAddressNoFirstYomi = 15213;
constexpr int kErrorAddressNoLastYomi = 15214;
constexpr int kErrorAddressNoYomi = 15215;

#endif  // MODULES_ADDRESS_ADDRESS_ERRORS_H_
