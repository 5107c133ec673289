// The collection classes of the projects module: thin subclasses of the
// store's lists, sets and value lists that add a class name or an ordering
// rule and nothing else.
//
// - CProjectList ("ProjectList"): owns its members; the office-wide list of
//   projects is one.
// - CProjectRelationList ("ProjectRelationList"): refers to its members as
//   a "Relation" does (interface kinds 5 and 6); a user's "Projects".
// - CProjectThemeSet, CProjectTaskSet, CProjectDocSet: a project's themes,
//   tasks and documents keyed by object id; removing one deletes it.
// - CProjectTaskRelation ("ProjectTaskRelation"): a member's "Tasks",
//   kept in order of planned dates by its generic add.
// - CProjectValues ("ProjectValues"): values kept in descending order by
//   its add.
#ifndef MODULES_PROJECTS_PROJECT_LISTS_H_
#define MODULES_PROJECTS_PROJECT_LISTS_H_

#include <cstdint>

#include "store/maps/tree_set.h"
#include "store/records/list.h"
#include "store/records/relation.h"
#include "store/values/items.h"

class CProjectList : public CList {
 public:
  using CList::CList;
  const char* GetClassName() override { return "ProjectList"; }
};

// The store's relation behaviour is the whole of CRelation, so the class
// derives from it rather than from CProjectList, which adds nothing but
// its name.
class CProjectRelationList : public CRelation {
 public:
  using CRelation::CRelation;
  const char* GetClassName() override { return "ProjectRelationList"; }
};

class CProjectThemeSet : public CTreeSet {
 public:
  using CTreeSet::CTreeSet;
  const char* GetClassName() override { return "ProjectThemeSet"; }
};

class CProjectTaskSet : public CTreeSet {
 public:
  using CTreeSet::CTreeSet;
  const char* GetClassName() override { return "ProjectTaskSet"; }
};

class CProjectDocSet : public CTreeSet {
 public:
  using CTreeSet::CTreeSet;
  const char* GetClassName() override { return "ProjectDocSet"; }
};

class CProjectTaskRelation : public CRelation {
 public:
  using CRelation::CRelation;
  const char* GetClassName() override { return "ProjectTaskRelation"; }
  // Inserts before the first member whose "SetDate" is later, or equal
  // with a later "EndDate" (CValue::Compare); appends when none is. Equal
  // dates keep the order of adding. Add-head and add-tail stay as they are.
  int32_t Add(CScriptObject* object) override;
};

class CProjectValues : public CItems {
 public:
  using CItems::CItems;
  const char* GetClassName() override { return "ProjectValues"; }
  // Inserts a copy before the first value that compares lower, else
  // appends: the list stays in descending order, and an equal value goes
  // after those already there. Null values and object references are
  // refused (0).
  int32_t Add(const CValue& value) override;
};

#endif  // MODULES_PROJECTS_PROJECT_LISTS_H_
