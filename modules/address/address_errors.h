// The integer errors of the address book, thrown as plain int. The store's
// 501 and 502 (store/store_errors.h) pass through unchanged.
#ifndef MODULES_ADDRESS_ADDRESS_ERRORS_H_
#define MODULES_ADDRESS_ADDRESS_ERRORS_H_

constexpr int kErrorAddressNoUser = 10102;
// A kind of field settings or items the address book does not have, or a
// blank fixed-field name.
constexpr int kErrorAddressKind = 10201;
constexpr int kErrorAddressBlankName = 10204;
// The user does not manage the address book.
constexpr int kErrorNotAddressManager = 15103;

#endif  // MODULES_ADDRESS_ADDRESS_ERRORS_H_
