// How templates list reports: the date index of every report and the list
// of reports a user received, each with its paging and search object.
//
// - CReportDateRelation ("ReportDateRelation"): the "Calendar" of the
//   "Report" root, a date relation whose "RowSet" is a CReportDateRowSet.
// - CReportRelationList ("ReportRelationList"): a user's "Received", a
//   relation (newest first) whose "RowSet" is a CReportRelationRowSet.
//
// Both row sets list only reports the current user may read ("Readable")
// when they search; the date row set also pages over readable reports
// only. A search is a text ("SearchText" over the "SearchItems") or a
// "SearchExpr" object, a saved query or the personal search: "OR" and the
// "Conditions" with "Expr", "IID" and "Text". The SearchExpr object is
// referred to, not owned: it must outlive the row set's evaluations.
//
// The text search looks for a word in a report's companies ("Company"),
// members ("Member") and comments ("Comment") by their names and
// contents, ASCII letters without regard to case; other names and the
// numbered fields as the store's text search does.
#ifndef MODULES_PROJECTS_REPORT_SEARCH_H_
#define MODULES_PROJECTS_REPORT_SEARCH_H_

#include <cstdint>
#include <vector>

#include "modules/address/search_condition.h"
#include "store/maps/date_map.h"
#include "store/maps/key_row_sets.h"
#include "store/maps/text_search.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/relation.h"

class CObjectRef;

// The word search of both report row sets.
class CReportTextSearch : public CTextSearch {
 public:
  bool MatchProperty(CScriptObject* report, const char* name, const CUString& word) override;
};

// The date row set of the reports. As the store's, with these changes:
// - paging passes over reports the user may not read: they fill no row
//   and count for neither "Prev", "Next" nor the exact-key page ("Rows"
//   -1);
// - a search (a text, or a SearchExpr object) lists the reports Matches
//   accepts; with no searched item at all the page is empty. Setting a
//   SearchExpr adds a blank searched item, so that its conditions search
//   alone;
// - "Last" and "LID" start the last page of readable (or, searching,
//   matching) reports; they are found once per evaluation, only when
//   "Rows" is above 0 and a next page exists.
class CReportDateRowSet : public CDateRowSet {
 public:
  explicit CReportDateRowSet(CObjectMap* map);
  ~CReportDateRowSet() override;

  using CDateRowSet::RemoveObject;

  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  CScriptObject* GetObject(const char* name) override;
  // "SearchExpr": takes the object's mode ("OR") and copies its
  // conditions whose "Expr" is not 0 (error 2 when memory runs out).
  int32_t SetObject(const char* name, CScriptObject* object) override;
  int32_t RemoveObject(const char* name) override;
  void Evaluate() override;

  // Readable, and matching the words or the conditions (all of them, or
  // with "OR" any; an empty list: every report, or with "OR" none).
  bool Matches(CScriptObject* report);
  bool MatchCondition(CScriptObject* report, const CSearchCondition& condition);
  // Finds "Last" and "LID" (see above).
  void FindLast();

  const CSearchConditionList& GetConditions() const { return conditions_; }
  bool IsAllConditions() const { return all_conditions_; }

 private:
  bool IsSearching() const;
  void FillPage();
  void FillKeyPage();
  void FillSearchPage();
  // The entry's report: `loaded_here` tells whether this walk loaded it.
  CScriptObject* LoadEntry(CObjectRef* entry, bool* loaded_here);
  // Unloads a report this walk loaded and does not keep.
  void Release(CObjectRef* entry, CScriptObject* report, bool loaded_here);
  // Whether the entry counts: readable, or searching, matching.
  bool Counts(CObjectRef* entry, bool searching);

  CReportTextSearch words_;
  CSearchConditionList conditions_;
  bool all_conditions_ = true;
  int32_t hid_ = 0;
  CValue last_;
  CValue lid_;
  bool last_found_ = false;
};

class CReportDateRelation : public CDateRelation {
 public:
  explicit CReportDateRelation(CObjectDatabase* database);
  ~CReportDateRelation() override;

  const char* GetClassName() override { return "ReportDateRelation"; }
  CRowSet* GetRowSet() override { return &row_set_; }

 private:
  CReportDateRowSet row_set_;
};

class CReportRelationList;

// The row set of a user's received reports. "Rows" and "Head" (a report
// id, or -1 for the last page) place the page; "Prev" and "Next" are the
// ids that start the previous and next pages. Without a search every
// member counts, readable or not; with one only readable reports that
// Matches accepts, and with no searched item the page is empty. With a
// SearchExpr object a report matches when its searched properties and
// numbered fields contain those of the object ("SearchAND": all, else
// one). "SearchNum" is kept and limits nothing. A "Rows" of 0 or below
// gives an empty page.
class CReportRelationRowSet : public CScriptObject,
                              public CObjectCollection,
                              public CObjectEnumerator {
 public:
  explicit CReportRelationRowSet(CReportRelationList* list);
  ~CReportRelationRowSet() override;

  using CObjectCollection::RemoveObject;
  using CScriptObject::RemoveObject;

  void* GetInterface(int32_t kind) override;
  int32_t GetId() override { return 0; }
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  CScriptObject* GetObject(const char* name) override;
  int32_t SetObject(const char* name, CScriptObject* object) override;
  int32_t RemoveObject(const char* name) override;

  // Fills the page once per setting of "Rows" or "Head".
  void Evaluate();
  bool Matches(CScriptObject* report);
  // The report's field or named property holds the SearchExpr object's.
  bool MatchExprField(CScriptObject* report, int32_t number);
  bool MatchExprProperty(CScriptObject* report, const char* name);

  int32_t GetCount() override;
  bool IsEmpty() override;
  bool Contains(int32_t id) override;
  CScriptObject* Get(int32_t id) override;
  CScriptObject* GetHead() override;
  CScriptObject* GetTail() override;
  CObjectEnumerator* GetEnumerator() override;
  bool HasNext() override;
  CScriptObject* Next() override;

  int32_t GetSearchNum() const { return search_num_; }
  const std::vector<int32_t>& GetPage() const { return page_; }

 private:
  void DropPage();
  bool IsSearching() const;
  // Whether the member at the index counts for the walk.
  bool Counts(int32_t index, bool searching);
  CScriptObject* LoadMember(int32_t id);

  CReportRelationList* const list_;
  CReportTextSearch words_;
  int32_t rows_ = 0;
  CValue head_;
  CValue prev_;
  CValue next_;
  int32_t search_num_ = 0;
  bool search_and_ = false;
  CScriptObject* search_expr_ = nullptr;
  std::vector<int32_t> page_;
  bool evaluated_ = false;
  size_t position_ = 0;
};

class CReportRelationList : public CRelation {
 public:
  explicit CReportRelationList(CObjectDatabase* database);
  ~CReportRelationList() override;

  const char* GetClassName() override { return "ReportRelationList"; }
  // "RowSet": the list's row set; other names as the relation.
  CScriptObject* GetObject(const char* name) override;

 private:
  CReportRelationRowSet row_set_;
};

#endif  // MODULES_PROJECTS_REPORT_SEARCH_H_
