// The current user's open and closed nodes of a project's tree, kept in
// the personal state of the project ("Folder", a record of node id to
// true for open, false for closed).
#ifndef MODULES_PROJECTS_PROJECT_FOLDERS_H_
#define MODULES_PROJECTS_PROJECT_FOLDERS_H_

#include <cstdint>

// Marks the node open in the current user's tree (501 without a personal
// database).
void OpenFolder(int32_t pid, int32_t node_id);

#endif  // MODULES_PROJECTS_PROJECT_FOLDERS_H_
