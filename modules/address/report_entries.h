// Report entries of company cards: which reports of the reports module
// concern a company, and on which date. The reports module adds, finds and
// removes them when a report names a company.
//
// An entry is an "Object" in the card's "Reports" ("AddressDateList", made
// on first use) with "RID" (the report's id) and "SetDate" (its date); the
// list runs from the latest date to the earliest, and among equal dates
// the entry added last comes first.
#ifndef MODULES_ADDRESS_REPORT_ENTRIES_H_
#define MODULES_ADDRESS_REPORT_ENTRIES_H_

#include <cstdint>

class CScriptObject;
struct CDate;

// A new entry at its date's place. 10401 for a date that is not a valid
// calendar date, before anything is looked at; nothing for a company id
// the company cards do not hold.
void AddCompanyReportEntry(int32_t company_id, const CDate& date, int32_t report_id);
// Removes the first entry (from the latest date) of the report; nothing
// when there is no such card or entry.
void RemoveCompanyReportEntry(int32_t company_id, int32_t report_id);
// The first entry of the report, or null (also for an unknown card).
CScriptObject* FindCompanyReportEntry(int32_t company_id, int32_t report_id);

#endif  // MODULES_ADDRESS_REPORT_ENTRIES_H_
