// The import of a whole project (settings, themes, tasks, custom items
// and links) from the CSV file that the importing user uploaded
// ("Personal/<user id>/ProjectImport"), so two users importing at once
// never read each other's file. Each row goes through the model operation
// of the equivalent command, with the same checks.
//
// Row kinds, from the first column in any case: "Project" (name, planned
// start and end, private flag, finish, message, leader, member count and
// members), "Theme" or "Job" (name, parent path, dates, leader, memo),
// "Task" (name, parent path, planned dates, actual start and finish,
// memo, one value per custom item, member count and members), "Item"
// (name, type, columns, rows) and "Link" (name, URL, new-window flag);
// items and links only into a project this import created ("New").
// A user is two columns, a name and an id; a parent path is the
// project's name and theme names joined by "\". Every column is trimmed
// of blanks (U+0020).
//
// A row's result is 0 (taken or skipped) or its error: 10204 (a required
// column missing), 10401 (a date that does not parse), 16209 (an unknown
// kind), 16211 (a user who is nobody, or no member where one must be),
// 16212 (a path that names nothing), 16213 (a private project while the
// module has no access restriction), or the code the model operation
// threw. Codes thrown while the columns are read (101 of contradictory
// date orders) end the whole import.
#ifndef MODULES_PROJECTS_PROJECT_IMPORT_H_
#define MODULES_PROJECTS_PROJECT_IMPORT_H_

#include <cstdint>

class CArgList;
class CNameValueList;
class CUString;

// The row handler: `parameters` is the request-parameter list with "PID"
// (the project), "New" and "DateParseFormat" (1 year/month/day, 2
// month/day/year, 4 day/month/year, 0 the first two). -1 without a list
// or a "PID".
int32_t ImportProjectRow(CArgList& row, void* parameters);

// The user of the next two columns (name, then a decimal id): the office
// user of the id, else the first of the name; with a project id not 0,
// only a member of that project. 0 when no column is left or nobody
// matches. The id column is consumed whenever it is there.
int32_t FindImportUser(const CArgList& row, int32_t& position, int32_t pid);
// The object id of the project record (a path of the project's name
// alone) or of the theme the path names, name by name; 0 when a part
// names nothing.
int32_t FindThemeByPath(int32_t pid, const CUString& path);

// The "ImportCSV" command after its checks: makes a bare project when the
// parameters name none (adding "PID" and "New" for the rows, removed
// again afterwards), runs the request's queued file operations, imports
// the file and answers the PID. The "Project" database is opened for
// writing first and kept to the commit, so a second import waits until
// this one has committed and its file is gone. 403 when the request
// cannot write the "Project" database, 16208 when a row was refused (or
// the file cannot be read), 501 without the project, 16204 when it has no
// name afterwards.
int32_t ImportProjectFile(CNameValueList& parameters);

#endif  // MODULES_PROJECTS_PROJECT_IMPORT_H_
