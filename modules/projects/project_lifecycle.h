// How a project comes into being, changes, ends, resumes and goes away.
//
// A project is an entry of the office's project list ("Name", and the
// two-way relation "Users"/"Projects" to its members; its id is the PID)
// and a record in the "Project" database under the PID (leader, dates,
// private flag, stamps, and everything below it). The parameters are read
// by name from a request-parameter list: the request's own, or one the
// CSV import builds for a row.
//
// Every check of an operation is made before it changes anything, in the
// order of its errors, so that a refused call leaves both databases as
// they were also in memory (an import goes on with its next row and
// commits what the earlier rows did).
#ifndef MODULES_PROJECTS_PROJECT_LIFECYCLE_H_
#define MODULES_PROJECTS_PROJECT_LIFECYCLE_H_

#include <cstdint>

class CNameValueList;
struct CDate;

// "Name" and "UID" (the leader) must not be empty (10204); the leader must
// be an office user (501); the dates must make a span (10401). Members are
// the users the member parameters name; the leader and the creator only
// when named. Answers the new PID.
int32_t CreateProject(const CNameValueList& parameters, const CDate& set_date,
                      const CDate& end_date);
// As CreateProject for an existing project (501 without its entry or
// record); a member whose parameter is missing or empty leaves (and its
// notifications go with it); the project's themes and tasks must lie
// within the new span (16203).
void ModifyProject(int32_t pid, const CNameValueList& parameters, const CDate& set_date,
                   const CDate& end_date);
// The entry, the record and everything below it, the logo's stored file
// and the project's place in the users' Notify lists. Nothing for a PID
// that names no project.
void DeleteProject(int32_t pid);
// Finished today (in the session's zone).
void FinishProject(int32_t pid);
// "Finish" is the date; the project leaves every Notify list.
void SetProjectFinish(int32_t pid, const CDate& date);
// "Finish" goes; the project returns to the Notify list of every user
// whose member record still holds a notified task or document.
void ResumeProject(int32_t pid);
// The last-modified stamp, which also drops what the user has read.
void TouchProject(int32_t pid);
// A bare project (no name, leader or dates yet) with the creation stamps;
// answers its PID.
int32_t NewProjectEntry();

#endif  // MODULES_PROJECTS_PROJECT_LIFECYCLE_H_
