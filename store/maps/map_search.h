// CMapSearch: the text search of a map's row set. Without a SearchExpr
// object it is the plain text search (CTextSearch); with one, a member
// matches by comparing its searched properties and fields with those of
// the SearchExpr object (CRowSet::MatchExprProperty, MatchExprField): one
// of them is enough, or with SearchAND every one must match.
#ifndef STORE_MAPS_MAP_SEARCH_H_
#define STORE_MAPS_MAP_SEARCH_H_

#include "store/maps/text_search.h"

class CRowSet;

class CMapSearch : public CTextSearch {
 public:
  explicit CMapSearch(CRowSet* row_set) : row_set_(row_set) {}

  bool Matches(CScriptObject* member) override;

 private:
  bool MatchesAny(CScriptObject* member);
  bool MatchesAll(CScriptObject* member);

  CRowSet* const row_set_;
};

#endif  // STORE_MAPS_MAP_SEARCH_H_
