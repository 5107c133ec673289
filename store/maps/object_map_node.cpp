#include "store/maps/object_map_node.h"

#include <algorithm>

#include <utility>

#include "store/base/store_errors.h"
#include "store/maps/map_node_owner.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/stored_list.h"
#include "store/objects/value.h"

CObjectMapNode::CObjectMapNode(CObjectDatabase* database) : CPersistentObject(database) {}

CObjectMapNode::~CObjectMapNode() = default;

// --- persistence ---------------------------------------------------------

bool CObjectMapNode::Delete() {
  // Indexes, not iterators: a member's release may run code that looks at
  // this node.
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    if (IsLeaf()) {
      CPersistentObject* member = EntryAt(i)->GetObject(GetDatabase());
      if (map_) map_->ReleaseMember(member);
    } else {
      GetChild(i)->Delete();
    }
  }
  return CPersistentObject::Delete();
}

bool CObjectMapNode::IsClean() {
  if (!CPersistentObject::IsClean()) return false;
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    if (EntryAt(i)->FindLoaded(GetDatabase())) return false;
  }
  return true;
}

bool CObjectMapNode::Unload() { return CPersistentObject::Unload(); }

void CObjectMapNode::Read(CObjectStream& stream) {
  const int32_t count = stream.ReadCount();
  // Every entry holds at least its object id.
  RequireStoredCount(stream, count, 4);
  entries_.clear();
  leaf_words_valid_ = false;
  stored_.clear();
  at_.clear();
  stored_compact_ = stream.compact();
  const uint8_t* start = stream.memory_position();
  if (start != nullptr) {
    // Each entry is read past once here all the same, with one scratch
    // entry, so that a damaged record fails now, as it would have; what is
    // kept is where each one lies.
    std::unique_ptr<CObjectRef> scratch = NewEmptyEntry();
    at_.reserve(static_cast<size_t>(count) + 1);
    for (int32_t i = 0; i < count; ++i) {
      at_.push_back(static_cast<uint32_t>(stream.memory_position() - start));
      scratch->Skip(stream);
    }
    at_.push_back(static_cast<uint32_t>(stream.memory_position() - start));
    stored_.assign(start, stream.memory_position());
    entries_.resize(static_cast<size_t>(count));
  } else {
    entries_.reserve(static_cast<size_t>(count < kMaxEntries ? kMaxEntries : count));
    for (int32_t i = 0; i < count; ++i) {
      std::unique_ptr<CObjectRef> entry = NewEmptyEntry();
      entry->Read(stream);
      entries_.push_back(std::move(entry));
    }
  }
  level_ = stream.ReadInt32();
  ResetWalk();
}

CObjectRef* CObjectMapNode::ReadEntryAt(int32_t position) const {
  std::unique_ptr<CObjectRef>& entry = entries_[static_cast<size_t>(position)];
  const size_t i = static_cast<size_t>(position);
  std::unique_ptr<CObjectRef> made = const_cast<CObjectMapNode*>(this)->NewEmptyEntry();
  CObjectStream bytes(stored_.data() + at_[i], at_[i + 1] - at_[i]);
  bytes.set_compact(stored_compact_);
  made->Read(bytes);
  entry = std::move(made);
  return entry.get();
}

void CObjectMapNode::ReadAllEntries() {
  if (at_.empty()) return;
  for (int32_t i = 0; i < GetEntryCount(); ++i) EntryAt(i);
  std::vector<uint8_t>().swap(stored_);
  std::vector<uint32_t>().swap(at_);
}

void CObjectMapNode::Write(CObjectStream& stream) {
  stream.WriteCount(GetEntryCount());
  for (int32_t i = 0; i < GetEntryCount(); ++i) EntryAt(i)->Write(stream);
  stream.WriteInt32(level_);
}

int32_t CObjectMapNode::SerializedSize() {
  int32_t size = GetHeaderSize() + 4 + 4;
  for (int32_t i = 0; i < GetEntryCount(); ++i) size += EntryAt(i)->GetStoredSize();
  return size;
}

// --- entries and links -------------------------------------------------------

void CObjectMapNode::InsertEntryAt(int32_t position, std::unique_ptr<CObjectRef> entry) {
  ReadAllEntries();
  if (position < 0) position = 0;
  if (position > GetEntryCount()) position = GetEntryCount();
  if (entries_.capacity() < static_cast<size_t>(kMaxEntries)) entries_.reserve(kMaxEntries);
  if (leaf_words_valid_) {
    LeafWords words{};
    leaf_words_valid_ = WordsOf(entry.get(), &words);
    if (leaf_words_valid_) leaf_words_.insert(leaf_words_.begin() + position, words);
  }
  entries_.insert(entries_.begin() + position, std::move(entry));
  if (cursor_ != kNoCursor && position <= cursor_) ++cursor_;
}

std::unique_ptr<CObjectRef> CObjectMapNode::TakeEntryAt(int32_t position) {
  if (!ValidPosition(position)) return nullptr;
  ReadAllEntries();
  std::unique_ptr<CObjectRef> entry = std::move(entries_[static_cast<size_t>(position)]);
  entries_.erase(entries_.begin() + position);
  if (leaf_words_valid_) leaf_words_.erase(leaf_words_.begin() + position);
  if (cursor_ == kNoCursor || position > cursor_) return entry;
  if (position < cursor_) {
    --cursor_;
    return entry;
  }
  // The entry under the cursor went: the cursor moves on in the direction
  // it was going, as it would have at its next step.
  child_entered_ = false;
  if (stepped_backward_) --cursor_;
  if (!ValidPosition(cursor_)) cursor_ = kNoCursor;
  return entry;
}

void CObjectMapNode::RemoveEntryAt(int32_t position, CPersistentObject** member) {
  CPersistentObject* object = nullptr;
  if (CObjectRef* entry = GetEntry(position)) {
    object = entry->GetObject(GetDatabase());
    TakeEntryAt(position);
    SetModified();
  }
  if (member) *member = object;
}

void CObjectMapNode::SetLinkEntry(CObjectRef* link) {
  link->Set(this);
  if (CObjectRef* first = GetFirst()) CopyKey(link, first);
}

void CObjectMapNode::UpdateLinkKey(CObjectRef* link, CObjectRef* entry) {
  if (CompareEntries(entry, link) >= 0) return;
  CopyKey(link, entry);
  SetModified();
}

std::string CObjectMapNode::DescribeKey(CObjectRef* /*entry*/) { return std::string(); }

int32_t CObjectMapNode::RemoveDate(const CDate& /*date*/, int32_t /*member_id*/,
                                   CPersistentObject** member) {
  if (member) *member = nullptr;
  return 0;
}

CObjectRef* CObjectMapNode::FindDate(const CDate& /*date*/, int32_t /*member_id*/,
                                     CObjectMapNode** /*node*/) {
  return nullptr;
}

CObjectMapNode* CObjectMapNode::GetChild(int32_t position) {
  CObjectRef* link = GetEntry(position);
  if (!link || !map_) throw kErrorMissingNode;
  CObjectMapNode* child = map_->LoadChildNode(link);
  // A child one level down is what every insertion makes; anything else is
  // a damaged file, and following it could loop.
  if (child->GetLevel() != level_ - 1) throw kErrorMissingNode;
  return child;
}

void CObjectMapNode::UpkeepLinkAfterRemoval(int32_t position, CObjectMapNode* child) {
  if (child->GetEntryCount() == 0) {
    child->Delete();
    TakeEntryAt(position);
    SetModified();
    return;
  }
  CObjectRef* link = GetEntry(position);
  if (link && CompareEntries(link, child->GetFirst()) < 0) {
    child->SetLinkEntry(link);
    SetModified();
  }
}

CObjectMapNode* CObjectMapNode::NewNodeOfClass(int32_t level) {
  auto* node = dynamic_cast<CObjectMapNode*>(GetDatabase()->CreateObject(GetClassName()));
  if (!node) throw kErrorMissingNode;
  node->SetLevel(level);
  node->SetMap(map_);
  node->Insert();
  if (node->GetId() == 0) throw kErrorMissingNode;
  return node;
}

CObjectMapNode* CObjectMapNode::Split() {
  CObjectMapNode* sibling = NewNodeOfClass(level_);
  const int32_t count = GetEntryCount();
  ReadAllEntries();
  if (count > kSplitAt) {
    sibling->entries_.reserve(kMaxEntries);
    for (int32_t i = kSplitAt; i < count; ++i) {
      sibling->entries_.push_back(std::move(entries_[static_cast<size_t>(i)]));
    }
    entries_.resize(kSplitAt);
    if (leaf_words_valid_) {
      // The sibling's entries take their words along: a bulk insert splits
      // a leaf every fifty entries, and the sibling is where the next ones
      // go.
      sibling->leaf_words_.assign(leaf_words_.begin() + kSplitAt, leaf_words_.end());
      sibling->leaf_words_valid_ = true;
      leaf_words_.resize(kSplitAt);
    }
    if (cursor_ >= kSplitAt) ResetWalk();
  }
  SetModified();
  return sibling;
}

// --- insertion ---------------------------------------------------------------

template <typename NotAbove>
int32_t CObjectMapNode::LastWhere(NotAbove not_above, bool fetch_ahead) const {
  // The entries stand in key order, so halving finds the same place as a
  // scan from the tail, in 7 comparisons instead of up to 100.
  int32_t low = 0;
  int32_t high = GetEntryCount();
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (fetch_ahead) {
      // Entries lie apart in memory and a bulk insert finds them cold: the
      // two that the next step may look at are fetched while this one is
      // compared.
      __builtin_prefetch(entries_[static_cast<size_t>(low + (middle - low) / 2)].get());
      if (middle + 1 < high) {
        __builtin_prefetch(entries_[static_cast<size_t>(middle + 1 + (high - middle - 1) / 2)].get());
      }
    }
    if (not_above(middle)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low - 1;
}

int32_t CObjectMapNode::LastNotAboveKey(const CValue& key) {
  return LastWhere([&](int32_t at) { return CompareKey(EntryAt(at), key) <= 0; }, true);
}

int32_t CObjectMapNode::LastNotAbove(CObjectRef* entry) {
  uint64_t mine = 0;
  const LeafWords* words = KeyPrefix(entry, &mine) ? GetLeafWords() : nullptr;
  if (words == nullptr) {
    return LastWhere([&](int32_t at) { return CompareEntries(EntryAt(at), entry) <= 0; }, true);
  }
  // Many entries can share a prefix (a calendar's meetings of one hour):
  // where the family says so, their extra words place the key among them.
  const uint64_t my_extra = ExtraWordOrdersTies() ? LeafExtraWord(entry) : 0;
  return LastWhere(
      [&](int32_t at) {
        const uint64_t theirs = words[at].prefix;
        if (theirs != mine) return theirs < mine;
        if (my_extra != 0 && words[at].extra != 0) {
          const bool not_above = words[at].extra <= my_extra;
#if defined(__SANITIZE_ADDRESS__)
          // The test runs hold the family to its word.
          if (not_above != (CompareEntries(EntryAt(at), entry) <= 0)) throw kErrorMissingNode;
#endif
          return not_above;
        }
        return CompareEntries(EntryAt(at), entry) <= 0;
      },
      false);
}

bool CObjectMapNode::WordsOf(CObjectRef* entry, LeafWords* words) const {
  words->extra = LeafExtraWord(entry);
  return KeyPrefix(entry, &words->prefix);
}

const CObjectMapNode::LeafWords* CObjectMapNode::GetLeafWords() {
  if (!IsLeaf()) return nullptr;
  if (!leaf_words_valid_) {
    leaf_words_.resize(entries_.size());
    for (int32_t i = 0; i < GetEntryCount(); ++i) {
      if (!WordsOf(EntryAt(i), &leaf_words_[static_cast<size_t>(i)])) return nullptr;
    }
    leaf_words_valid_ = true;
  }
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizer (the test runs), words that no longer match their
  // entries are a fault of their upkeep.
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    LeafWords now{};
    WordsOf(EntryAt(i), &now);
    const LeafWords& kept = leaf_words_[static_cast<size_t>(i)];
    if (now.prefix != kept.prefix || now.extra != kept.extra) throw kErrorMissingNode;
  }
#endif
  return leaf_words_.data();
}

int32_t CObjectMapNode::Insert(std::unique_ptr<CObjectRef>& entry, bool leftmost) {
  return IsLeaf() ? InsertIntoLeaf(entry, leftmost) : InsertIntoInner(entry, leftmost);
}

int32_t CObjectMapNode::InsertIntoLeaf(std::unique_ptr<CObjectRef>& entry, bool leftmost) {
  const int32_t after = LastNotAbove(entry.get());
  if (after < 0 && !leftmost) return kKeyBelow;
  if (GetEntryCount() >= kMaxEntries) return kFull;
  InsertEntryAt(after + 1, std::move(entry));
  SetModified();
  return kInserted;
}

int32_t CObjectMapNode::InsertIntoInner(std::unique_ptr<CObjectRef>& entry, bool leftmost) {
  CObjectRef* const inserted = entry.get();
  int32_t position = LastNotAbove(inserted);
  if (position < 0) {
    if (!leftmost) return kKeyBelow;
    position = GetEntryCount() > 0 ? 0 : -1;
  }
  for (; position >= 0; --position) {
    CObjectRef* link = GetEntry(position);
    CObjectMapNode* child = GetChild(position);
    const int32_t result = child->Insert(entry, leftmost && position == 0);
    if (result == kInserted) {
      UpdateLinkKey(link, inserted);
      return kInserted;
    }
    if (result == kFull) return SplitChildAndInsert(position, child, entry);
    // The key lies below the child: refresh its link and try the one before.
    if (child->GetEntryCount() > 0 && CompareEntries(link, child->GetFirst()) < 0) {
      child->SetLinkEntry(link);
      SetModified();
    }
  }
  if (!leftmost || GetEntryCount() > 0) return kKeyBelow;
  return GrowFromEmpty(entry);
}

int32_t CObjectMapNode::SplitChildAndInsert(int32_t position, CObjectMapNode* child,
                                            std::unique_ptr<CObjectRef>& entry) {
  if (GetEntryCount() >= kMaxEntries) return kFull;
  CObjectRef* const inserted = entry.get();
  CObjectMapNode* sibling = child->Split();
  InsertEntryAt(position + 1, NewEmptyEntry());
  CObjectRef* child_link = GetEntry(position);
  CObjectRef* sibling_link = GetEntry(position + 1);
  child->SetLinkEntry(child_link);
  sibling->SetLinkEntry(sibling_link);
  int32_t result = sibling->Insert(entry, false);
  if (result == kKeyBelow) {
    // Below the sibling's first key: the entry belongs at the child's end.
    result = child->Insert(entry, true);
    if (result == kInserted) UpdateLinkKey(child_link, inserted);
  } else if (result == kInserted) {
    UpdateLinkKey(sibling_link, inserted);
  }
  SetModified();
  // Both halves hold 50 entries, so one of them always takes the entry.
  if (result != kInserted) throw kErrorMissingNode;
  return kInserted;
}

int32_t CObjectMapNode::GrowFromEmpty(std::unique_ptr<CObjectRef>& entry) {
  CObjectMapNode* child = NewNodeOfClass(level_ - 1);
  if (child->Insert(entry, true) != kInserted) throw kErrorMissingNode;
  std::unique_ptr<CObjectRef> link = NewEmptyEntry();
  child->SetLinkEntry(link.get());
  InsertEntryAt(GetEntryCount(), std::move(link));
  SetModified();
  return kInserted;
}

// --- finding and removing --------------------------------------------------

CObjectRef* CObjectMapNode::Find(const CValue& key, int32_t member_id, bool any_member,
                                 CObjectMapNode** node) {
  // Entries above the key are passed over: halving finds the first one
  // that is not, and the walk goes on from there towards the head.
  for (int32_t i = LastNotAboveKey(key); i >= 0; --i) {
    CObjectRef* entry = EntryAt(i);
    const int order = CompareKey(entry, key);
    if (order > 0) continue;
    if (IsLeaf()) {
      if (order < 0) return nullptr;
      if (any_member || entry->GetObjectId() == member_id) {
        if (node) *node = this;
        return entry;
      }
      continue;
    }
    if (CObjectRef* found = GetChild(i)->Find(key, member_id, any_member, node)) return found;
    // Equal keys may reach into the child before this one.
    if (order < 0) return nullptr;
  }
  return nullptr;
}

int32_t CObjectMapNode::RemoveEntry(const CValue& key, int32_t member_id,
                                    CPersistentObject** member) {
  for (int32_t i = LastNotAboveKey(key); i >= 0; --i) {
    CObjectRef* entry = EntryAt(i);
    const int order = CompareKey(entry, key);
    if (order > 0) continue;
    if (IsLeaf()) {
      if (order < 0) return 0;
      if (entry->GetObjectId() == member_id) {
        RemoveEntryAt(i, member);
        return 1;
      }
      continue;
    }
    CObjectMapNode* child = GetChild(i);
    if (child->RemoveEntry(key, member_id, member)) {
      UpkeepLinkAfterRemoval(i, child);
      return 1;
    }
    if (order < 0) return 0;
  }
  return 0;
}

// --- walking -------------------------------------------------------------------

void CObjectMapNode::ResetWalk() {
  cursor_ = kNoCursor;
  child_entered_ = false;
}

void CObjectMapNode::StartCursor(bool from_tail) {
  child_entered_ = false;
  stepped_backward_ = from_tail;
  cursor_ = entries_.empty() ? kNoCursor : (from_tail ? GetEntryCount() - 1 : 0);
}

void CObjectMapNode::Step(bool backward) {
  child_entered_ = false;
  stepped_backward_ = backward;
  cursor_ += backward ? -1 : 1;
  if (!ValidPosition(cursor_)) cursor_ = kNoCursor;
}

CObjectMapNode* CObjectMapNode::CurrentChild() {
  if (!child_entered_ || !ValidPosition(cursor_)) return nullptr;
  auto* child = static_cast<CObjectMapNode*>(
      EntryAt(cursor_)->FindLoaded(GetDatabase()));
  if (child) child->SetMap(map_);
  return child;
}

CObjectRef* CObjectMapNode::GetCurrent() {
  CObjectMapNode* node = this;
  while (!node->IsLeaf()) {
    CObjectMapNode* child = node->CurrentChild();
    if (!child) break;
    node = child;
  }
  return node->GetEntry(node->cursor_);
}

CObjectRef* CObjectMapNode::NextEntry(bool backward, CObjectMapNode** node) {
  if (!IsLeaf()) {
    CObjectMapNode* child = CurrentChild();
    return child ? child->NextEntry(backward, node) : nullptr;
  }
  CObjectRef* entry = GetEntry(cursor_);
  if (!entry) return nullptr;
  Step(backward);
  if (node) *node = this;
  return entry;
}

CObjectRef* CObjectMapNode::FirstEntry(CObjectMapNode** node) {
  return NextEntry(map_ && map_->IsReverse(), node);
}

CObjectRef* CObjectMapNode::LastEntry(CObjectMapNode** node) {
  return NextEntry(!(map_ && map_->IsReverse()), node);
}

bool CObjectMapNode::Advance(bool backward) {
  if (IsLeaf()) return ValidPosition(cursor_);
  while (ValidPosition(cursor_)) {
    CObjectMapNode* child = CurrentChild();
    if (!child) {
      child = GetChild(cursor_);
      child->StartCursor(backward);
      child_entered_ = true;
    }
    if (child->Advance(backward)) return true;
    if (map_ && map_->CanDeactivate() && child->Unload()) {
      EntryAt(cursor_)->SetLoadedObject(nullptr);
    }
    Step(backward);
  }
  return false;
}

bool CObjectMapNode::Seek(const CValue& key, int32_t member_id) {
  const bool empty_key = map_ && map_->EmptyKeyStarts() && key.IsEmpty();
  const bool reverse = map_ && map_->IsReverse();
  return SeekIn(key, member_id, empty_key, reverse);
}

bool CObjectMapNode::SeekIn(const CValue& key, int32_t member_id, bool empty_key, bool reverse) {
  ResetWalk();
  stepped_backward_ = reverse;
  const int32_t count = GetEntryCount();
  // Whether a leaf entry is the place: in the map's direction, the first
  // entry past the key, or with the key and the member (any member for 0).
  auto qualifies = [&](CObjectRef* entry) {
    if (empty_key) return true;
    const int order = CompareKey(entry, key);
    if (order == 0) return member_id == 0 || entry->GetObjectId() == member_id;
    return reverse ? order < 0 : order > 0;
  };
  auto seek_child = [&](int32_t position) {
    if (!GetChild(position)->SeekIn(key, member_id, empty_key, reverse)) return false;
    cursor_ = position;
    child_entered_ = true;
    return true;
  };
  // The entries stand in key order: those the walk below would pass over
  // one comparison at a time (below the key going forwards, above it going
  // backwards) are passed by halving.
  const int32_t below = empty_key || reverse ? -1 : LastWhere([&](int32_t at) {
    return CompareKey(EntryAt(at), key) < 0;
  }, false);
  const int32_t not_above = empty_key || !reverse ? count - 1 : LastNotAboveKey(key);
  if (IsLeaf()) {
    if (reverse) {
      for (int32_t i = not_above; i >= 0; --i) {
        if (qualifies(EntryAt(i))) {
          cursor_ = i;
          return true;
        }
      }
      return false;
    }
    for (int32_t i = below + 1; i < count; ++i) {
      if (qualifies(EntryAt(i))) {
        cursor_ = i;
        return true;
      }
    }
    return false;
  }
  if (reverse) {
    for (int32_t i = std::max(not_above, 0); i >= 0; --i) {
      if (empty_key || i == 0 || CompareKey(EntryAt(i), key) <= 0) {
        if (seek_child(i)) return true;
      }
    }
    return false;
  }
  // Ascending: the child before the first link not below the key may hold
  // the key too (equal keys can span children), so it is tried first.
  for (int32_t i = std::max(below + 1, 1); i < count; ++i) {
    if (empty_key || CompareKey(EntryAt(i), key) >= 0) {
      if (seek_child(i - 1)) return true;
    }
  }
  return count > 0 && seek_child(count - 1);
}
