// Who may see, change and manage a project. The current user is the
// request's; with nobody logged in every test answers false.
//
// - read: everybody while the "Project" database's root has no "Access";
//   else a project that is not "Private", its creator and its members.
// - modify: a project not finished, for its creator and its members.
// - manage: the leader ("LID") and the creator, or anybody logged in when
//   the leader is no longer an office user.
//
// The tests that look at the project record throw 501 when it is missing.
#ifndef MODULES_PROJECTS_PROJECT_ACCESS_H_
#define MODULES_PROJECTS_PROJECT_ACCESS_H_

#include <cstdint>

bool CanReadProject(int32_t pid);
bool CanModifyProject(int32_t pid);
bool CanManageProject(int32_t pid);
// The "Project" root's "Access" is not empty: private projects are hidden
// from those outside them.
bool IsProjectAccessRestricted();

#endif  // MODULES_PROJECTS_PROJECT_ACCESS_H_
