// CBannerMap ("BannerMap"): an ordered map whose entries are spans of whole
// days instead of single keys, answering for any day which entry covers
// it. The schedule keeps the office's holidays in one and every user's
// anniversaries in CAnniversaryMap (anniversary_map.h).
//
// Within one map no day lies in two spans: every insertion and every move
// to a new span is checked first (10401 an unset or invalid date, 10411 a
// start after the end, 10412 a span sharing a day with another), and a
// refused change leaves the map as it was. A caller adds a one-day span
// under a date value (the map index's Add) or a longer one under a list of
// two date values (AddSpan); lookups and removals name any day of a span,
// and a removal takes the whole span and deletes its record.
//
// The map index (kinds 7 and 8) takes date values as keys; its row-set
// place (OpenRowSet) is ViewAt, GetMember is GetMemberView, ChangeKey is
// MoveDay, RemoveKey is RemoveDay; AddMember (a member without a span)
// answers 0. The map has no row set.
//
// Templates see an entry through the map's one view (CBannerView), which
// every lookup re-points and answers; iteration answers it positioned
// without a day. The window ("SetDate", "Days"; 7 days from an unset start
// at construction) and the flags are not stored; Reverse starts off, so a
// new map iterates from the earliest span.
//
// Stored form after the record header: int32 member count, int32 root node
// id.
#ifndef MODULES_SCHEDULE_BANNERS_BANNER_MAP_H_
#define MODULES_SCHEDULE_BANNERS_BANNER_MAP_H_

#include <cstdint>
#include <memory>

#include "modules/schedule/banners/banner_entry.h"
#include "store/maps/calendar_family_map.h"
#include "store/objects/script_object.h"

class CBannerMap;
class CBannerNode;
class CValueCollection;

// The view of one entry: the span's dates, its days within the map's window
// ("Span") and, for every other name, the member record's properties.
class CBannerView : public CScriptObject {
 public:
  explicit CBannerView(CBannerMap& map) : map_(map) {}

  // The member's id; 0 without an entry or when the member cannot be
  // loaded.
  int32_t GetId() override;
  // "SetDate", "EndDate": the span's first and last day as date values;
  // "Span": see SpanInWindow; other names the member's. Without an entry
  // or member, every name is null.
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;

  // Stands on a copy of the entry, on the day (unset: positioned without a
  // day, as by iteration).
  void Set(const CBannerEntry& entry, const CDate& day);
  void Clear() { has_entry_ = false; }
  bool HasEntry() const { return has_entry_; }
  const CBannerEntry& GetEntry() const { return entry_; }
  const CDate& GetDay() const { return day_; }
  // The member record, loaded on first use; nullptr when none.
  CPersistentObject* GetMember();

 private:
  // The number of the window's days the span covers, when the view stands
  // on the window's first day or the span's first day; else null.
  const CValue& SpanInWindow();

  CBannerMap& map_;
  bool has_entry_ = false;
  CBannerEntry entry_;
  CDate day_;
};

class CBannerMap : public CCalendarFamilyMap {
 public:
  static constexpr int32_t kDefaultWindowDays = 7;

  explicit CBannerMap(CObjectDatabase* database);
  ~CBannerMap() override;

  const char* GetClassName() override { return "BannerMap"; }
  // "SetDate" (a date value only), "Days", and the store's flags.
  void SetProperty(const char* name, const CValue& value) override;
  CScriptObject* GetEntryObject(CObjectRef* entry) override;
  CObjectMapNode* CreateNode() override;
  using CObjectMap::CreateNode;
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override;

  // --- the map index ---
  // A one-day span under the key.
  int32_t Add(const CValue& key, CScriptObject* member) override;
  int32_t RemoveKey(const CValue& key) override { return RemoveDay(key); }
  CScriptObject* GetMember(const CValue& key, int32_t member_id) override;
  CScriptObject* OpenRowSet(const CValue& key) override { return ViewAt(key); }
  int32_t ChangeKey(const CValue& old_key, int32_t member_id, const CValue& new_key) override;
  // A member cannot be added without its span.
  int32_t AddMember(const CValue& /*key*/, CScriptObject* /*member*/) override { return 0; }

  // --- the banner map's own operations ---
  // Adds a new member (stored here) under the span of the list's two date
  // values. 0, changing nothing, for items that are no date values, a map
  // that is not stored, a member of another database or one the member
  // hook refuses; the span checks throw.
  int32_t AddSpan(const CValueCollection& span, CScriptObject* member);
  // Moves the member's span covering the day to the list's span. 1 when
  // moved or already there; 0 for items that are no date values or no such
  // entry. A refused new span throws and the old one stays.
  int32_t MoveSpan(const CDate& day, int32_t member_id, const CValueCollection& span);
  // Removes the span covering the key's day, whatever its member, and
  // deletes its record; 0 when none.
  int32_t RemoveDay(const CValue& key);
  // Removes (and deletes) every span that ends before the day, from the
  // first span in the map's direction on. 0 for an invalid day or an empty
  // map.
  int32_t RemoveBefore(const CDate& day);
  // The view on the first entry covering the key's day, standing on that
  // day; nullptr when none.
  CScriptObject* ViewAt(const CValue& key);
  // The same for the member's entry.
  CScriptObject* GetMemberView(const CValue& key, int32_t member_id);
  // The view on the entry without a day.
  CScriptObject* ViewOf(CObjectRef* entry);
  // Throws 10401, 10411 or 10412 for a span that cannot be added.
  void CheckSpanFree(const CDate& start, const CDate& end);
  // Checks the span, then inserts an entry for the stored member. Count
  // and member hooks are the caller's.
  void InsertSpan(const CDate& start, const CDate& end, CPersistentObject* member);

  CBannerView& GetView() { return view_; }
  const CDate& GetWindowStart() const { return window_start_; }
  int32_t GetWindowDays() const { return window_days_; }

 private:
  // The root as a banner node; nullptr for an empty map, error 1 for a
  // root of another class.
  CBannerNode* LoadBannerRoot();
  // Inserts the entry without checks.
  void PutSpan(const CDate& start, const CDate& end, CPersistentObject* member);
  CScriptObject* Position(CObjectRef* entry, const CDate& day);

  CDate window_start_;
  int32_t window_days_ = kDefaultWindowDays;
  CBannerView view_{*this};
};

// The span of a list of two date values; false when there are not two
// date values.
bool SpanOfList(const CValueCollection& span, CDate* start, CDate* end);

#endif  // MODULES_SCHEDULE_BANNERS_BANNER_MAP_H_
