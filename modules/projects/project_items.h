// A project's custom item definitions, which add fields to every task,
// and its links. Both are "List"s of generic objects below the project
// record: "Items" ("Name", "Type", "Cols", "Rows"; a task keeps its value
// of an item in its numbered field whose number is the definition's id)
// and "Links" ("Name", "URL", "Blank" and the creation and change stamps).
//
// Every change stamps the project (StampLastModified). Errors: 501 (the
// project, or the item or link to change, is missing), 10204 (an empty
// name), both checked before anything changes.
#ifndef MODULES_PROJECTS_PROJECT_ITEMS_H_
#define MODULES_PROJECTS_PROJECT_ITEMS_H_

#include <cstdint>

class CUString;

// Answers the new definition's id. "Rows" is kept for the type "Text" only.
int32_t AddProjectItem(int32_t pid, const CUString& name, const CUString& type, int32_t cols,
                       int32_t rows);
void ModifyProjectItem(int32_t pid, int32_t item_id, const CUString& name, const CUString& type,
                       int32_t cols, int32_t rows);
// The values tasks keep for the item stay in their fields. Nothing for an
// id that names no item.
void DeleteProjectItem(int32_t pid, int32_t item_id);

// Answers the new link's id.
int32_t AddLink(int32_t pid, const CUString& name, const CUString& url, bool blank);
void ModifyLink(int32_t pid, int32_t link_id, const CUString& name, const CUString& url,
                bool blank);
// Nothing for an id that names no link.
void DeleteLink(int32_t pid, int32_t link_id);

#endif  // MODULES_PROJECTS_PROJECT_ITEMS_H_
