/*
 * Orders the entries of a tree of series and keeps the dates on each link in step with the child
 * below. Comparisons in an inner node descend by RegularChild and FirstLeafEntry before
 * CRegularEntry::Compare decides. A link's span is computed afresh by SetLinkEntry or stretched by
 * UpdateLinkKey. AsRegular casts unchecked, so entries must be of the type NewEmptyEntry makes.
 */
#include "modules/schedule/regular_node.h"

#include <new>

#include "store/class_registry.h"
#include "store/store_errors.h"

namespace {

TClassFactory<CRegularNode> factory("RegularNode");

}  // namespace

CRegularNode* CRegularNode::RegularChild(int32_t position) {
  auto* child = dynamic_cast<CRegularNode*>(GetChild(position));
  if (!child) throw kErrorMissingNode;
  return child;
}

int32_t CRegularNode::PositionOf(CObjectRef* link) const {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    // Matched by address, since two entries may carry equal dates.
    if (GetEntry(i) == link) return i;
  }
  return -1;
}

CRegularEntry* CRegularNode::FirstLeafEntry() {
  if (GetEntryCount() == 0) return nullptr;
  if (IsLeaf()) return AsRegular(GetFirst());
  return RegularChild(0)->FirstLeafEntry();
}

int CRegularNode::CompareKey(CObjectRef* /*entry*/, const CValue& /*key*/) { return 0; }

int CRegularNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  if (!IsLeaf()) {
    // `a` is one of this node's links: its subtree starts at its first leaf.
    const int32_t position = PositionOf(a);
    if (position >= 0) {
      // A link ending 1 September whose first leaf ends 1 March sorts before a new series ending 1
      // June; compared by its own limit it would sort after. An empty first child yields no leaf
      // and leaves the link itself to compare.
      if (CRegularEntry* first = RegularChild(position)->FirstLeafEntry()) a = first;
    }
  }
  return CRegularEntry::Compare(*AsRegular(a), *AsRegular(b));
}

std::unique_ptr<CObjectRef> CRegularNode::NewEmptyEntry() {
  auto* entry = new (std::nothrow) CRegularEntry;
  if (!entry) throw kErrorOutOfMemory;
  return std::unique_ptr<CObjectRef>(entry);
}

void CRegularNode::CopyKey(CObjectRef* to, CObjectRef* from) {
  CRegularEntry* target = AsRegular(to);
  CRegularEntry* source = AsRegular(from);
  target->first = source->first;
  target->limit = source->limit;
}

void CRegularNode::SetLinkEntry(CObjectRef* link) {
  link->Set(this);
  CRegularEntry* first = AsRegular(GetFirst());
  if (!first) return;
  CRegularEntry* span = AsRegular(link);
  span->first = first->first;
  span->limit = first->limit;
  // The entry order puts the latest limit (or none) last; taking the
  // widest of all keeps the link covering even if that order was broken.
  for (int32_t i = 1; i < GetEntryCount(); ++i) {
    CRegularEntry* entry = AsRegular(GetEntry(i));
    if (entry->first.Compare(span->first) < 0) span->first = entry->first;
    // An open span cannot end later, yet the loop goes on because a later entry may still start
    // earlier.
    if (!span->HasLimit()) continue;
    if (!entry->HasLimit()) {
      span->limit = entry->limit;
    } else if (entry->limit.Compare(span->limit) > 0) {
      span->limit = entry->limit;
    }
  }
}

void CRegularNode::UpdateLinkKey(CObjectRef* link, CObjectRef* entry) {
  CRegularEntry* span = AsRegular(link);
  CRegularEntry* added = AsRegular(entry);
  bool widened = false;
  if (added->first.Compare(span->first) < 0) {
    span->first = added->first;
    widened = true;
  }
  // A span without a limit already covers any end; one ending 30 June becomes open when the added
  // series has none.
  if (span->HasLimit() && (!added->HasLimit() || added->limit.Compare(span->limit) > 0)) {
    span->limit = added->limit;
    widened = true;
  }
  if (widened) SetModified();
}

std::string CRegularNode::DescribeKey(CObjectRef* entry) { return AsRegular(entry)->Describe(); }
