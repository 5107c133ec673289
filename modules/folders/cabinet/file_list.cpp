#include "modules/folders/cabinet/file_list.h"

#include <algorithm>
#include <string>

#include "store/base/byte_text.h"
#include "store/file/class_registry.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

TClassFactory<CFileList> file_list_factory("FileList");

constexpr const char* kOrderNames[] = {"Subject", "FileName", "User", "TimeStamp", "Size"};
constexpr const char* kIndexName = "FileIndex";

using SortEntry = CFileList::SortEntry;

SortEntry KeyOf(const FileIndexRow& row, CFileList::Order order) {
  SortEntry entry{row.id, 0, {}};
  switch (order) {
    case CFileList::kSubject:
      entry.text = row.subject.Local();
      if (entry.text.empty()) entry.text = row.file_name.Local();
      break;
    case CFileList::kFileName:
      entry.text = row.file_name.Local();
      break;
    case CFileList::kUser:
      entry.text = row.user.Local();
      break;
    case CFileList::kTimeStamp:
      entry.number = row.time;
      break;
    case CFileList::kSize:
      entry.number = row.size;
      break;
  }
  return entry;
}

bool IsTextOrder(CFileList::Order order) {
  return order == CFileList::kSubject || order == CFileList::kFileName ||
         order == CFileList::kUser;
}

int CompareKeys(const SortEntry& a, const SortEntry& b, bool text) {
  if (text) {
    return CompareTextNoCase(a.text.c_str(), b.text.c_str(), static_cast<int32_t>(a.text.size()),
                             static_cast<int32_t>(b.text.size()));
  }
  return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

// The first page of a list of this many is sorted first; each later step
// sorts as many again as are sorted at its end, so walking the whole list
// costs no more than sorting it once.
constexpr size_t kFirstSortStep = 32;

}  // namespace

void CFileListEnumerator::Restart() {
  step_ = std::max(0, list_.GetStart());
  next_ = nullptr;
}

bool CFileListEnumerator::HasNext() {
  const int32_t count = list_.SortedCount();
  for (; step_ < count; ++step_) {
    const int32_t index = list_.IsReverse() ? count - 1 - step_ : step_;
    next_ = list_.SortedAt(index);
    if (next_) return true;
  }
  next_ = nullptr;
  return false;
}

CScriptObject* CFileListEnumerator::Next() {
  if (!HasNext()) throw kErrorMissingNode;
  ++step_;
  return next_;
}

CFileList::CFileList(CObjectDatabase* database) : CRelation(database) {}

CFileList::~CFileList() = default;

void CFileList::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Start")) {
    start_ = std::max(0, value.AsInt());
    return;
  }
  if (!NameEquals(name, "Sort")) {
    CRelation::SetProperty(name, value);
    return;
  }
  Order order = kSubject;
  const std::string text = value.AsText();
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kOrderNames)); ++i) {
    if (NameEquals(text.c_str(), kOrderNames[i])) order = static_cast<Order>(i);
  }
  if (order != order_) sorted_ = false;
  order_ = order;
}

CObjectEnumerator* CFileList::GetEnumerator() {
  Prepare();
  enumerator_.Restart();
  return &enumerator_;
}

int32_t CFileList::SortedCount() const { return static_cast<int32_t>(entries_.size()); }

CScriptObject* CFileList::SortedAt(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(entries_.size())) return nullptr;
  SortUpTo(static_cast<size_t>(index));
  return GetDatabase()->LoadObject(entries_[static_cast<size_t>(index)].id);
}

void CFileList::SortUpTo(size_t index) {
  if (index < sorted_front_ || index >= sorted_back_) return;
  // Files that compare equal keep list order: the place in the list
  // decides between them, so every place has one file and sorting part of
  // the list gives what sorting all of it would.
  const bool text = IsTextOrder(order_);
  auto before = [text](const SortEntry& a, const SortEntry& b) {
    const int compared = CompareKeys(a, b, text);
    return compared != 0 ? compared < 0 : a.place < b.place;
  };
  const auto begin = entries_.begin();
  if (index - sorted_front_ <= sorted_back_ - 1 - index) {
    // From the front: the next files of the order, as many as are sorted
    // already (at least a first page), and up to `index`.
    size_t step = std::max(kFirstSortStep, sorted_front_);
    size_t end = std::min(sorted_back_, std::max(index + 1, sorted_front_ + step));
    std::partial_sort(begin + static_cast<std::ptrdiff_t>(sorted_front_),
                      begin + static_cast<std::ptrdiff_t>(end),
                      begin + static_cast<std::ptrdiff_t>(sorted_back_), before);
    sorted_front_ = end;
  } else {
    // From the back, for a reversed walk.
    size_t step = std::max(kFirstSortStep, entries_.size() - sorted_back_);
    size_t start = sorted_back_ - sorted_front_ > step ? sorted_back_ - step : sorted_front_;
    start = std::min(start, index);
    std::nth_element(begin + static_cast<std::ptrdiff_t>(sorted_front_),
                     begin + static_cast<std::ptrdiff_t>(start),
                     begin + static_cast<std::ptrdiff_t>(sorted_back_), before);
    std::sort(begin + static_cast<std::ptrdiff_t>(start),
              begin + static_cast<std::ptrdiff_t>(sorted_back_), before);
    sorted_back_ = start;
  }
}

CFileIndex* CFileList::StoredIndex() {
  CStoreObject* folder = GetOwner();
  if (!folder) return nullptr;
  return dynamic_cast<CFileIndex*>(folder->GetObject(kIndexName));
}

FileIndexRows& CFileList::Rows() {
  CFileIndex* index = StoredIndex();
  FileIndexRows& rows = index ? index->Rows() : made_rows_;
  // Only in memory: a view never writes, and the next change stores it.
  if (rows.Complete(*this, false)) sorted_ = false;
  return rows;
}

bool CFileList::HasName(const std::string& name, int32_t excluded_id) {
  FileIndexRows& rows = Rows();
  std::string subject;
  for (int32_t i = 0, count = GetCount(); i < count; ++i) {
    const int32_t id = GetIdAt(i);
    if (id == excluded_id) continue;
    const FileIndexRow* row = rows.Find(id);
    if (!row) continue;
    subject = row->subject.Local();
    if ((subject.empty() ? row->file_name.Local() : subject) == name) return true;
  }
  return false;
}

void CFileList::KeepIndex(CScriptObject* file) {
  CStoreObject* folder = GetOwner();
  if (!folder) return;
  auto* index = dynamic_cast<CFileIndex*>(folder->GetObject(kIndexName));
  bool changed = false;
  if (!index) {
    index = dynamic_cast<CFileIndex*>(
        GetChildObject(folder, kIndexName, kInterfaceStoredObject, kIndexName));
    if (!index) return;
    // The rows a view of this request made already need no second load.
    index->Rows() = std::move(made_rows_);
    made_rows_.Clear();
    changed = true;
  }
  FileIndexRows& rows = index->Rows();
  changed = rows.Complete(*this, true) || changed;
  if (file && Contains(file->GetId())) changed = rows.Put(FileIndexRow::Of(file)) || changed;
  if (changed) {
    index->SetModified();
    sorted_ = false;
  }
}

bool CFileList::MembersChanged() {
  const int32_t count = GetCount();
  if (count != static_cast<int32_t>(sorted_from_.size())) return true;
  for (int32_t i = 0; i < count; ++i) {
    if (GetIdAt(i) != sorted_from_[static_cast<size_t>(i)]) return true;
  }
  return false;
}

void CFileList::Prepare() {
  if (MembersChanged()) sorted_ = false;
  if (sorted_) return;
  FileIndexRows& rows = Rows();
  const int32_t count = GetCount();
  sorted_from_.clear();
  sorted_from_.reserve(static_cast<size_t>(count));
  entries_.clear();
  entries_.reserve(static_cast<size_t>(count));
  bool has_empty_text = false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = GetIdAt(i);
    sorted_from_.push_back(id);
    if (const FileIndexRow* row = rows.Find(id)) {
      entries_.push_back(KeyOf(*row, order_));
      entries_.back().place = static_cast<int32_t>(entries_.size() - 1);
      has_empty_text = has_empty_text || entries_.back().text.empty();
    }
  }
  sorted_front_ = 0;
  sorted_back_ = entries_.size();
  sorted_ = true;
  // The text comparison counts an empty text as equal to every other, so
  // with one it is no strict order and only the whole list's stable merge
  // sort says where each file goes (it stays within the range and leaves
  // such files in list order). Otherwise the files are sorted only as far
  // as the walk reads them (SortUpTo).
  if (!IsTextOrder(order_) || !has_empty_text) return;
  std::stable_sort(entries_.begin(), entries_.end(), [](const SortEntry& a, const SortEntry& b) {
    return CompareKeys(a, b, true) < 0;
  });
  sorted_front_ = sorted_back_;
}
