/*
 * Decides whether one member passes a search, reading the row set's settings anew for each member
 * and stopping at the first property or field that settles the answer.
 */
#include "store/maps/map_search.h"

#include "store/maps/row_set.h"
#include "store/records/record.h"

bool CMapSearch::Matches(CScriptObject* member) {
  if (!row_set_->GetSearchExpr()) return CTextSearch::Matches(member);
  if (!member) return false;
  return row_set_->IsSearchAnd() ? MatchesAll(member) : MatchesAny(member);
}

bool CMapSearch::MatchesAny(CScriptObject* member) {
  for (const std::string& name : GetItems().GetPropertyNames()) {
    if (row_set_->MatchExprProperty(member, name.c_str())) return true;
  }
  // Fields are compared only between two records, so without them no match is left to find.
  if (!AsRecord(member) || !AsRecord(row_set_->GetSearchExpr())) return false;
  for (int32_t number : GetItems().GetFieldNumbers()) {
    if (row_set_->MatchExprField(member, number)) return true;
  }
  return false;
}

bool CMapSearch::MatchesAll(CScriptObject* member) {
  for (const std::string& name : GetItems().GetPropertyNames()) {
    if (!row_set_->MatchExprProperty(member, name.c_str())) return false;
  }
  const std::vector<int32_t>& numbers = GetItems().GetFieldNumbers();
  // A searched field that cannot be compared counts as a failure. With no names and no numbers,
  // every non-null member matches.
  if (!AsRecord(member) || !AsRecord(row_set_->GetSearchExpr())) return numbers.empty();
  for (int32_t number : numbers) {
    if (!row_set_->MatchExprField(member, number)) return false;
  }
  return true;
}
