// The personal to-do list: the child "ToDo" ("Object") of the current
// user's "Personal" database root, with
//   "Elements"   ("TreeSet")      every item; the set owns them
//   "Categories" ("Items")        the user's category names, in order
//   "Current"    ("ToDoRelation") the open items, kind 2; each item links
//                                 back as "ToDoCurrent"
//   "History"    ("DateRelation") the finished items keyed by "EndDate",
//                                 kind 4; each item links back as
//                                 "ToDoHistory"
// each made on first use. An item is always in "Elements" and in exactly
// one of "Current" and "History".
//
// Item ids are looked up in the user's own "Elements" only, so an id of
// anything else (another user's item included) is skipped or 501.
//
// Errors are thrown as plain int: 10102 nobody logged in, 501 an unknown
// item or no "Personal" object for a logged-in user, 502 an object that
// cannot be made or attached, 10204 a blank name, 101 an item to finish
// that is not open or that the history refuses.
#ifndef MODULES_FOLDERS_PERSONAL_TO_DO_LIST_H_
#define MODULES_FOLDERS_PERSONAL_TO_DO_LIST_H_

#include <cstdint>
#include <vector>

#include "store/time/date.h"

class CScriptObject;

// The fields an item takes from a form. A limit date that is not valid
// means no limit.
struct ToDoFields {
  const char* name = "";
  const char* category = "";
  CDate limit_date;
  int32_t priority = 0;
  const char* memo = "";
};

// --- the to-do object and its parts -----------------------------------------
CScriptObject* GetToDoObject();
CScriptObject* GetToDoElements();
CScriptObject* GetToDoCurrent();
CScriptObject* GetToDoHistory();
// The member of that id of "Elements"; 501 when there is none or it is no
// generic stored object.
CScriptObject* GetToDoItem(int32_t id);

// --- items ------------------------------------------------------------------
// A new open item (then finished when `finished`); answers its id. 10204
// for a blank name, before anything is made.
int32_t AddToDoItem(const ToDoFields& fields, bool finished);
// Changes the item's fields, then finishes or reopens it; answers 1.
int32_t ModifyToDoItem(int32_t id, const ToDoFields& fields, bool finished);
// Stores the fields and the request time as "TimeStamp"; 10204 for a blank
// name, before anything is stored.
void SetToDoItemFields(CScriptObject* item, const ToDoFields& fields);
// Finishing an open item moves it from "Current" to "History" under the
// request's day in the session zone; reopening a finished one moves it
// back without "Finish" and "EndDate". Anything else changes nothing.
void SetToDoItemFinished(CScriptObject* item, bool finish);
// SetToDoItemFinished for each id of "Elements"; other ids are skipped.
// Answers 1.
int32_t SetToDoItemsFinished(const std::vector<int32_t>& ids, bool finish);
// Deletes each item of "Elements" (and with it its place in "Current" or
// "History"); other ids are skipped. Answers 1.
int32_t DeleteToDoItems(const std::vector<int32_t>& ids);

// --- categories -------------------------------------------------------------
// The list becomes the text's non-empty lines, in order (a line ends at a
// line feed; a carriage return before it is dropped), counted as a change
// of the user's to-do record. 10102 with nobody logged in, 10110
// (CheckEditStamp) when the list changed after its form was opened.
// Answers 0.
int32_t SetToDoCategories(const char* text);
// The place (from 0) of the category in the current user's list, compared
// exactly; -1 when it is not there or there is no user, to-do object or
// list. Nothing is made. The list is read once per process for its user and
// read again only after SetToDoCategories or for another user.
int32_t GetToDoCategoryIndex(const char* category);

#endif  // MODULES_FOLDERS_PERSONAL_TO_DO_LIST_H_
