// Where the reports keep their data.
//
// "Report" database, below its root (the "$Report" of pages): "Reports"
// ("TreeSet", every "Report" by id), "Calendar" (relation of kind 4,
// partner "Calendar", a "ReportDateRelation": every report under its
// "SetDate"), "Form" ("Object": the fixed items by name and "Items", the
// form items), "Queries" ("List" of saved searches), "Users" ("DWordMap",
// user id to the user's entry), "Managers" ("Items" of user ids) and the
// property "Authorize". A user's entry is an "Object" with "UID", "Name",
// "Notified" ("Items", most recent first), "NTS" ("LargeRecord", report id
// to the time notified) and the relation "Received" (kind 3, partner
// "Receivers", a "ReportRelationList").
//
// The user's "Personal" database holds "Report" ("Object") with "Draft"
// (a "Report"), "Read" ("LargeRecord"), "Check", "View" ("Record"),
// "Argument" and "Search" ("Object"s) and "Exceptions" ("DateMap").
//
// Get... functions make what is missing on their path (502 when it cannot
// be made) and throw 501 where the path may not be made.
#ifndef MODULES_PROJECTS_REPORT_STORE_H_
#define MODULES_PROJECTS_REPORT_STORE_H_

#include <cstdint>

class CScriptObject;

// The "Report" database's root (501 when it cannot be had).
CScriptObject* GetReportRoot();
CScriptObject* GetReportSet();
CScriptObject* GetReportCalendar();
CScriptObject* GetReportForm();
CScriptObject* GetReportFormItems();
CScriptObject* GetReportQueries();
CScriptObject* GetReportManagers();
// The user's entry in "Users", made with "UID" and the user's "Name" on
// first use; 501 when the office has no such user (nothing is made then).
CScriptObject* GetReportUserEntry(int32_t user_id);
// The current user's personal "Report" object; 501 without a personal
// database.
CScriptObject* GetPersonalReportRoot();
// Its child of that name, made of the class when missing.
CScriptObject* GetPersonalReportChild(const char* name, int32_t kind, const char* class_name);

// The current user's id; 10102 with nobody logged in.
int32_t RequireReportUser();

#endif  // MODULES_PROJECTS_REPORT_STORE_H_
