#include "modules/folders/personal/to_do_relation.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "modules/folders/personal/to_do_item.h"
#include "modules/folders/personal/to_do_list.h"
#include "store/file/class_registry.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CToDoRelation> to_do_relation_factory("ToDoRelation");

constexpr const char* kSortNames[] = {"name",    "limit",   "priority",
                                      "enddate", "endname", "endpriority"};

// What the sort reads of one listed item, read once per listing.
struct Listed {
  int32_t id = 0;
  std::string name;
  std::string category;
  int32_t category_index = -1;
  int32_t priority = 0;
  bool has_limit = false;
  CDate limit;
  bool has_end = false;
  CDate end;
};

Listed ReadListed(CScriptObject* item) {
  Listed listed;
  listed.id = item->GetId();
  listed.name = item->GetProperty("Name").AsText();
  listed.category = item->GetProperty("Category").AsText();
  if (!listed.category.empty()) {
    listed.category_index = GetToDoCategoryIndex(listed.category.c_str());
  }
  listed.priority = item->GetProperty("Priority").AsInt();
  listed.has_limit = IsValidToDoDate(item->GetProperty("LimitDate"), &listed.limit);
  listed.has_end = IsValidToDoDate(item->GetProperty("EndDate"), &listed.end);
  return listed;
}

// -1, 0 or 1 as a is below, equal to or above b.
int Order(int32_t a, int32_t b) { return (a > b) - (a < b); }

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
  if (!a_valid || !b_valid) return static_cast<int>(!a_valid) - static_cast<int>(!b_valid);
  const int order = a.Compare(b);
  return descending ? -order : order;
}

int ComparePriorities(const Listed& a, const Listed& b) {
  return Order(b.priority, a.priority);
}

int CompareLimits(const Listed& a, const Listed& b) {
  return CompareDates(a.has_limit, a.limit, b.has_limit, b.limit, false);
}

int CompareEnds(const Listed& a, const Listed& b) {
  return CompareDates(a.has_end, a.end, b.has_end, b.end, true);
}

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
  CValue::Result.SetInt(static_cast<int32_t>(BuildListing().size()));
  return CValue::Result;
}

void CToDoRelation::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Sort")) {
    const char* text = value.AsText();
    for (int32_t order = 0; order < static_cast<int32_t>(std::size(kSortNames)); ++order) {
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

const std::vector<int32_t>& CToDoRelation::BuildListing() {
  std::vector<Listed> listed;
  const bool searching = !search_.GetSourceText().IsEmpty();
  const int32_t count = CList::GetCount();
  for (int32_t index = 0; index < count; ++index) {
    CScriptObject* item = GetDatabase()->LoadObject(GetIdAt(index));
    if (!item || item->GetProperty("Name").IsEmpty()) continue;
    if (condition_ != 0 && item->GetProperty("Finish").IsEmpty() == (finish_ != 0)) continue;
    if (searching && !search_.Matches(item)) continue;
    listed.push_back(ReadListed(item));
  }
  std::stable_sort(listed.begin(), listed.end(), [this](const Listed& a, const Listed& b) {
    return CompareListed(sort_, a, b) < 0;
  });
  size_t first = 0;
  if (condition_ != 0 && skip_ > 0) first = std::min(listed.size(), static_cast<size_t>(skip_));
  listing_.clear();
  for (size_t i = first; i < listed.size(); ++i) listing_.push_back(listed[i].id);
  return listing_;
}

CObjectEnumerator* CToDoRelation::GetEnumerator() {
  BuildListing();
  walk_ = IsReverse() ? static_cast<int32_t>(listing_.size()) - 1 : 0;
  return this;
}

bool CToDoRelation::HasNext() {
  const int32_t step = IsReverse() ? -1 : 1;
  while (walk_ >= 0 && walk_ < static_cast<int32_t>(listing_.size())) {
    if (GetDatabase()->LoadObject(listing_[walk_])) return true;
    walk_ += step;
  }
  return false;
}

CScriptObject* CToDoRelation::Next() {
  // Past the end, as every enumerator of the store.
  if (!HasNext()) throw 1;
  CScriptObject* member = GetDatabase()->LoadObject(listing_[walk_]);
  walk_ += IsReverse() ? -1 : 1;
  return member;
}
