// One row of an address CSV import: a person card and, where the row names
// one, its company, found by sign or by name and section, or made.
//
// The file has no header that names its columns: their order is fixed by
// the options and by the field settings and item lists at the time of the
// import. Every row is handed to the card operations as a field list of
// its own with no uploaded files, so the cards keep every check a form
// gets; file items and pictures are never imported. The "ImportCSV"
// command runs the rows through the framework's CSV import driver.
#ifndef MODULES_ADDRESS_ADDRESS_IMPORT_H_
#define MODULES_ADDRESS_ADDRESS_IMPORT_H_

#include <cstdint>

class CArgList;
class CNameValueList;

// The row's answer to the driver: 0 stored; -1 without options; 15111 a
// private row that names a company the address book does not have; 15112 a
// members cell that names nobody of the office; otherwise the integer
// error a card operation threw (what the row stored before stays in the
// request, which the command then does not commit).
//
// Options, by name without regard to case: "UseBizTool" not empty adds
// the map, route and code columns; "Private" non-zero makes every person a
// private card of the current user and only looks companies up; "Available"
// "Report" (any case) adds the members column, whose users the company is
// then shown to.
int32_t ImportAddressRow(CArgList& row, const CNameValueList* options);
// What ImportAddressRow would answer for the row, from the row and the
// address book as the import found it, storing nothing: the columns, a
// private row's company, the sign rule of a company the row makes, and
// every field check of the company and person cards, run on cards that
// are never stored. A row of an import refuses nothing here that rows
// before it would make it pass, nor the other way round: a shared row
// makes the company it names, a private one only looks it up.
int32_t CheckAddressRow(CArgList& row, const CNameValueList* options);

#endif  // MODULES_ADDRESS_ADDRESS_IMPORT_H_
