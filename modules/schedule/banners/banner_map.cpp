#include "modules/schedule/banners/banner_map.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "modules/schedule/banners/banner_node.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/schedule_errors.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"
#include "store/values/value_list.h"

namespace {

TClassFactory<CBannerMap> factory("BannerMap");

// The list of a one-day span (the key twice).
void OneDayList(const CValue& key, CValueList& list) {
  list.Add(key);
  list.Add(key);
}

}  // namespace

bool SpanOfList(const CValueCollection& span, CDate* start, CDate* end) {
  const CValue& first = span.GetAt(0);
  const CValue& last = span.GetAt(1);
  if (first.GetType() != CValue::kDate || last.GetType() != CValue::kDate) return false;
  *start = first.AsDate();
  *end = last.AsDate();
  return true;
}

// --- the view ------------------------------------------------------------------------

void CBannerView::Set(const CBannerEntry& entry, const CDate& day) {
  // The member is looked up by id: a pointer kept from the last entry
  // would answer for the wrong record.
  entry_.SetLoadedObject(nullptr);
  entry_.SetObjectId(entry.GetObjectId());
  entry_.start = entry.start;
  entry_.end = entry.end;
  day_ = day;
  has_entry_ = true;
}

CPersistentObject* CBannerView::GetMember() {
  return has_entry_ ? entry_.GetObject(map_.GetDatabase()) : nullptr;
}

int32_t CBannerView::GetId() {
  CPersistentObject* member = GetMember();
  return member ? member->GetId() : 0;
}

const CValue& CBannerView::GetProperty(const char* name) {
  CPersistentObject* member = GetMember();
  if (!member) return CValue::Null;
  if (NameEquals(name, "SetDate") || NameEquals(name, "EndDate")) {
    CValue::Result.SetDate(NameEquals(name, "SetDate") ? entry_.start : entry_.end);
    return CValue::Result;
  }
  if (NameEquals(name, "Span")) return SpanInWindow();
  return member->GetProperty(name);
}

void CBannerView::SetProperty(const char* name, const CValue& value) {
  if (CPersistentObject* member = GetMember()) member->SetProperty(name, value);
}

const CValue& CBannerView::SpanInWindow() {
  if (!day_.IsValid()) return CValue::Null;
  const CDate& window = map_.GetWindowStart();
  if (day_.Compare(window) != 0 && day_.Compare(entry_.start) != 0) return CValue::Null;
  int64_t count = 0;
  const int32_t days = map_.GetWindowDays();
  if (window.IsValid() && days > 0) {
    // The window's days that lie in the span, counted from the window's
    // start whichever of the two days the view stands on.
    const int64_t first = std::max(DayNumberOf(window), DayNumberOf(entry_.start));
    const int64_t last = std::min(DayNumberOf(window) + days - 1, DayNumberOf(entry_.end));
    count = std::max<int64_t>(0, last - first + 1);
  }
  CValue::Result.SetInt(static_cast<int32_t>(count));
  return CValue::Result;
}

// --- the map ------------------------------------------------------------------------

CBannerMap::CBannerMap(CObjectDatabase* database) : CCalendarFamilyMap(database) {
  SetReverse(false);
}

CBannerMap::~CBannerMap() = default;

void CBannerMap::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "SetDate")) {
    if (value.GetType() == CValue::kDate) window_start_ = value.AsDate();
  } else if (NameEquals(name, "Days")) {
    window_days_ = value.AsInt();
  } else {
    CCalendarFamilyMap::SetProperty(name, value);
  }
}

CScriptObject* CBannerMap::GetEntryObject(CObjectRef* entry) { return ViewOf(entry); }

CObjectMapNode* CBannerMap::CreateNode() {
  return dynamic_cast<CBannerNode*>(GetDatabase()->CreateObject("BannerNode"));
}

std::unique_ptr<CObjectRef> CBannerMap::NewEntry(CPersistentObject* member) {
  auto* entry = new (std::nothrow) CBannerEntry;
  if (!entry) throw kErrorOutOfMemory;
  entry->Set(member);
  return std::unique_ptr<CObjectRef>(entry);
}

CBannerNode* CBannerMap::LoadBannerRoot() {
  CObjectMapNode* root = LoadRootNode();
  if (!root) return nullptr;
  auto* node = dynamic_cast<CBannerNode*>(root);
  if (!node) throw kErrorMissingNode;
  return node;
}

int32_t CBannerMap::Add(const CValue& key, CScriptObject* member) {
  CValueList span;
  OneDayList(key, span);
  return AddSpan(span, member);
}

CScriptObject* CBannerMap::GetMember(const CValue& key, int32_t member_id) {
  return GetMemberView(key, member_id);
}

int32_t CBannerMap::ChangeKey(const CValue& old_key, int32_t member_id, const CValue& new_key) {
  if (old_key.GetType() != CValue::kDate) return 0;
  CValueList span;
  OneDayList(new_key, span);
  return MoveSpan(old_key.AsDate(), member_id, span);
}

int32_t CBannerMap::AddSpan(const CValueCollection& span, CScriptObject* object) {
  CDate start;
  CDate end;
  if (!SpanOfList(span, &start, &end)) return 0;
  CPersistentObject* member = AsPersistent(object);
  if (!member || !IsStored() || !IsOwnDatabase(member)) return 0;
  // Checked before the member is stored and counted, so that a refused
  // span leaves nothing behind, also in memory.
  CheckSpanFree(start, end);
  if (!StoreMember(member, span.GetAt(0))) return 0;
  SetCount(GetCount() + 1);
  MarkMapModified();
  PutSpan(start, end, member);
  return 1;
}

int32_t CBannerMap::MoveSpan(const CDate& day, int32_t member_id, const CValueCollection& span) {
  CDate start;
  CDate end;
  if (!SpanOfList(span, &start, &end)) return 0;
  CObjectRef* found = FindCovering(day, member_id);
  if (!found) return 0;
  const CBannerEntry old = *CBannerNode::AsBanner(found);
  if (old.start.Compare(start) == 0 && old.end.Compare(end) == 0) return 1;
  CBannerNode* root = LoadBannerRoot();
  CPersistentObject* member = nullptr;
  if (!root || !root->RemoveDate(day, old.GetObjectId(), &member)) return 0;
  if (!member) {
    // The record is gone from the database: its entry is not put back.
    SetCount(GetCount() - 1);
    MarkMapModified();
    return 0;
  }
  try {
    InsertSpan(start, end, member);
  } catch (int) {
    // The new span is refused: the old one comes back as it was.
    PutSpan(old.start, old.end, member);
    throw;
  }
  return 1;
}

int32_t CBannerMap::RemoveDay(const CValue& key) {
  CObjectRef* entry = FindCovering(key.AsDate(), 0);
  return entry ? Remove(key, entry->GetObjectId()) : 0;
}

int32_t CBannerMap::RemoveBefore(const CDate& day) {
  if (!day.IsValid()) return 0;
  CBannerNode* root = LoadBannerRoot();
  if (!root) return 0;
  // The scan starts at the first span in the map's direction; a span that
  // begins before the day and ends on or after it stays.
  const CDate scan = root->FirstValidStart(IsReverse());
  if (!scan.IsValid()) return 0;
  if (scan.Compare(day) >= 0) return 1;
  std::vector<CDate> ends;
  root->VisitStartingBefore(day, [&](const CBannerEntry& entry) {
    if (entry.end.Compare(day) < 0 && entry.end.Compare(scan) >= 0) ends.push_back(entry.end);
  });
  // Removed by one of their days once the walk is over, so that the walk
  // never sees the tree change.
  CValue key;
  for (const CDate& end : ends) {
    key.SetDate(end);
    RemoveDay(key);
  }
  return 1;
}

CScriptObject* CBannerMap::Position(CObjectRef* entry, const CDate& day) {
  if (!entry) return nullptr;
  view_.Set(*CBannerNode::AsBanner(entry), day);
  return view_.GetMember() ? &view_ : nullptr;
}

CScriptObject* CBannerMap::ViewAt(const CValue& key) {
  const CDate& day = key.AsDate();
  return Position(FindCovering(day, 0), day);
}

CScriptObject* CBannerMap::GetMemberView(const CValue& key, int32_t member_id) {
  const CDate& day = key.AsDate();
  return Position(FindCovering(day, member_id), day);
}

CScriptObject* CBannerMap::ViewOf(CObjectRef* entry) {
  if (!entry) return nullptr;
  view_.Set(*CBannerNode::AsBanner(entry), CDate::Null());
  return &view_;
}

void CBannerMap::CheckSpanFree(const CDate& start, const CDate& end) {
  if (!start.IsValid() || !end.IsValid()) throw kErrorScheduleDate;
  if (start.Compare(end) > 0) throw kErrorScheduleSpan;
  // One walk over the spans that could meet the new one, instead of one
  // lookup per day: the answer is the same, the cost no longer grows with
  // the span's length.
  CBannerNode* root = LoadBannerRoot();
  if (root && root->Overlaps(start, end)) throw kErrorDayTaken;
}

void CBannerMap::InsertSpan(const CDate& start, const CDate& end, CPersistentObject* member) {
  CheckSpanFree(start, end);
  PutSpan(start, end, member);
}

void CBannerMap::PutSpan(const CDate& start, const CDate& end, CPersistentObject* member) {
  std::unique_ptr<CObjectRef> entry = NewEntry(member);
  auto* span = static_cast<CBannerEntry*>(entry.get());
  span->start = start;
  span->end = end;
  InsertEntry(std::move(entry));
}
