// Stored reports: entering the draft as a new report (also for an event
// of the office calendar), writing it back over the report it was loaded
// from, deleting, making public and the read test.
//
// A report keeps "Subscribes" (user ids told of every comment) and
// "Notify" (user ids told of it, who may read it while it is private);
// it heads the "Received" list of its creator and of every user told.
// The links to the schedule ("SID" on the report, "ReportID" on the
// event, the detached occurrence of a series) are made only for an
// event's participants and its creator: for anybody else the event counts
// as missing. Errors: 501 for a report that does not exist, 10401 for a
// draft without a valid date; the draft's own checks come before entry.
#ifndef MODULES_PROJECTS_REPORT_ENTRY_H_
#define MODULES_PROJECTS_REPORT_ENTRY_H_

#include <cstdint>

#include "store/time/date.h"

class CScriptObject;
class CValue;

// The report of that id in "Reports", or null.
CScriptObject* FindReport(int32_t report_id);
// The report exists and the current user may read it.
bool CanReadReport(int32_t report_id);
// The event of the office calendar on the date, when the current user
// takes part in it or made it; null otherwise.
CScriptObject* FindReportEvent(int32_t event_id, const CDate& date);

// The draft as a new report of the current user; answers its id.
int32_t EnterReport(bool is_private);
// The draft as a new report of the creator (0: nobody); answers its id.
int32_t CreateReportFromDraft(int32_t creator_id, const CValue& creator_name,
                              const CValue& time, bool is_private);
// EnterReport, linked to the event (a series' occurrence on the date is
// detached first); an event the user may not see is not linked.
int32_t EnterReportForEvent(int32_t event_id, const CDate& date, bool is_private);
// The draft written back over the report; nobody is told.
void ModifyReport(int32_t report_id);
// Undoes what ties the report to others: company entries, notifications,
// stored files, the event's "ReportID".
void ReleaseReport(CScriptObject* report);
// Nothing for an unknown id.
void DeleteReport(int32_t report_id);
void DeleteAllReports();
void MakeReportPublic(int32_t report_id);

// Puts the report at the head of the user's "Received" list, where it
// stands only once.
void AddReportReceived(int32_t user_id, CScriptObject* report);

#endif  // MODULES_PROJECTS_REPORT_ENTRY_H_
