// Who is told of a report and who has read it: notification lists,
// comments, subscriptions, the read state and the personal list of
// schedule events that need no report.
//
// A user is told of a report by MarkReportNotified: the report id heads
// the user entry's "Notified" and its "NTS" field is the time told. The
// current user's personal "Read" field of the report is the time it was
// last read, and "Check" counts reads of unread reports since the last
// cleaning. A report is unread while "Read" is empty or earlier than
// "NTS". The cleaning never makes a user entry, so a request that only
// reads never writes the "Report" database.
#ifndef MODULES_PROJECTS_REPORT_NOTIFY_H_
#define MODULES_PROJECTS_REPORT_NOTIFY_H_

#include <cstdint>

#include "store/time/date.h"

class CNameValueList;
class CValue;

// Nothing for the current user (a writer is not told of their own work).
void MarkReportNotified(int32_t user_id, int32_t report_id);
// Takes the report out of the user's "Notified" and "NTS"; makes nothing.
void ForgetReportNotified(int32_t user_id, int32_t report_id);
// Each "Notify" parameter naming a user not yet told joins "Notify" and
// "Subscribes", is told and receives the report. 501 without the report.
void AddReportNotify(int32_t report_id, const CNameValueList& parameters);
// A comment at the head of "Comments" (nothing for an empty one); every
// subscriber but the writer is told, and every subscriber finds the report
// at the head of "Received". 501 without the report.
void AddReportComment(int32_t report_id, const CValue& comment, int32_t group_id);
// Removes the comment, takes the subscribers' "NTS" back to the newest
// remaining entry and recomputes the modification stamp. 501 without the
// report or the comment.
void DeleteReportComment(int32_t report_id, int32_t comment_id);
// Whether the current user has not read the report since last told.
bool IsReportUnread(int32_t report_id);
// 16702 when the user may not read it; else records the reading.
void ReadReport(int32_t report_id);
// Drops the current user's notifications of reports read since.
void CleanNotifiedReports();
// 501 without the report.
void SubscribeReport(int32_t report_id);
void UnsubscribeReport(int32_t report_id);

// Each parameter named by a non-zero event id whose value is a valid date
// becomes an exception of that date; entries dated more than 14 days
// before the request's date go.
void SetReportExceptions(const CNameValueList& parameters);
bool IsReportException(const CDate& date, int32_t event_id);

#endif  // MODULES_PROJECTS_REPORT_NOTIFY_H_
