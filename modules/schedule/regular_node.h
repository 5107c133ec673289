// CRegularNode ("RegularNode"): a node of a calendar map's tree of series.
//
// Leaf entries refer to event records; an inner node's entries link to
// child nodes and cover their subtree: first date = the smallest first date
// below, limit = the latest limit below, or none when a series below is
// open-ended. Links are set when a child is linked or re-linked and
// otherwise only widened (an earlier first date, a later limit, or none).
//
// Entries are ordered by CRegularEntry::Compare (earliest limit first, open
// series last). A link's limit is the latest of its subtree, not its
// smallest, so inner nodes place a new entry by the first leaf entry below
// each link (loading that path) rather than by the link itself. CompareKey
// answers 0 for every entry, which makes the store's removal of a member
// search the whole tree.
//
// Whether a series occurs on a day is decided by its repeat rule; the node
// offers no lookup by day of its own (FindDate and RemoveDate answer none).
#ifndef MODULES_SCHEDULE_REGULAR_NODE_H_
#define MODULES_SCHEDULE_REGULAR_NODE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "modules/schedule/spot_entry.h"
#include "store/object_map_node.h"

class CRegularNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "RegularNode"; }
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
  std::unique_ptr<CObjectRef> NewEmptyEntry() override;
  void CopyKey(CObjectRef* to, CObjectRef* from) override;
  void SetLinkEntry(CObjectRef* link) override;
  void UpdateLinkKey(CObjectRef* link, CObjectRef* entry) override;
  std::string DescribeKey(CObjectRef* entry) override;

  // The first leaf entry of this subtree; nullptr for an empty node.
  CRegularEntry* FirstLeafEntry();

  static CRegularEntry* AsRegular(CObjectRef* entry) {
    return static_cast<CRegularEntry*>(entry);
  }

 private:
  // The child under the link at `position`; error 1 when it cannot be
  // loaded or is no regular node.
  CRegularNode* RegularChild(int32_t position);
  // The position of a link of this node; -1 when it is none of them.
  int32_t PositionOf(CObjectRef* link) const;
};

#endif  // MODULES_SCHEDULE_REGULAR_NODE_H_
