// A map of day spans built the way the schedule builds its span maps: an
// entry class with its own stored form, a node class that replaces the
// covering find and removal and the link upkeep, a node factory, and a key
// comparison that answers "equal" for every entry. None of it needs more of
// the store than its public map and node operations.
#include "store/maps/calendar_family_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "store/base/scratch_dir.h"
#include "store/file/class_registry.h"
#include "store/maps/object_map_node.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"
#include "store/time/date.h"

namespace {

constexpr int32_t kReadWrite = 3;

// A date takes 4 bytes: 2 for the year and 1 each for month and day. ReadDate must take them in
// the same order and widths.
void WriteDate(CObjectStream& stream, const CDate& date) {
  stream.WriteInt16(date.year);
  stream.WriteInt8(date.month);
  stream.WriteInt8(date.day);
}

CDate ReadDate(CObjectStream& stream) {
  CDate date;
  date.year = stream.ReadInt16();
  date.month = stream.ReadInt8();
  date.day = stream.ReadInt8();
  return date;
}

struct SpanEntry : public CObjectRef {
  void Read(CObjectStream& stream) override {
    CObjectRef::Read(stream);
    start = ReadDate(stream);
    end = ReadDate(stream);
  }
  void Write(CObjectStream& stream) override {
    CObjectRef::Write(stream);
    WriteDate(stream, start);
    WriteDate(stream, end);
  }
  // Must change together with Read and Write: the two dates make up 8 of the 12 bytes, which
  // leaves 4 for what the base class writes.
  int32_t GetStoredSize() override { return 12; }
  // Both ends count as covered, so a span from day 20 to day 22 covers 20, 21 and 22, and a
  // one-day span has equal ends.
  bool Covers(const CDate& day) const { return start.Compare(day) <= 0 && end.Compare(day) >= 0; }

  CDate start;
  CDate end;
};

// The cast is unchecked. It holds because NewEntry and NewEmptyEntry, which supply the entries of
// this map and its nodes, both make a SpanEntry.
SpanEntry* Span(CObjectRef* entry) { return static_cast<SpanEntry*>(entry); }

class SpanNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "TestSpanNode"; }
  int CompareKey(CObjectRef*, const CValue&) override { return 0; }
  // Orders by start, and by end between spans that start on the same day. SetLinkEntry relies on
  // this when it takes the first entry's start as the earliest.
  int CompareEntries(CObjectRef* a, CObjectRef* b) override {
    const int order = Span(a)->start.Compare(Span(b)->start);
    return order != 0 ? order : Span(a)->end.Compare(Span(b)->end);
  }
  std::unique_ptr<CObjectRef> NewEmptyEntry() override { return std::make_unique<SpanEntry>(); }
  void CopyKey(CObjectRef* to, CObjectRef* from) override {
    Span(to)->start = Span(from)->start;
    Span(to)->end = Span(from)->end;
  }
  // A link covers its whole subtree: the first start, the latest end.
  void SetLinkEntry(CObjectRef* link) override {
    link->Set(this);
    Span(link)->start = Span(GetFirst())->start;
    Span(link)->end = Span(GetLast())->end;
    // Entries are sorted by start, so the latest end may sit anywhere and all must be looked at:
    // with spans 1 to 9 and 2 to 3, the last entry ends on 3 but the link must reach 9.
    for (int32_t i = 0; i < GetEntryCount(); ++i) {
      if (Span(GetEntry(i))->end.Compare(Span(link)->end) > 0) Span(link)->end = Span(GetEntry(i))->end;
    }
  }
  // Only ever widens the link. For a link over days 0 to 10, an entry from 8 to 12 moves just the
  // end, to 12; an entry that lies inside changes nothing and leaves the node unmarked.
  void UpdateLinkKey(CObjectRef* link, CObjectRef* entry) override {
    bool widened = false;
    if (Span(entry)->start.Compare(Span(link)->start) < 0) {
      Span(link)->start = Span(entry)->start;
      widened = true;
    }
    if (Span(entry)->end.Compare(Span(link)->end) > 0) {
      Span(link)->end = Span(entry)->end;
      widened = true;
    }
    if (widened) SetModified();
  }
  CObjectRef* FindDate(const CDate& day, int32_t member_id, CObjectMapNode** node) override {
    for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
      SpanEntry* entry = Span(GetEntry(i));
      if (!entry->Covers(day)) continue;
      // The answer of the last link covering the day is final, even when it is null. That suits
      // spans that don't overlap, since then at most one link covers a given day; a free day
      // between two spans of one leaf still leads down here and finds nothing.
      if (!IsLeaf()) return GetChild(i)->FindDate(day, member_id, node);
      // A member id of 0 accepts whichever entry covers the day; FindKey depends on this.
      if (member_id != 0 && entry->GetObjectId() != member_id) continue;
      if (node) *node = this;
      return entry;
    }
    return nullptr;
  }
  int32_t RemoveDate(const CDate& day, int32_t member_id, CPersistentObject** member) override {
    for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
      SpanEntry* entry = Span(GetEntry(i));
      if (!entry->Covers(day)) continue;
      if (IsLeaf()) {
        // Unlike in FindDate, 0 is no wildcard here: the id must be the entry's own, so a removal
        // by day cannot take out another member's span.
        if (entry->GetObjectId() != member_id) continue;
        RemoveEntryAt(i, member);
        // Returning at once also matters for the loop, whose index no longer fits the entries
        // after one has been taken out.
        return 1;
      }
      CObjectMapNode* child = GetChild(i);
      if (child->RemoveDate(day, member_id, member)) {
        // Runs on the way back up, once the child has already lost its entry, so each level's link
        // is seen to after the level below it. A child that removed nothing leaves its link alone
        // and the search goes on.
        UpkeepLinkAfterRemoval(i, child);
        return 1;
      }
    }
    return 0;
  }
};

class SpanMap : public CCalendarFamilyMap {
 public:
  explicit SpanMap(CObjectDatabase* database) : CCalendarFamilyMap(database) { SetReverse(false); }

  const char* GetClassName() override { return "TestSpanMap"; }
  CObjectMapNode* CreateNode() override {
    return dynamic_cast<CObjectMapNode*>(GetDatabase()->CreateObject("TestSpanNode"));
  }
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override {
    auto entry = std::make_unique<SpanEntry>();
    entry->Set(member);
    return entry;
  }
  int32_t AddSpan(const CDate& start, const CDate& end, CPersistentObject* member) {
    // StoreMember stands last so that a map not yet stored, or a member of another database, is
    // refused before anything is changed. The key passed is null because the span itself is set on
    // the entry below.
    if (!IsStored() || !IsOwnDatabase(member) || !StoreMember(member, CValue::Null)) return 0;
    SetCount(GetCount() + 1);
    MarkMapModified();
    std::unique_ptr<CObjectRef> entry = NewEntry(member);
    // The span has to be in place before InsertEntry, which finds the position by comparing starts
    // and ends.
    Span(entry.get())->start = start;
    Span(entry.get())->end = end;
    InsertEntry(std::move(entry));
    return 1;
  }
};

// These names must equal what GetClassName answers and what is passed to CreateObject, since the
// classes are created by name.
TClassFactory<SpanMap> map_factory("TestSpanMap");
TClassFactory<SpanNode> node_factory("TestSpanNode");

// Offset 0 is 1 January 2004. As 2004 is a leap year, offset 31 is 1 February and offset 60 is 1
// March.
CDate Day(int offset) {
  CDate date;
  date.Set(2004, 1, 1);
  date.AddDays(offset);
  return date;
}

CValue DayValue(int offset) {
  CValue value;
  value.SetDate(Day(offset));
  return value;
}

// Checks that every link covers the spans below it and that the leaves are
// in entry order; answers the leaf entries in order.
void CollectChecked(CObjectMapNode* node, std::vector<SpanEntry*>& out) {
  for (int32_t i = 0; i < node->GetEntryCount(); ++i) {
    SpanEntry* entry = Span(node->GetEntry(i));
    if (node->IsLeaf()) {
      if (!out.empty()) {
        EXPECT_LE(node->CompareEntries(out.back(), entry), 0);
      }
      out.push_back(entry);
      continue;
    }
    // A fresh list for every child lets the link be checked against its own subtree alone, without
    // the spans of earlier siblings.
    std::vector<SpanEntry*> below;
    CollectChecked(node->GetChild(i), below);
    for (SpanEntry* leaf : below) {
      EXPECT_LE(entry->start.Compare(leaf->start), 0);
      EXPECT_GE(entry->end.Compare(leaf->end), 0);
    }
    out.insert(out.end(), below.begin(), below.end());
  }
}

class CalendarFamilyMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.Create(path_, kReadWrite));
    map_ = dynamic_cast<SpanMap*>(db_.CreateObject("TestSpanMap"));
    ASSERT_TRUE(db_.SetRootObject("Spans", map_));
    // 150 spans of 1 to 3 days with a free day between them, added in a
    // shuffled order: span k starts on day 4k.
    std::vector<int> order(150);
    for (int k = 0; k < 150; ++k) order[static_cast<size_t>(k)] = k;
    // The fixed seed repeats the same insertion order on every run, so a failure can be
    // reproduced.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    members_.resize(150);
    for (int k : order) {
      CPersistentObject* member = db_.CreateObject("Object");
      // Span 5 starts on day 20 and, as 5 % 3 is 2, ends on day 22; day 23 stays free and span 6
      // starts on day 24.
      ASSERT_EQ(map_->AddSpan(Day(4 * k), Day(4 * k + k % 3), member), 1);
      // Stored by span number, not by insertion, so members_ lists the ids in the order the tree
      // should have them.
      members_[static_cast<size_t>(k)] = member->GetId();
    }
  }
  // Makes the checks that follow work on what was read back from the file. The map pointer is
  // fetched anew, while members_ stays usable because it holds ids and not pointers.
  void Reopen() {
    ASSERT_TRUE(db_.Commit(true));
    db_.Close();
    ASSERT_TRUE(db_.Open(path_, kReadWrite));
    map_ = dynamic_cast<SpanMap*>(db_.GetRootObject("Spans"));
    ASSERT_NE(map_, nullptr);
  }

  ScratchDir dir_;
  std::string path_ = dir_.Path("spans.odb");
  CObjectDatabase db_;
  SpanMap* map_ = nullptr;
  std::vector<int32_t> members_;
};

TEST_F(CalendarFamilyMapTest, SpansSplitIntoCoveringLinksAndAreFoundByDay) {
  Reopen();
  EXPECT_EQ(map_->GetInterface(kInterfaceMapIndex), static_cast<CMapIndex*>(map_));
  EXPECT_EQ(map_->GetInterface(kInterfaceDateMapIndex), static_cast<CMapIndex*>(map_));
  // An unset day answers none without loading the root.
  EXPECT_FALSE(map_->ContainsKey(CValue::Null));
  // Shows something only straight after Reopen, before any other call has loaded the root.
  EXPECT_EQ(map_->GetRoot(), nullptr);

  // Level 1 means that the 150 spans did split, so there are links above the leaves for
  // CollectChecked to test.
  ASSERT_EQ(map_->LoadRootNode()->GetLevel(), 1);
  std::vector<SpanEntry*> leaves;
  CollectChecked(map_->LoadRootNode(), leaves);
  ASSERT_EQ(leaves.size(), 150u);
  for (int k = 0; k < 150; ++k) {
    EXPECT_EQ(leaves[static_cast<size_t>(k)]->GetObjectId(), members_[static_cast<size_t>(k)]);
    for (int d = 4 * k; d <= 4 * k + k % 3; ++d) {
      CObjectRef* found = map_->FindKey(DayValue(d));
      ASSERT_NE(found, nullptr) << "day " << d;
      EXPECT_EQ(found->GetObjectId(), members_[static_cast<size_t>(k)]);
    }
    // A span ends at most 2 days after its start, so day 4k + 3 is never covered, although a link
    // above may span it.
    EXPECT_FALSE(map_->ContainsKey(DayValue(4 * k + 3)));
    EXPECT_TRUE(map_->Contains(DayValue(4 * k), members_[static_cast<size_t>(k)]));
  }
  CValue text;
  text.SetText("2004/1/1");
  CPersistentObject* member = db_.CreateObject("Object");
  // The text reads like a date, but the map goes by the value's type and refuses it.
  EXPECT_EQ(map_->Add(text, member), 0);
}

TEST_F(CalendarFamilyMapTest, RemovalByDayAndByMemberKeepTheLinksCovering) {
  const int32_t count = map_->GetCount();
  // By a day inside the span: the member is released.
  EXPECT_EQ(map_->Remove(DayValue(4 * 5 + 1), members_[4]), 0);
  // Day 22 is the last day of span 5, so any covered day will do, not just the start. The call
  // before it named a covered day with the id of span 4 and removed nothing.
  EXPECT_EQ(map_->Remove(DayValue(4 * 5 + 2), members_[5]), 1);
  EXPECT_EQ(db_.LoadObject(members_[5]), nullptr);
  EXPECT_FALSE(map_->ContainsKey(DayValue(4 * 5)));
  // By member alone: the key plays no part, the member stays.
  CPersistentObject* kept = db_.LoadObject(members_[140]);
  // Day 0 belongs to span 0 and not to span 140, which starts on day 560. The entry is still found
  // because CompareKey answers 0 throughout.
  EXPECT_EQ(map_->RemoveMember(DayValue(0), kept), 1);
  EXPECT_EQ(db_.LoadObject(members_[140]), kept);
  EXPECT_FALSE(map_->ContainsKey(DayValue(4 * 140)));
  EXPECT_EQ(map_->GetCount(), count - 2);

  Reopen();
  std::vector<SpanEntry*> leaves;
  CollectChecked(map_->LoadRootNode(), leaves);
  EXPECT_EQ(leaves.size(), 148u);
  // The store's iteration walks the spans in entry order.
  map_->SetCanIterate(true);
  CMapIterator* iterator = map_->StartIteration();
  std::vector<int32_t> walked;
  while (iterator->Next()) walked.push_back(iterator->Current()->GetId());
  std::vector<int32_t> expected = members_;
  // The higher index goes first; erasing 5 before it would move member 140 down to index 139.
  expected.erase(expected.begin() + 140);
  expected.erase(expected.begin() + 5);
  EXPECT_EQ(walked, expected);
}

}  // namespace
