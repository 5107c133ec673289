// The current user's own state of a project, kept in the personal state
// of the project in the user's "Personal" database: the view choices of
// the project's pages ("View", "Tab", "AD", "AT" integers and "vDate"),
// the open and closed nodes of the tree ("Close" true when all are
// closed; "Folder", a record of node id to true for open, false for
// closed) and the read marks ("Read", a record of task or document id to
// when the user read it).
//
// 501 without a personal database.
#ifndef MODULES_PROJECTS_PROJECT_FOLDERS_H_
#define MODULES_PROJECTS_PROJECT_FOLDERS_H_

#include <cstdint>

struct CDate;

// Each integer that is not -1 is stored; the date when it counts.
void SetPersonalView(int32_t pid, int32_t view, int32_t tab, int32_t ad, int32_t at,
                     const CDate& view_date);
// Every node open, or every node closed: the single marks go.
void OpenAllFolders(int32_t pid);
void CloseAllFolders(int32_t pid);
// Marks one node open or closed.
void OpenFolder(int32_t pid, int32_t node_id);
void CloseFolder(int32_t pid, int32_t node_id);
// The item read now (the request time).
void MarkItemRead(int32_t pid, int32_t item_id);

#endif  // MODULES_PROJECTS_PROJECT_FOLDERS_H_
