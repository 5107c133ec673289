// Report searches as they are kept: saved queries, shared by the office
// (the "Report" root's "Queries"), and each user's personal search (the
// personal "Report" object's "Search"). Both hold "OR" (non-zero: any
// condition suffices) and "Conditions", a "List" of "Object"s with "IID"
// (a form item id or a report property's name), "Expr" (the operator
// code) and "Text" (the comparison value), which is what the report date
// row set reads as its "SearchExpr". A query also has "Name" (never
// blank), "Users" ("Items" of user ids) and "Limited" (true or absent),
// which only the pages read, and the record stamps.
//
// The conditions come from the parameters "IID<i>", "Expr<i>" and
// "Text<i>" for i from 0 to the count - 1. A count beyond the number of
// parameters names only missing ones: it is cut to that number, so one
// request can neither loop for hours nor fill the database, while a count
// a little above what was sent still stores its conditions with null
// values. "Text" is stored as the operator wants it: 7 to 10 a number (a
// whole number an integer, a decimal text a double), 3 to 6 on "SetDate" a
// date, on "CTime" or "MTime" a timestamp ("Y/M/D H:M[:S]") or else a
// date, on anything else the text, like 1 and 2; any other operator the
// value as it came. A value that does not fit is 16705, the conditions
// before it written.
//
// Writing a query needs a logged-in user (10102).
#ifndef MODULES_PROJECTS_REPORT_QUERIES_H_
#define MODULES_PROJECTS_REPORT_QUERIES_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;

void WriteReportConditions(CScriptObject* target, int32_t or_flag, int32_t count,
                           const CNameValueList& parameters);
// A new query at the end of "Queries"; answers its id. 10204 for a blank
// name, before anything is made.
int32_t AddReportQuery(const char* name, int32_t or_flag, int32_t count, int32_t limited,
                       const CNameValueList& parameters);
// 501 for an unknown id, 10204 for a blank name.
void ModifyReportQuery(int32_t query_id, const char* name, int32_t or_flag, int32_t count,
                       int32_t limited, const CNameValueList& parameters);
// Nothing for an unknown id.
void DeleteReportQuery(int32_t query_id);
// The conditions of the current user's personal search (501 without a
// personal database).
void SetReportSearchCondition(int32_t or_flag, int32_t count, const CNameValueList& parameters);

#endif  // MODULES_PROJECTS_REPORT_QUERIES_H_
