// Saved address queries: named searches with their conditions, optionally
// offered only to some users, in the "Address" database's "Queries" list.
// The address search evaluates their conditions.
//
// A query ("Object") holds "Name" (never blank), "OR" (non-zero: any
// condition matches, else all), "Conditions" ("List" of "Object"s with
// "IID", "Expr" and "Text"), "Limited" (1 or absent) with "Users" ("Items"
// of user ids), and the record stamps.
//
// The conditions come from the field list's entries "IID<i>", "Expr<i>" and
// "Text<i>" for i from 0 to the count - 1. A condition's "Text" is stored
// as its comparison code (Expr) wants it: codes 3 to 6 on "CTime" or
// "MTime" a timestamp ("Y/M/D H:M[:S]") or a date ("Y/M/D"), on anything
// else the text; 7 to 10 a number (an integer, or a decimal text as a
// double); 1 and 2 the text; any other the value as it came. A value that
// does not fit its code is 15104, the conditions before it stored.
#ifndef MODULES_ADDRESS_ADDRESS_QUERIES_H_
#define MODULES_ADDRESS_ADDRESS_QUERIES_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;

// A query takes at most as many conditions as the field list has entries:
// a count beyond them names only missing entries, and honoured it would
// let one request loop for hours and fill the database.

// Appends a new query and answers its id; 10204 for a blank name, before
// the query is made.
int32_t AddAddressQuery(const char* name, int32_t or_flag, int32_t count, int32_t limited,
                        const CNameValueList& fields);
// 501 for an unknown id, 10204 for a blank name.
void ModifyAddressQuery(int32_t query_id, const char* name, int32_t or_flag, int32_t count,
                        int32_t limited, const CNameValueList& fields);
// The removal's result: 1 removed, 0 no such query.
int32_t DeleteAddressQuery(int32_t query_id);

// Sets who a saved query is offered to: with `limited` 0 everybody (no
// "Limited", "Users" emptied), else the user ids of the list's "Member"
// entries, each once. The reports' saved queries keep the same pair.
void StoreQueryUsers(CScriptObject* query, int32_t limited, const CNameValueList& fields);

#endif  // MODULES_ADDRESS_ADDRESS_QUERIES_H_
