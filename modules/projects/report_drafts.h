// The current user's report draft: every report is written through it.
// It is the personal "Report" object's child "Draft" (a "Report") with
// "Subject", "Partner", "SetDate", "SetTime", "EndTime", "Group", "CGID",
// "Private", "Modify" (set while it holds a stored report), the value
// lists "Companies", "Members" and "Notify" (ids, each once), the numbered
// fields of the form's items and "Files", the file objects whose stored
// files are "Personal/<user id>/<file object id>".
//
// A draft may be filled from an event of the office calendar only by the
// event's participants and its creator, and from a stored report only by
// a reader of it: for anybody else the event counts as missing, and the
// report is refused with 16702. Stored files are only queued; they are
// written, copied and removed when the request commits. 501 without a
// personal database, 101 when a file's directory cannot be made.
#ifndef MODULES_PROJECTS_REPORT_DRAFTS_H_
#define MODULES_PROJECTS_REPORT_DRAFTS_H_

#include <cstdint>

#include "store/objects/value.h"
#include "store/time/date.h"
#include "store/time/time_of_day.h"

class CNameValueList;
class CScriptObject;
class CUploadedFiles;
class CValueCollection;

// --- the draft ----------------------------------------------------------------
// Removes its files (queued), empties its lists and resets its fields.
void ClearReportDraft();
// A fresh draft: the company (0: none), the current user as the member,
// the request's date and every item's "Default".
void InitReportDraft(int32_t company_id);
// From the event on the date: a series' occurrence takes the date and both
// times, a single event its own date and (with the time field) its times
// when it ends on its start date. An event the user may not see gives a
// fresh draft.
void InitReportDraftFromEvent(int32_t event_id, const CDate& date);
// From the stored report (fresh draft when there is none); 16702 when the
// user may not read it. The report's files are copied into the draft.
void InitReportDraftFromReport(int32_t report_id);
// The form's values; on a new report every member and every user of each
// company's "Users" list, but the writer, is to be notified.
void SetReportDraft(const CValue& subject, const CValue& partner, const CDate& date,
                    const CTimeOfDay& start, const CTimeOfDay& end,
                    const CNameValueList& parameters, const CUploadedFiles* uploads);
// The first failing rule: 10204 (companies or members missing when
// required, a necessary partner, time or item left empty), 10401 (date),
// 10404 (a time that is no time of day, or a start after the end).
void CheckReportDraft(bool require_companies_and_members);
// "Notify" becomes the parameters' "Notify" values; sets "Modify".
void SetReportDraftNotify(const CNameValueList& parameters);
// Adds the company id unless it is there; nothing for an empty value.
void AddReportDraftCompany(const CValue& company_id);

// --- shared by the report operations -------------------------------------------
// The draft, made when missing.
CScriptObject* GetReportDraft();
// Whether the form leaves the partner and the time fields in use.
bool IsReportPartnerEnabled();
bool IsReportTimeEnabled();
// The request time as a timestamp value.
CValue ReportRequestTime();
// The office user of the id, or null; the company card of the id, or null.
CScriptObject* FindReportUser(int32_t user_id);
CScriptObject* FindReportCompany(int32_t company_id);
// The named value list of the object, made when missing.
CValueCollection* ReportValueList(CScriptObject* object, const char* name);
// The named object list of the object, made when missing.
CScriptObject* ReportObjectList(CScriptObject* object, const char* name);
// A new "Object" appended to the list.
CScriptObject* AppendReportObject(CScriptObject* list);
// The file part of the current user's draft files ("Personal", user id).
int32_t ReportDraftFileUser();

#endif  // MODULES_PROJECTS_REPORT_DRAFTS_H_
