// The trees of a calendar map: links that cover their children after
// splits, commits and removals, day finds across overlapping children, and
// the order of both trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "modules/schedule/maps/calendar_test_support.h"
#include "modules/schedule/maps/regular_node.h"
#include "modules/schedule/maps/spot_node.h"

namespace {

const CTimeOfDay kEndOfDay{24, 0, 0, 0};

// An end as a moment: an unset time is the end of its day.
int CompareEnds(const CDateTime& a, const CDateTime& b) {
  const int order = a.date.Compare(b.date);
  if (order != 0) return order;
  return (a.time.IsValid() ? a.time : kEndOfDay).Compare(b.time.IsValid() ? b.time : kEndOfDay);
}

// The leaf entries of a spot subtree in order; checks on the way that
// every link covers what lies below it (exactly, when `exact`).
void CollectSpots(CSpotNode* node, std::vector<CSpotEntry*>& out, bool exact = false) {
  for (int32_t i = 0; i < node->GetEntryCount(); ++i) {
    CSpotEntry* entry = CSpotNode::AsSpot(node->GetEntry(i));
    if (node->IsLeaf()) {
      if (!out.empty()) {
        EXPECT_LE(CSpotEntry::Compare(*out.back(), *entry), 0);
      }
      out.push_back(entry);
      continue;
    }
    std::vector<CSpotEntry*> below;
    CollectSpots(static_cast<CSpotNode*>(node->GetChild(i)), below, exact);
    ASSERT_FALSE(below.empty());
    CDateTime latest = below.front()->end;
    for (CSpotEntry* leaf : below) {
      EXPECT_LE(entry->start.CompareFields(leaf->start), 0);
      EXPECT_GE(CompareEnds(entry->end, leaf->end), 0);
      if (CompareEnds(leaf->end, latest) > 0) latest = leaf->end;
    }
    if (exact) {
      EXPECT_EQ(entry->start.CompareFields(below.front()->start), 0);
      EXPECT_EQ(CompareEnds(entry->end, latest), 0);
    }
    if (!out.empty()) {
      EXPECT_LE(CSpotEntry::Compare(*out.back(), *below.front()), 0);
    }
    out.insert(out.end(), below.begin(), below.end());
  }
}

void CollectSeries(CRegularNode* node, std::vector<CRegularEntry*>& out) {
  for (int32_t i = 0; i < node->GetEntryCount(); ++i) {
    CRegularEntry* entry = CRegularNode::AsRegular(node->GetEntry(i));
    if (node->IsLeaf()) {
      if (!out.empty()) {
        EXPECT_LE(CRegularEntry::Compare(*out.back(), *entry), 0);
      }
      out.push_back(entry);
      continue;
    }
    std::vector<CRegularEntry*> below;
    CollectSeries(static_cast<CRegularNode*>(node->GetChild(i)), below);
    for (CRegularEntry* leaf : below) {
      EXPECT_LE(entry->first.Compare(leaf->first), 0);
      if (!leaf->HasLimit()) {
        EXPECT_FALSE(entry->HasLimit());
      } else if (entry->HasLimit()) {
        EXPECT_GE(entry->limit.Compare(leaf->limit), 0);
      }
    }
    if (!out.empty() && !below.empty()) {
      EXPECT_LE(CRegularEntry::Compare(*out.back(), *below.front()), 0);
    }
    out.insert(out.end(), below.begin(), below.end());
  }
}

CDate Plus(CDate date, int days) {
  date.AddDays(days);
  return date;
}

class CalendarTreeTest : public CalendarFixture {
 protected:
  // Event k lasts k % 3 + 1 days from day 2k of 2024 (so neighbours
  // overlap), from 08:00 to k:00 of its last day, or untimed for every
  // fifth; the events are entered in a shuffled order.
  void AddShuffled(int count) {
    std::vector<int> order(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) order[static_cast<size_t>(k)] = k;
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    ids_.assign(static_cast<size_t>(count), 0);
    for (int k : order) {
      const CDate start = Plus(kBase, 2 * k);
      const CDate end = Plus(start, k % 3);
      CDateTime from(start, CTimeOfDay::Midnight());
      CDateTime to(end, CTimeOfDay::Midnight());
      from.time.Set(8, 0, 0, 0);
      to.time.Set(k % 16 + 8, 30, 0, 0);
      if (k % 5 == 0) {
        from.time.SetNull();
        to.time.SetNull();
      }
      ids_[static_cast<size_t>(k)] = AddSpan(from, to);
    }
  }
  // The ids expected on a day, in entry order.
  std::vector<int32_t> Expected(const CDate& day) const {
    std::vector<int32_t> ids;
    for (int k = 0; k < static_cast<int>(ids_.size()); ++k) {
      const CDate start = Plus(kBase, 2 * k);
      if (start.Compare(day) <= 0 && day.Compare(Plus(start, k % 3)) <= 0) {
        ids.push_back(ids_[static_cast<size_t>(k)]);
      }
    }
    return ids;
  }
  CSpotNode* Root() { return calendar_->GetSpotMap().LoadSpotRoot(); }

  const CDate kBase = MakeDate(2024, 1, 1);
  std::vector<int32_t> ids_;
};

TEST_F(CalendarTreeTest, ShuffledEventsSurviveCommitAndAreFoundByDay) {
  AddShuffled(150);
  Reopen();
  CSpotNode* root = Root();
  ASSERT_EQ(root->GetLevel(), 1);
  // A day query descends only where a link covers the day: the first leaf
  // is not even loaded for the day after its link ends.
  CSpotEntry* first_link = CSpotNode::AsSpot(root->GetFirst());
  const CDate after = Plus(first_link->end.date, 1);
  EXPECT_EQ(Day(after.year, after.month, after.day), Expected(after));
  EXPECT_EQ(db_.GetLoadedObject(first_link->GetObjectId()), nullptr);
  std::vector<CSpotEntry*> leaves;
  CollectSpots(root, leaves);
  ASSERT_EQ(leaves.size(), 150u);
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 150);
  for (int d = -1; d <= 301; ++d) {
    const CDate day = Plus(kBase, d);
    SCOPED_TRACE(d);
    const std::vector<int32_t> expected = Expected(day);
    EXPECT_EQ(Day(day.year, day.month, day.day), expected);
    for (int32_t id : expected) {
      EXPECT_NE(calendar_->GetSpotMap().FindCovering(day, id), nullptr);
    }
  }
  EXPECT_EQ(calendar_->GetSpotMap().FindCovering(kBase, 0), nullptr);
}

TEST_F(CalendarTreeTest, TheHundredAndFirstEntrySplitsIntoExactLinks) {
  AddShuffled(100);
  EXPECT_EQ(Root()->GetLevel(), 0);
  AddSpan(MakeDateTime(2024, 3, 1, 7, 0), MakeDateTime(2024, 12, 31, 23, 0));
  CSpotNode* root = Root();
  ASSERT_EQ(root->GetLevel(), 1);
  ASSERT_EQ(root->GetEntryCount(), 2);
  std::vector<CSpotEntry*> leaves;
  CollectSpots(root, leaves, true);
  EXPECT_EQ(leaves.size(), 101u);
}

TEST_F(CalendarTreeTest, FindsGoOnPastACoveringChildWithoutTheMember) {
  // A long event in the first leaf is covered, on its later days, by the
  // links of the leaves after it as well.
  const int32_t long_event = AddSpan(MakeDateTime(2023, 12, 31, 8, 0), MakeDateTime(2024, 10, 1, 9, 0));
  AddShuffled(150);
  Reopen();
  const CDate late = MakeDate(2024, 9, 1);
  EXPECT_NE(calendar_->GetSpotMap().FindCovering(late, long_event), nullptr);
  EXPECT_EQ(Day(2024, 9, 1).front(), long_event);
  EXPECT_EQ(calendar_->Remove(DateValue(2024, 9, 1), long_event), 1);
  EXPECT_EQ(db_.LoadObject(long_event), nullptr);
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 150);
}

TEST_F(CalendarTreeTest, RemovalsKeepOrDropLinks) {
  AddShuffled(150);
  Reopen();
  CSpotNode* root = Root();
  const int32_t links = root->GetEntryCount();
  ASSERT_GE(links, 2);
  // The first leaf: widen its link with a long event that is not its
  // first entry, then remove that event again.
  auto* first = static_cast<CSpotNode*>(root->GetChild(0));
  ASSERT_LT(first->GetEntryCount(), 100);
  CSpotEntry* second = CSpotNode::AsSpot(first->GetEntry(1));
  const int32_t wide = AddSpan(second->start, MakeDateTime(2025, 6, 1, 12, 0));
  EXPECT_EQ(first->GetEntry(2)->GetObjectId(), wide);
  CSpotEntry* link = CSpotNode::AsSpot(root->GetEntry(0));
  const CSpotEntry before = *link;
  EXPECT_EQ(link->end.date.year, 2025);
  ASSERT_EQ(calendar_->Remove(DateValue(2025, 6, 1), wide), 1);
  EXPECT_EQ(CSpotEntry::Compare(*link, before), 0);
  EXPECT_EQ(link->end.date.year, 2025);

  // The last leaf emptied down to one entry, then that entry: the leaf and
  // its link go.
  auto* last = static_cast<CSpotNode*>(root->GetChild(links - 1));
  const int32_t last_id = last->GetId();
  while (last->GetEntryCount() > 1) {
    CSpotEntry* entry = CSpotNode::AsSpot(last->GetLast());
    ASSERT_EQ(calendar_->Remove(DateValue(entry->start.date.year, entry->start.date.month,
                                          entry->start.date.day),
                                entry->GetObjectId()),
              1);
  }
  CSpotEntry* only = CSpotNode::AsSpot(last->GetFirst());
  const CDate only_day = only->start.date;
  ASSERT_EQ(calendar_->Remove(DateValue(only_day.year, only_day.month, only_day.day),
                              only->GetObjectId()),
            1);
  EXPECT_EQ(root->GetEntryCount(), links - 1);
  Reopen();
  EXPECT_EQ(db_.LoadObject(last_id), nullptr);
  std::vector<CSpotEntry*> leaves;
  CollectSpots(Root(), leaves);
  EXPECT_EQ(static_cast<int32_t>(leaves.size()), calendar_->GetSpotMap().GetCount());
}

TEST_F(CalendarTreeTest, EqualStartsStayInOrderOfTheirEnds) {
  // 150 events from the same moment, entered in a shuffled order of their
  // ends (some untimed ends on the last day, which reach further).
  std::vector<int> order(150);
  for (int k = 0; k < 150; ++k) order[static_cast<size_t>(k)] = k;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (int k : order) {
    CDateTime end(Plus(MakeDate(2024, 5, 6), k / 10), CTimeOfDay());
    if (k % 10 != 9) end.time.Set(9 + k % 10, 0, 0, 0);
    AddSpan(MakeDateTime(2024, 5, 6, 8, 0), end);
  }
  Reopen();
  std::vector<CSpotEntry*> leaves;
  CollectSpots(Root(), leaves);
  ASSERT_EQ(leaves.size(), 150u);
  std::vector<int32_t> in_order;
  for (CSpotEntry* entry : leaves) in_order.push_back(entry->GetObjectId());
  EXPECT_EQ(Day(2024, 5, 6), in_order);
  EXPECT_EQ(Day(2024, 5, 20).size(), 10u);
  // The store's iteration walks the same order and answers the view.
  CSpotMap& spots = calendar_->GetSpotMap();
  spots.SetCanIterate(true);
  CMapIterator* iterator = spots.StartIteration();
  std::vector<int32_t> walked;
  while (iterator->Next()) {
    CScriptObject* current = iterator->Current();
    EXPECT_EQ(current, &calendar_->GetEventView());
    walked.push_back(current->GetId());
  }
  EXPECT_EQ(walked, in_order);
}

TEST_F(CalendarTreeTest, SeriesStayInLimitOrderAcrossSplits) {
  std::mt19937 random(5);
  for (int k = 0; k < 250; ++k) {
    Keys keys;
    keys.Date(2024, 1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
    if (k % 4 == 0) {
      keys.Null();
    } else {
      keys.Date(2025 + static_cast<int>(random() % 3), 1 + static_cast<int>(random() % 12), 1);
    }
    keys.Time(9, 0).Time(10, 0).Text("week").Int(static_cast<int32_t>(random() % 7)).Int(0);
    Add(keys);
  }
  Reopen();
  CRegularNode* root = calendar_->GetRegularMap().LoadRegularRoot();
  ASSERT_GE(root->GetLevel(), 1);
  std::vector<CRegularEntry*> leaves;
  CollectSeries(root, leaves);
  EXPECT_EQ(leaves.size(), 250u);
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 250);
  // The member's entry is found anywhere in the tree by the store's
  // removal of a member, which keeps the record.
  CPersistentObject* member = db_.LoadObject(leaves[120]->GetObjectId());
  EXPECT_EQ(calendar_->RemoveMember(DateValue(2000, 1, 1), member), 1);
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 249);
  EXPECT_EQ(db_.LoadObject(member->GetId()), member);
}

}  // namespace
