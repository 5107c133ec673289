// CBannerNode ("BannerNode"): a node of a banner map's tree (banner_map.h).
//
// Leaf entries refer to member records and carry their spans; an inner
// node's entries link to child nodes and cover their whole subtree: start
// = the start of the child's first entry, end = the greatest end below it.
// Links are set when a child is linked or re-linked (a split, or its first
// entry removed) and otherwise only widened, so a link may be wider than
// its child, never narrower.
//
// The spans of one map never share a day, so a day lies in at most one
// leaf entry and the links covering it lead to that entry: a lookup by day
// follows the first covering link (scanning from the tail) and only that
// one. Leaves keep their entries in start order, then end order; inner
// nodes place new entries by start alone. CompareKey answers 0 for every
// entry, so the store's removal of a member searches the whole tree.
#ifndef MODULES_SCHEDULE_BANNERS_BANNER_NODE_H_
#define MODULES_SCHEDULE_BANNERS_BANNER_NODE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "modules/schedule/banners/banner_entry.h"
#include "store/maps/object_map_node.h"

class CBannerNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "BannerNode"; }
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
  std::unique_ptr<CObjectRef> NewEmptyEntry() override;
  void CopyKey(CObjectRef* to, CObjectRef* from) override;
  void SetLinkEntry(CObjectRef* link) override;
  void UpdateLinkKey(CObjectRef* link, CObjectRef* entry) override;
  // The leaf entry covering the day whose member id is `member_id` (any
  // member for 0), its leaf through `node`; nullptr when none.
  CObjectRef* FindDate(const CDate& day, int32_t member_id, CObjectMapNode** node) override;
  // Takes out the leaf entry covering the day with that member id, handing
  // back its member (loaded, or nullptr); emptied children go with their
  // links. 1 when an entry went.
  int32_t RemoveDate(const CDate& day, int32_t member_id, CPersistentObject** member) override;
  std::string DescribeKey(CObjectRef* entry) override;

  // Whether a leaf entry of this subtree shares a day with [first, last].
  bool Overlaps(const CDate& first, const CDate& last);
  // Visits the leaf entries of this subtree in entry order while their
  // start is before `limit`; subtrees starting later are not loaded. The
  // visit must not change the tree.
  using Visitor = std::function<void(const CBannerEntry& entry)>;
  bool VisitStartingBefore(const CDate& limit, const Visitor& visit);
  // The start of the first leaf entry, walking toward the tail or the head,
  // whose start is a valid date; the null date when none.
  CDate FirstValidStart(bool backward);

  static CBannerEntry* AsBanner(CObjectRef* entry) { return static_cast<CBannerEntry*>(entry); }

 private:
  // The child under the link at `position`; error 1 when it cannot be
  // loaded or is no banner node.
  CBannerNode* BannerChild(int32_t position);
};

#endif  // MODULES_SCHEDULE_BANNERS_BANNER_NODE_H_
