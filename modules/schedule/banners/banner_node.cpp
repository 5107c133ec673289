/*
 * Searches a tree of date spans in which inner links summarise the spans below them, so that
 * queries by day or range can pass over subtrees. The methods recurse from a node through its
 * links down to the leaf entries, where the answer is decided. UpdateLinkKey widens a link for an
 * added entry and SetLinkEntry rebuilds it from its child; the queries rely on a link never being
 * narrower than what lies under it.
 */
#include "modules/schedule/banners/banner_node.h"

#include <new>

#include "store/base/store_errors.h"
#include "store/file/class_registry.h"

namespace {

TClassFactory<CBannerNode> factory("BannerNode");

}  // namespace

CBannerNode* CBannerNode::BannerChild(int32_t position) {
  // The cast gives null both for a null child and for one of another class, so a single test
  // covers both and callers use the result unchecked.
  auto* child = dynamic_cast<CBannerNode*>(GetChild(position));
  if (!child) throw kErrorMissingNode;
  return child;
}

int CBannerNode::CompareKey(CObjectRef* /*entry*/, const CValue& /*key*/) { return 0; }

int CBannerNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  // A link's end is its subtree's greatest end, which says nothing about
  // where a new span belongs: links order by start alone.
  if (!IsLeaf()) return AsBanner(a)->start.Compare(AsBanner(b)->start);
  return CBannerEntry::Compare(*AsBanner(a), *AsBanner(b));
}

std::unique_ptr<CObjectRef> CBannerNode::NewEmptyEntry() {
  auto* entry = new (std::nothrow) CBannerEntry;
  if (!entry) throw kErrorOutOfMemory;
  return std::unique_ptr<CObjectRef>(entry);
}

void CBannerNode::CopyKey(CObjectRef* to, CObjectRef* from) {
  AsBanner(to)->start = AsBanner(from)->start;
  AsBanner(to)->end = AsBanner(from)->end;
}

void CBannerNode::SetLinkEntry(CObjectRef* link) {
  link->Set(this);
  if (GetEntryCount() == 0) return;
  CBannerEntry* span = AsBanner(link);
  span->start = AsBanner(GetFirst())->start;
  span->end = AsBanner(GetLast())->end;
  // Entries are ordered by start, so the last one need not have the greatest end: with ends 20 and
  // 12 the link first takes 12 and the scan raises it to 20.
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    const CDate& end = AsBanner(GetEntry(i))->end;
    if (end.Compare(span->end) > 0) span->end = end;
  }
}

void CBannerNode::UpdateLinkKey(CObjectRef* link, CObjectRef* entry) {
  CBannerEntry* span = AsBanner(link);
  const CBannerEntry* added = AsBanner(entry);
  bool widened = false;
  // Start and end widen independently: a link of days 5 to 9 given an entry of 3 to 7 becomes 3 to
  // 9. An entry that already fits leaves the node unmarked.
  if (added->start.Compare(span->start) < 0) {
    span->start = added->start;
    widened = true;
  }
  if (added->end.Compare(span->end) > 0) {
    span->end = added->end;
    widened = true;
  }
  if (widened) SetModified();
}

CObjectRef* CBannerNode::FindDate(const CDate& day, int32_t member_id, CObjectMapNode** node) {
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
    CBannerEntry* entry = AsBanner(GetEntry(i));
    if (!entry->Covers(day)) continue;
    // Spans never share a day, so the first covering link is the only way
    // to the entry: its answer stands, found or not.
    if (!IsLeaf()) return GetChild(i)->FindDate(day, member_id, node);
    if (member_id != 0 && entry->GetObjectId() != member_id) continue;
    if (node) *node = this;
    return entry;
  }
  return nullptr;
}

int32_t CBannerNode::RemoveDate(const CDate& day, int32_t member_id, CPersistentObject** member) {
  if (member) *member = nullptr;
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
    CBannerEntry* entry = AsBanner(GetEntry(i));
    if (!entry->Covers(day)) continue;
    if (IsLeaf()) {
      // Id 0 is no wildcard here, unlike in FindDate: the id has to match exactly.
      if (entry->GetObjectId() != member_id) continue;
      RemoveEntryAt(i, member);
      return 1;
    }
    CObjectMapNode* child = GetChild(i);
    // A link can be wider than its child, so a child that removed nothing does not end the search.
    if (child->RemoveDate(day, member_id, member)) {
      UpkeepLinkAfterRemoval(i, child);
      return 1;
    }
  }
  return 0;
}

bool CBannerNode::Overlaps(const CDate& first, const CDate& last) {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    CBannerEntry* entry = AsBanner(GetEntry(i));
    if (!entry->Overlaps(first, last)) continue;
    // Touching a link's span proves nothing yet, since the link may cover days that none of its
    // entries has; the leaves decide.
    if (IsLeaf() || BannerChild(i)->Overlaps(first, last)) return true;
  }
  return false;
}

bool CBannerNode::VisitStartingBefore(const CDate& limit, const Visitor& visit) {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    CBannerEntry* entry = AsBanner(GetEntry(i));
    // Starts only grow along a level, and a link starts no later than its
    // subtree.
    if (entry->start.Compare(limit) >= 0) return false;
    if (IsLeaf()) {
      visit(*entry);
    } else if (!BannerChild(i)->VisitStartingBefore(limit, visit)) {
      // False means the limit was reached, and passing it up keeps the levels above from visiting
      // later siblings.
      return false;
    }
  }
  return true;
}

CDate CBannerNode::FirstValidStart(bool backward) {
  const int32_t count = GetEntryCount();
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = backward ? count - 1 - n : n;
    if (IsLeaf()) {
      const CDate& start = AsBanner(GetEntry(i))->start;
      if (start.IsValid()) return start;
      continue;
    }
    const CDate start = BannerChild(i)->FirstValidStart(backward);
    if (start.IsValid()) return start;
  }
  return CDate::Null();
}

std::string CBannerNode::DescribeKey(CObjectRef* entry) { return AsBanner(entry)->Describe(); }
