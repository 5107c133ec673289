// The integer errors of the address book and its distribution lists, each
// number under one name, thrown as plain int. Numbers the store and the
// framework name are used under those names, which this header brings
// along: kErrorUnexpected (an index refused to take a card or to move it to
// its new key), kErrorTemplate (a command called without the argument it
// needs), kErrorObjectNotFound, kErrorObjectNotCreated, kErrorNotLoggedIn,
// kErrorBlankText and kErrorNotImageFileName (a picture that is not an
// image's name).
#ifndef MODULES_ADDRESS_ADDRESS_ERRORS_H_
#define MODULES_ADDRESS_ADDRESS_ERRORS_H_

#include "framework/office/office_errors.h"
#include "store/base/store_errors.h"

// A user record other than the user's own is not the user's to change.
constexpr int kErrorNotAllowed = 10104;
// A reading or a name whose sort key folds to nothing, a kind of field
// settings or items the address book does not have, or a blank fixed-field
// name.
constexpr int kErrorAddressBadKey = 10201;
// A report's date that is no valid date.
constexpr int kErrorInvalidDate = 10401;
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
// A person's first reading is required and empty.
constexpr int kErrorAddressNoFirstYomi = 15213;
// A person's last reading is required and empty.
constexpr int kErrorAddressNoLastYomi = 15214;
// Both readings of a person are empty.
constexpr int kErrorAddressNoYomi = 15215;
// A distribution list folder added without a name.
constexpr int kErrorDistributionListNoName = 3000001;
// The distribution list folder set cannot be had.
constexpr int kErrorDistributionListNoSet = 3000004;
// No member was made (no such folder, or the list or the member could not
// be made).
constexpr int kErrorDistributionListNoMember = 3000005;
// The distribution list folder does not exist.
constexpr int kErrorDistributionListNoFolder = 3000006;
// Memory ran out while a list was built.
constexpr int kErrorDistributionListMemory = 3000011;

#endif  // MODULES_ADDRESS_ADDRESS_ERRORS_H_
