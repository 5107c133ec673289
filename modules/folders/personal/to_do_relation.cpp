/*
 * Lists the to-do items of a relation filtered, searched and sorted, and walks them as its own
 * enumerator. Collect reads the members that pass the settings into listed_ and puts order_ back
 * to list order. SortTo then sorts a leading part of order_ and appends its ids to listing_, so a
 * page pays for the rows it shows. GetEnumerator runs both and places walk_; HasNext has the rest
 * sorted when the walk goes on past that part. The walk's state is in the relation itself, so it
 * carries one walk at a time.
 */
#include "modules/folders/personal/to_do_relation.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "modules/folders/personal/to_do_item.h"
#include "modules/folders/personal/to_do_keys.h"
#include "modules/folders/personal/to_do_list.h"
#include "store/file/class_registry.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CToDoRelation> to_do_relation_factory("ToDoRelation");

// The place of a name becomes sort_, which CompareListed reads as one of the kSort constants, so
// the two must keep the same order.
constexpr const char* kSortNames[] = {"name",    "limit",   "priority",
                                      "enddate", "endname", "endpriority"};

using Listed = CToDoRelation::Listed;

using CategoryPlaces = std::vector<std::pair<std::string, int32_t>>;

// Copies what sorting needs, so that comparisons load no items. The places list remembers each
// category's index, a -1 for an unlisted one included, for the rest of the same Collect.
Listed ReadListed(int32_t id, const CValue& name, const CValue& category, const CValue& priority,
                  const CValue& limit_date, const CValue& end_date, CategoryPlaces& places) {
  Listed listed;
  listed.id = id;
  listed.name = name.AsText();
  listed.category = category.AsText();
  if (!listed.category.empty()) {
    const auto known = std::find_if(places.begin(), places.end(), [&](const auto& place) {
      return place.first == listed.category;
    });
    if (known != places.end()) {
      listed.category_index = known->second;
    } else {
      listed.category_index = GetToDoCategoryIndex(listed.category.c_str());
      places.emplace_back(listed.category, listed.category_index);
    }
  }
  listed.priority = priority.AsInt();
  listed.has_limit = IsValidToDoDate(limit_date, &listed.limit);
  listed.has_end = IsValidToDoDate(end_date, &listed.end);
  return listed;
}

// -1, 0 or 1 as a is below, equal to or above b.
int Order(int32_t a, int32_t b) { return (a > b) - (a < b); }

// Three groups in order: categories not in the user's list, bytewise; listed ones by their place;
// items without a category. The empty case is settled first, because ReadListed looks up no index
// for it.
int CompareCategories(const Listed& a, const Listed& b) {
  if (a.category.empty() || b.category.empty()) {
    return static_cast<int>(a.category.empty()) - static_cast<int>(b.category.empty());
  }
  const bool a_listed = a.category_index >= 0;
  const bool b_listed = b.category_index >= 0;
  if (a_listed && b_listed) return Order(a.category_index, b.category_index);
  if (a_listed != b_listed) return a_listed ? 1 : -1;
  return Order(a.category.compare(b.category), 0);
}

// Valid dates first, ascending or descending; dates that are not valid last.
int CompareDates(bool a_valid, const CDate& a, bool b_valid, const CDate& b, bool descending) {
  // With a not valid and b valid this gives 1 - 0 = 1, so a goes after b in either direction; two
  // dates that are not valid are equal.
  if (!a_valid || !b_valid) return static_cast<int>(!a_valid) - static_cast<int>(!b_valid);
  const int order = a.Compare(b);
  return descending ? -order : order;
}

int ComparePriorities(const Listed& a, const Listed& b) {
  // The arguments are swapped to put the higher priority first: 3 against 1 gives Order(1, 3) =
  // -1.
  return Order(b.priority, a.priority);
}

int CompareLimits(const Listed& a, const Listed& b) {
  return CompareDates(a.has_limit, a.limit, b.has_limit, b.limit, false);
}

int CompareEnds(const Listed& a, const Listed& b) {
  return CompareDates(a.has_end, a.end, b.has_end, b.end, true);
}

// Each order has a main key and one to break its ties. A result of 0 is left to SortTo, which
// settles it by list order.
int CompareListed(int32_t order, const Listed& a, const Listed& b) {
  int first = 0;
  switch (order) {
    case CToDoRelation::kSortLimit:
      first = CompareLimits(a, b);
      return first ? first : ComparePriorities(a, b);
    case CToDoRelation::kSortPriority:
      first = ComparePriorities(a, b);
      return first ? first : CompareLimits(a, b);
    case CToDoRelation::kSortEndDate:
      first = CompareEnds(a, b);
      return first ? first : ComparePriorities(a, b);
    case CToDoRelation::kSortEndName:
      first = CompareCategories(a, b);
      return first ? first : CompareEnds(a, b);
    case CToDoRelation::kSortEndPriority:
      first = ComparePriorities(a, b);
      return first ? first : CompareEnds(a, b);
    default:
      first = CompareCategories(a, b);
      return first ? first : Order(a.name.compare(b.name), 0);
  }
}

}  // namespace

const CValue& CToDoRelation::GetProperty(const char* name) {
  if (!NameEquals(name, "GetCount")) return CValue::Null;
  // The length needs no order.
  Collect();
  // Rows skipped by Position do not count: five collected with first_ at 2 give 3. The answer is
  // in the shared CValue::Result, so a caller that keeps it must copy it.
  CValue::Result.SetInt(static_cast<int32_t>(order_.size() - first_));
  return CValue::Result;
}

void CToDoRelation::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Sort")) {
    const char* text = value.AsText();
    for (int32_t order = 0; order < static_cast<int32_t>(std::size(kSortNames)); ++order) {
      // A text that matches no name leaves the order set before.
      if (NameEquals(text, kSortNames[order])) sort_ = order;
    }
    return;
  }
  if (NameEquals(name, "SearchText")) {
    search_.SetSearchText(value.AsUString());
    search_.ParseWords();
    return;
  }
  if (!SetSetting(name, value.AsInt())) CRelation::SetProperty(name, value);
}

void CToDoRelation::SetPropertyInt(const char* name, int32_t value) {
  // "Sort" takes names only, and a number names no order.
  if (NameEquals(name, "Sort")) return;
  if (!SetSetting(name, value)) CRelation::SetPropertyInt(name, value);
}

// Answers false for a name that is no setting of this class, which tells both setters to pass it
// on to CRelation, as happens with "Reverse".
bool CToDoRelation::SetSetting(const char* name, int32_t value) {
  if (NameEquals(name, "Finish")) {
    finish_ = value;
  } else if (NameEquals(name, "Condition")) {
    condition_ = value;
  } else if (NameEquals(name, "Position")) {
    skip_ = value;
  } else if (NameEquals(name, "Rows")) {
    rows_ = value;
  } else {
    return false;
  }
  return true;
}

CScriptObject* CToDoRelation::GetObject(const char* name) {
  if (NameEquals(name, "SearchItems")) return &search_.GetItems();
  return CRelation::GetObject(name);
}

// Sorts everything at once. The answer refers to listing_, so it changes with the next Collect.
const std::vector<int32_t>& CToDoRelation::BuildListing() {
  Collect();
  SortTo(listed_.size());
  return listing_;
}

void CToDoRelation::Collect() {
  listed_.clear();
  order_.clear();
  listing_.clear();
  const bool searching = !search_.GetSourceText().IsEmpty();
  // The length of the stored list, before filter, search and skip.
  const int32_t count = CList::GetCount();
  listed_.reserve(static_cast<size_t>(count));
  // Items share a few categories: each one's place in the user's list is
  // looked up once.
  CategoryPlaces places;
  // A search reads the items' other texts as well.
  CToDoKeys* keys = searching ? nullptr : StoredKeys();
  for (int32_t index = 0; index < count; ++index) {
    const int32_t id = GetIdAt(index);
    if (keys) {
      const ToDoKeyRow* row = keys->Require(*this, id);
      if (!row || row->name.IsEmpty()) continue;
      // With finish_ set an item whose "Finish" is empty is passed over; with finish_ at 0 one
      // whose "Finish" is filled is.
      if (condition_ != 0 && row->finish.IsEmpty() == (finish_ != 0)) continue;
      listed_.push_back(ReadListed(id, row->name, row->category, row->priority, row->limit_date,
                                   row->end_date, places));
      continue;
    }
    // A member that cannot be loaded is passed over like one without a name.
    CScriptObject* item = GetDatabase()->LoadObject(id);
    if (!item || item->GetProperty("Name").IsEmpty()) continue;
    if (condition_ != 0 && item->GetProperty("Finish").IsEmpty() == (finish_ != 0)) continue;
    if (searching && !search_.Matches(item)) continue;
    listed_.push_back(ReadListed(id, item->GetProperty("Name"), item->GetProperty("Category"),
                                 item->GetProperty("Priority"), item->GetProperty("LimitDate"),
                                 item->GetProperty("EndDate"), places));
  }
  order_.resize(listed_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int32_t>(i);
  first_ = 0;
  // Held to the number of rows, so a Position of 9 over five rows gives an empty listing and a
  // count of 0.
  if (condition_ != 0 && skip_ > 0) first_ = std::min(listed_.size(), static_cast<size_t>(skip_));
  sorted_ = 0;
}

// Keeps two rules: the first sorted_ places of order_ are final, and listing_ holds the ids of the
// places from first_ up to sorted_.
void CToDoRelation::SortTo(size_t end) {
  end = std::min(end, order_.size());
  if (end <= sorted_) return;
  // Ties fall back on the list order, which makes the order total: sorting
  // a part now and the rest later gives what one stable sort of the whole
  // would, and a page that shows the first rows sorts only as many.
  const auto before = [this](int32_t a, int32_t b) {
    const int order = CompareListed(sort_, listed_[static_cast<size_t>(a)],
                                    listed_[static_cast<size_t>(b)]);
    return order != 0 ? order < 0 : a < b;
  };
  // The places before sorted_ are left alone, since they already hold the lowest rows and the rest
  // can only follow them.
  const auto from = order_.begin() + static_cast<std::ptrdiff_t>(sorted_);
  const auto to = order_.begin() + static_cast<std::ptrdiff_t>(end);
  if (end == order_.size()) {
    std::sort(from, to, before);
  } else {
    std::partial_sort(from, to, order_.end(), before);
  }
  sorted_ = end;
  // The size of listing_ tells how far it was filled: with first_ at 2, an empty listing_ and
  // sorted_ at 4, places 2 and 3 are added.
  for (size_t i = first_ + listing_.size(); i < sorted_; ++i) {
    listing_.push_back(listed_[static_cast<size_t>(order_[i])].id);
  }
}

// The kept keys belong to the owner's "Current" relation alone; for another relation of this class
// null sends Collect to the items themselves.
CToDoKeys* CToDoRelation::StoredKeys() {
  CStoreObject* owner = GetOwner();
  if (!owner || owner->GetRelation("Current") != static_cast<CPersistentObject*>(this)) {
    return nullptr;
  }
  return dynamic_cast<CToDoKeys*>(owner->GetObject("ToDoKeys"));
}

CObjectEnumerator* CToDoRelation::GetEnumerator() {
  Collect();
  // A walk from the head sorts its first rows (and the one after them,
  // which tells a page that more follow) and the rest only when it goes on.
  if (IsReverse()) {
    // A reversed walk starts at the last row, which is known only when the whole is sorted.
    SortTo(order_.size());
  } else {
    // Position 2 and 2 rows sort 2 + 2 + 1 = 5 places. A negative Rows counts as 0, before the
    // conversion to an unsigned size.
    SortTo(first_ + static_cast<size_t>(std::max(rows_, 0)) + 1);
  }
  walk_ = IsReverse() ? static_cast<int32_t>(listing_.size()) - 1 : 0;
  return this;
}

// Moves walk_ over items that no longer load and stops at one that does, so asking again without
// Next stays on the same item.
bool CToDoRelation::HasNext() {
  const int32_t step = IsReverse() ? -1 : 1;
  for (;;) {
    if (walk_ >= static_cast<int32_t>(listing_.size()) && sorted_ < order_.size()) {
      SortTo(order_.size());
    }
    if (walk_ < 0 || walk_ >= static_cast<int32_t>(listing_.size())) return false;
    if (GetDatabase()->LoadObject(listing_[walk_])) return true;
    walk_ += step;
  }
}

CScriptObject* CToDoRelation::Next() {
  // Past the end, as every enumerator of the store.
  if (!HasNext()) throw kErrorMissingNode;
  // HasNext has just placed walk_ on an item that loads, so there is a member to answer.
  CScriptObject* member = GetDatabase()->LoadObject(listing_[walk_]);
  walk_ += IsReverse() ? -1 : 1;
  return member;
}
