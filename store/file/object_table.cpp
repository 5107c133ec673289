#include "store/file/object_table.h"

#include <algorithm>
#include <climits>

#include "platform/files/file_error.h"
#include "store/base/little_endian.h"
#include "store/file/object_heap.h"

using platform::SeekOrigin;

namespace {

[[noreturn]] void ThrowDamaged() { platform::ThrowFileError(platform::kFileErrorEndOfFile); }

}  // namespace

CObjectTablePage::CObjectTablePage(int32_t page_level, int32_t slots)
    : level(page_level), entries(static_cast<size_t>(slots)) {
  if (level > 0) children.resize(static_cast<size_t>(slots));
}

void CObjectTablePage::Materialize() {
  if (!raw) return;
  entries.resize(static_cast<size_t>(used));
  for (int32_t i = 0; i < used; ++i) entries[i] = {LoadWord(8 * i), LoadWord(8 * i + 4)};
  raw = nullptr;
}

void CObjectTablePage::EnsureCapacity() {
  Materialize();
  if (entries.size() >= static_cast<size_t>(kCapacity)) return;
  entries.resize(kCapacity);
  if (level > 0) children.resize(kCapacity);
}

int32_t CObjectTablePage::FindIndex(int32_t id) const {
  // Keys rise from entry to entry, so the linear scan "stop at the equal key
  // or before the first greater one" is a binary search.
  const uint32_t wanted = static_cast<uint32_t>(id);
  int32_t low = 0;
  int32_t high = used - 1;
  // Ids are handed out in order, so a leaf's keys mostly run without a gap
  // from its first one: the entry that many steps on is tried first, which
  // spares a lookup most of the halving's cache misses and otherwise still
  // narrows it.
  if (high <= 0) return 0;
  const uint32_t first = static_cast<uint32_t>(Key(0));
  if (wanted <= first) return 0;
  int32_t guess =
      wanted - first < static_cast<uint32_t>(high) ? static_cast<int32_t>(wanted - first) : high;
  if (!IsLeaf()) {
    // An inner page's keys are its children's first ids, spaced by about
    // as many ids as each child holds: the place is mostly where the id
    // lies between the first key and the last.
    const uint32_t last = static_cast<uint32_t>(Key(high));
    if (wanted >= last) return high;
    guess = static_cast<int32_t>(static_cast<uint64_t>(wanted - first) *
                                 static_cast<uint64_t>(high) / (last - first));
    if (static_cast<uint32_t>(Key(guess)) <= wanted) {
      if (static_cast<uint32_t>(Key(guess + 1)) > wanted) return guess;
      low = guess + 1;
    } else {
      high = guess - 1;
    }
    guess = -1;
  }
  if (guess >= 0) {
    const uint32_t at = static_cast<uint32_t>(Key(guess));
    if (at == wanted) return guess;
    if (at < wanted) {
      low = guess;
    } else {
      high = guess - 1;
    }
  }
  while (low < high) {
    const int32_t middle = low + (high - low + 1) / 2;
    if (static_cast<uint32_t>(Key(middle)) <= wanted) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

void CObjectTablePage::ClearEntry(int32_t index) {
  Materialize();
  entries[index].value = kRemoved;
  if (!IsLeaf()) children[index].reset();
  --live;
  if (live == 0) {
    used = 0;
  } else {
    while (used > 0 && Value(used - 1) == kRemoved) --used;
  }
  Touch();
}

CObjectTable::CObjectTable(CObjectHeap& heap) : heap_(heap) {}

CObjectTable::~CObjectTable() = default;

void CObjectTable::ReleaseObject(CPersistentObject*) {}

void CObjectTable::CheckPage(const uint8_t* block, const uint8_t* entries, int32_t count,
                             int32_t handle) const {
  // The block head before the page: a block in use, large enough.
  const int64_t length = heap_.GetLength();
  if (LoadInt32(block) < CObjectTablePage::kBlockSize || LoadInt32(block + 4) != 0 ||
      LoadInt32(block + 8) != 0 ||
      static_cast<int64_t>(handle) + LoadInt32(block) + 4 > length) {
    ThrowDamaged();
  }
  // The word after the count is 0; the table writes only live entries, in
  // rising order of ids it handed out, each naming a block inside the file
  // (handles lie 12 bytes into a block, and blocks start at multiples of 4)
  // or none yet (0, which a lookup takes for no record).
  if (LoadInt32(block + CObjectHeap::kHandleOffset + 4) != 0) ThrowDamaged();
  // Every read checks the ends of its keys, which costs nothing per entry;
  // CheckPages checks every entry of every page where a page would spread.
  if (count > 0) {
    const uint32_t first = static_cast<uint32_t>(LoadInt32(entries));
    const uint32_t last = static_cast<uint32_t>(LoadInt32(entries + 8 * (count - 1)));
    if (first == 0 || first > last || last > static_cast<uint32_t>(highest_id_)) ThrowDamaged();
  }
}

std::unique_ptr<CObjectTablePage> CObjectTable::LoadPage(int32_t handle, int32_t level,
                                                        bool lookup) {
  platform::File& file = heap_.file();
  // Read from the block's head on, which the page's check reads too.
  constexpr int32_t kBefore = CObjectHeap::kHandleOffset;
  if (handle < CObjectHeap::kHeaderSize + kBefore) ThrowDamaged();
  const uint8_t* block = file.MappedBytes(static_cast<int64_t>(handle) - kBefore, kBefore + 8);
  size_t got = 0;
  if (block == nullptr) {
    // The head and the entries in one read: a page is one block of at most
    // kBlockSize bytes. The bytes become the view of a leaf read for a lookup.
    viewed_ = nullptr;
    view_bytes_.resize(kBefore + CObjectTablePage::kBlockSize);
    heap_.Seek(static_cast<int64_t>(handle) - kBefore, SeekOrigin::kBegin);
    got = file.Read(view_bytes_.data(), view_bytes_.size());
    if (got < kBefore + 8) platform::ThrowFileError(platform::kFileErrorEndOfFile);
    got -= kBefore;
    block = view_bytes_.data();
  }
  const uint8_t* head = block + kBefore;
  const int32_t count = LoadInt32(head);
  if (count < 0 || count > CObjectTablePage::kCapacity) ThrowDamaged();
  std::unique_ptr<CObjectTablePage> page;
  const int64_t size = static_cast<int64_t>(count) * 8;
  if (const uint8_t* raw = file.MappedBytes(static_cast<int64_t>(handle) + 8, size)) {
    CheckPage(block, raw, count, handle);
    page = std::make_unique<CObjectTablePage>(level, 0);
    page->raw = raw;
    if (level > 0) page->children.resize(static_cast<size_t>(count));
  } else if (lookup && level == 0) {
    // A lookup needs one entry of the up to 511; the page's bytes must
    // still all be there, as when they are read.
    if (static_cast<int64_t>(handle) + 8 + size > file.GetLength()) ThrowDamaged();
    page = std::make_unique<CObjectTablePage>(level, 0);
    page->unread = true;
    page->stored_at = handle;
    if (got >= static_cast<size_t>(8 + size)) {
      CheckPage(block, head + 8, count, handle);
      view_.raw = head + 8;
      view_.used = count;
      view_.live = count;
      viewed_ = page.get();
      viewed_at_ = handle;
    }
  } else {
    std::vector<uint8_t> read;
    const uint8_t* bytes = head + 8;
    if (got < static_cast<size_t>(8 + size)) {
      // Only where the head came from the mapping and the entries did not.
      read.resize(static_cast<size_t>(size));
      heap_.Seek(static_cast<int64_t>(handle) + 8, SeekOrigin::kBegin);
      file.ReadExact(read.data(), read.size());
      bytes = read.data();
    }
    CheckPage(block, bytes, count, handle);
    page = std::make_unique<CObjectTablePage>(level, count);
    for (int32_t i = 0; i < count; ++i) {
      page->entries[i] = {LoadInt32(&bytes[8 * i]), LoadInt32(&bytes[8 * i + 4])};
    }
  }
  page->used = count;
  page->live = count;
  page->in_block = true;
  page->from_file = true;
  return page;
}

void CObjectTable::Hold(CObjectTablePage& page) {
  if (!page.unread) return;
  viewed_ = nullptr;
  std::unique_ptr<CObjectTablePage> held = LoadPage(page.stored_at, 0);
  page.raw = held->raw;
  page.entries = std::move(held->entries);
  page.unread = false;
}

const CObjectTablePage& CObjectTable::View(CObjectTablePage& page) {
  if (!page.unread) return page;
  // Loading an object looks its id up twice; the page read for the first
  // serves the second.
  if (viewed_ == &page && viewed_at_ == page.stored_at) return view_;
  const size_t size = 8 + 8 * static_cast<size_t>(page.used);
  view_bytes_.resize(size);
  heap_.Seek(page.stored_at, SeekOrigin::kBegin);
  heap_.file().ReadExact(view_bytes_.data(), size);
  view_.raw = view_bytes_.data() + 8;
  view_.used = page.used;
  view_.live = page.live;
  viewed_ = &page;
  viewed_at_ = page.stored_at;
  return view_;
}

CObjectTablePage* CObjectTable::Child(CObjectTablePage& page, int32_t index, bool lookup) {
  std::unique_ptr<CObjectTablePage>& child = page.children[index];
  if (!child) {
    const int32_t handle = page.Value(index);
    if (handle <= 0) return nullptr;
    child = LoadPage(handle, page.level - 1, lookup);
  }
  if (!lookup) Hold(*child);
  return child.get();
}

CObjectTablePage* CObjectTable::FindLeaf(int32_t id, int32_t* index, int32_t* value) {
  CObjectTablePage* page = root_.get();
  while (page) {
    if (page->live == 0 || page->used == 0) return nullptr;
    const CObjectTablePage& look = View(*page);
    const int32_t i = look.FindIndex(id);
    if (look.Value(i) == CObjectTablePage::kRemoved) return nullptr;
    if (page->IsLeaf()) {
      if (look.Key(i) != id) return nullptr;
      *index = i;
      if (value) *value = look.Value(i);
      return page;
    }
    page = Child(*page, i, value != nullptr);
  }
  return nullptr;
}

int32_t CObjectTable::Find(int32_t id, CPersistentObject** object) {
  if (object) *object = nullptr;
  int32_t index = 0;
  int32_t value = 0;
  if (!FindLeaf(id, &index, &value)) return -1;
  if (object) *object = loaded_.Find(id);
  return value;
}

bool CObjectTable::SetBlock(int32_t id, int32_t handle) {
  if (CObjectTablePage* leaf = set_leaf_; leaf && leaf->used > 0) {
    // The leaf is held (not raw or unread) since the last SetBlock, and its
    // first probe finds the next id of a run.
    const int32_t index = leaf->FindIndex(id);
    if (leaf->entries[index].key == id &&
        leaf->entries[index].value != CObjectTablePage::kRemoved) {
      leaf->entries[index].value = handle;
      leaf->TouchValue(index);
      return true;
    }
  }
  int32_t index = 0;
  CObjectTablePage* leaf = FindLeaf(id, &index);
  if (!leaf) return false;
  set_leaf_ = leaf;
  leaf->Materialize();
  leaf->entries[index].value = handle;
  leaf->TouchValue(index);
  return true;
}

bool CObjectTable::SetPointer(int32_t id, CPersistentObject* object) {
  int32_t index = 0;
  int32_t value = 0;
  if (!FindLeaf(id, &index, &value)) return false;
  if (object) {
    loaded_.Set(id, object);
  } else {
    loaded_.Erase(id);
  }
  return true;
}

void CObjectTable::ForgetObject(int32_t id) { loaded_.Erase(id); }

bool CObjectTable::InsertInto(CObjectTablePage& page, int32_t id, CPersistentObject* object) {
  if (page.IsLeaf()) {
    if (page.used >= CObjectTablePage::kCapacity) return false;
    page.EnsureCapacity();
    page.entries[page.used] = {id, 0};
    if (object) loaded_.Set(id, object);
    ++page.used;
    ++page.live;
    page.Touch();
    return true;
  }
  for (int32_t last = page.used - 1; last >= 0; --last) {
    if (page.Value(last) == CObjectTablePage::kRemoved) continue;
    CObjectTablePage* child = Child(page, last);
    if (child && InsertInto(*child, id, object)) return true;
    break;
  }
  if (page.used >= CObjectTablePage::kCapacity) return false;
  page.EnsureCapacity();
  const int32_t slot = page.used;
  page.entries[slot] = {id, 0};
  page.children[slot] = std::make_unique<CObjectTablePage>(page.level - 1);
  ++page.used;
  ++page.live;
  page.Touch();
  return InsertInto(*page.children[slot], id, object);
}

int32_t CObjectTable::Insert(CPersistentObject* object) {
  if (highest_id_ == INT32_MAX) platform::ThrowFileError(platform::kFileErrorGeneric);
  const int32_t id = highest_id_ + 1;
  if (!root_) {
    root_ = std::make_unique<CObjectTablePage>(0);
    root_->Touch();
  }
  while (!InsertInto(*root_, id, object)) {
    if (root_->level >= kMaxLevel) platform::ThrowFileError(platform::kFileErrorGeneric);
    auto root = std::make_unique<CObjectTablePage>(root_->level + 1);
    root->entries[0] = {1, root_handle_};
    root->children[0] = std::move(root_);
    root->used = 1;
    root->live = 1;
    root->Touch();
    root_ = std::move(root);
    root_handle_ = 0;  // the new root gets its block at the next write
  }
  highest_id_ = id;
  ++count_;
  changed_ = true;
  // The ids spread over the loaded objects' array, so filing one costs a
  // cache miss; new objects come several at a time, and the next one's id
  // is known now.
  if (id < INT32_MAX) loaded_.Prefetch(id + 1);
  return id;
}

bool CObjectTable::RemoveFrom(CObjectTablePage& page, int32_t id) {
  if (page.live == 0 || page.used == 0) return false;
  const int32_t i = page.FindIndex(id);
  if (page.Value(i) == CObjectTablePage::kRemoved) return false;
  if (page.IsLeaf()) {
    if (page.Key(i) != id) return false;
    ForgetObject(id);
    page.ClearEntry(i);
    return true;
  }
  CObjectTablePage* child = Child(page, i);
  if (!child || !RemoveFrom(*child, id)) return false;
  if (child->live == 0) {
    if (page.Value(i) > 0) free_queue_.push_back(page.Value(i));
    ReleaseObjects(*child);
    page.ClearEntry(i);
  }
  return true;
}

bool CObjectTable::Remove(int32_t id) {
  set_leaf_ = nullptr;
  if (!root_ || !RemoveFrom(*root_, id)) return false;
  --count_;
  changed_ = true;
  return true;
}

bool CObjectTable::IsSubtreeChanged(const CObjectTablePage& page) const {
  if (page.changed) return true;
  for (const auto& child : page.children) {
    if (child && IsSubtreeChanged(*child)) return true;
  }
  return false;
}

bool CObjectTable::RewritesReadPages(const CObjectTablePage& page) const {
  if (page.from_file && page.changed && !page.in_block) return true;
  for (const auto& child : page.children) {
    if (child && RewritesReadPages(*child)) return true;
  }
  return false;
}

bool CObjectTable::RewritesReadPages() const { return root_ && RewritesReadPages(*root_); }

bool CObjectTable::IsChanged() const { return changed_ || (root_ && IsSubtreeChanged(*root_)); }

int32_t CObjectTable::AllocPageBlock() {
  const int32_t handle = heap_.Alloc(CObjectTablePage::kBlockSize);
  if (handle < 0) platform::ThrowFileError(platform::kFileErrorGeneric);
  return handle;
}

void CObjectTable::WritePage(CObjectTablePage& page, int32_t handle) {
  viewed_ = nullptr;
  for (int32_t i = 0; i < page.used && !page.IsLeaf(); ++i) {
    CObjectTablePage* child = page.children[i].get();
    if (page.Value(i) == CObjectTablePage::kRemoved || !child) continue;
    if (!IsSubtreeChanged(*child)) continue;
    if (page.Value(i) == 0) {
      page.Materialize();
      page.entries[i].value = AllocPageBlock();
      page.TouchValue(i);
    }
    WritePage(*child, page.Value(i));
  }
  if (!page.changed) return;
  if (page.in_block && page.used == page.live && page.first_changed <= page.last_changed) {
    const int32_t first = page.first_changed;
    const int32_t count = page.last_changed - first + 1;
    std::vector<uint8_t> bytes(8 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      StoreInt32(&bytes[8 * i], page.Key(first + i));
      StoreInt32(&bytes[8 * i + 4], page.Value(first + i));
    }
    const int64_t at = static_cast<int64_t>(handle) + 8 + 8 * static_cast<int64_t>(first);
    heap_.Seek(at, SeekOrigin::kBegin);
    heap_.file().Write(bytes.data(), bytes.size());
    heap_.RecordRegion(at, static_cast<int64_t>(bytes.size()));
  } else {
    std::vector<uint8_t> bytes(8 + 8 * static_cast<size_t>(page.live));
    StoreInt32(&bytes[0], page.live);
    StoreInt32(&bytes[4], 0);
    size_t at = 8;
    for (int32_t i = 0; i < page.used; ++i) {
      if (page.Value(i) == CObjectTablePage::kRemoved) continue;
      StoreInt32(&bytes[at], page.Key(i));
      StoreInt32(&bytes[at + 4], page.Value(i));
      at += 8;
    }
    heap_.Seek(handle, SeekOrigin::kBegin);
    heap_.file().Write(bytes.data(), bytes.size());
    heap_.RecordRegion(handle, static_cast<int64_t>(bytes.size()));
    // Removed entries leave gaps here that the block closed up.
    page.in_block = page.used == page.live;
  }
  page.changed = false;
  page.first_changed = INT32_MAX;
  page.last_changed = -1;
}

void CObjectTable::Write(int32_t record_handle) {
  if (root_ && IsSubtreeChanged(*root_)) {
    if (root_handle_ <= 0) {
      root_handle_ = AllocPageBlock();
      root_->Touch();
    }
    WritePage(*root_, root_handle_);
  }
  const int32_t record[5] = {static_cast<int32_t>(commit_count_), count_, highest_id_,
                             root_ ? root_handle_ : 0, root_ ? root_->level : 0};
  heap_.WriteWords(record_handle, record, 5);
  for (int32_t handle : free_queue_) heap_.Free(handle);
  free_queue_.clear();
  changed_ = false;
}

void CObjectTable::Load(int32_t record_handle) {
  viewed_ = nullptr;
  set_leaf_ = nullptr;
  heap_.Seek(record_handle, SeekOrigin::kBegin);
  uint8_t bytes[kRecordSize];
  heap_.file().ReadExact(bytes, sizeof bytes);
  root_.reset();
  free_queue_.clear();
  commit_count_ = static_cast<uint32_t>(LoadInt32(bytes));
  count_ = LoadInt32(bytes + 4);
  highest_id_ = LoadInt32(bytes + 8);
  root_handle_ = LoadInt32(bytes + 12);
  const int32_t level = LoadInt32(bytes + 16);
  if (level < 0 || level > kMaxLevel) ThrowDamaged();
  // Ids are never reused, so there are never more objects than ids.
  if (count_ < 0 || count_ > highest_id_ || root_handle_ < 0 || (count_ > 0 && root_handle_ == 0)) {
    ThrowDamaged();
  }
  if (root_handle_ > 0) root_ = LoadPage(root_handle_, level);
  changed_ = false;
}

void CObjectTable::ReleaseObjects(CObjectTablePage& page) {
  // Releasing may run code that looks ids up, and with it the table's
  // view: the page is held instead.
  Hold(page);
  for (int32_t i = 0; i < page.used; ++i) {
    if (page.Value(i) == CObjectTablePage::kRemoved) continue;
    if (page.IsLeaf()) {
      CPersistentObject* object = loaded_.Erase(page.Key(i));
      if (object) ReleaseObject(object);
    } else if (page.children[i]) {
      ReleaseObjects(*page.children[i]);
    }
  }
}

void CObjectTable::Clear() {
  viewed_ = nullptr;
  set_leaf_ = nullptr;
  // In id order, as a walk over the pages would release them.
  for (CPersistentObject* object : loaded_.TakeInIdOrder()) ReleaseObject(object);
  root_.reset();
  free_queue_.clear();
  highest_id_ = 0;
  count_ = 0;
  commit_count_ = 0;
  root_handle_ = 0;
  changed_ = true;
}

void CObjectTable::VisitEntries(CObjectTablePage& page,
                                const std::function<void(int32_t, int32_t)>& visit) {
  for (int32_t i = 0; i < page.used; ++i) {
    if (page.Value(i) == CObjectTablePage::kRemoved) continue;
    if (page.IsLeaf()) {
      visit(page.Key(i), page.Value(i));
    } else if (CObjectTablePage* child = Child(page, i)) {
      VisitEntries(*child, visit);
    }
  }
}

void CObjectTable::ForEach(const std::function<void(int32_t, int32_t)>& visit) {
  if (root_) VisitEntries(*root_, visit);
}

void CObjectTable::VisitPages(CObjectTablePage& page, int32_t handle,
                              const std::function<void(int32_t, int32_t, int32_t)>& visit) {
  visit(handle, page.level, page.live);
  for (int32_t i = 0; i < page.used && !page.IsLeaf(); ++i) {
    if (page.Value(i) == CObjectTablePage::kRemoved) continue;
    if (CObjectTablePage* child = Child(page, i)) VisitPages(*child, page.Value(i), visit);
  }
}

void CObjectTable::ForEachPage(const std::function<void(int32_t, int32_t, int32_t)>& visit) {
  if (root_) VisitPages(*root_, root_handle_, visit);
}

void CObjectTable::CheckEntries(const CObjectTablePage& page) const {
  // What the table keeps, in memory as in the file: keys rising, none above
  // the highest id, values of live entries 0 (no block yet) or handles of
  // blocks inside the file (handles lie 12 bytes into a block, and blocks
  // start at multiples of 4).
  const int64_t length = heap_.GetLength();
  uint32_t previous = 0;
  for (int32_t i = 0; i < page.used; ++i) {
    const int32_t value = page.Value(i);
    if (value == CObjectTablePage::kRemoved) continue;
    const uint32_t key = static_cast<uint32_t>(page.Key(i));
    if (key <= previous || key > static_cast<uint32_t>(highest_id_)) ThrowDamaged();
    if (value != 0 && (value < CObjectHeap::kHeaderSize + CObjectHeap::kHandleOffset ||
                       value % 4 != 0 || static_cast<int64_t>(value) + 4 > length)) {
      ThrowDamaged();
    }
    previous = key;
  }
}

void CObjectTable::CheckPages() {
  // The leaves hold as many ids as the record counts: a page count that
  // lost entries reads as a page whose last objects are gone.
  int64_t live = 0;
  if (root_) CheckSubtree(*root_, live);
  if (live != count_) ThrowDamaged();
}

void CObjectTable::CheckSubtree(CObjectTablePage& page, int64_t& live) {
  Hold(page);
  CheckEntries(page);
  if (page.IsLeaf()) {
    live += page.live;
    return;
  }
  for (int32_t i = 0; i < page.used; ++i) {
    if (page.Value(i) == CObjectTablePage::kRemoved) continue;
    if (CObjectTablePage* child = Child(page, i)) CheckSubtree(*child, live);
  }
}
