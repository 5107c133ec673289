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

// A member with what its order compares.
struct SortEntry {
  int32_t id;
  std::string text;
  int64_t number = 0;
};

SortEntry KeyOf(const FileIndexRow& row, CFileList::Order order) {
  SortEntry entry{row.id, {}};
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

int32_t CFileList::SortedCount() const { return static_cast<int32_t>(sorted_ids_.size()); }

CScriptObject* CFileList::SortedAt(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(sorted_ids_.size())) return nullptr;
  return GetDatabase()->LoadObject(sorted_ids_[static_cast<size_t>(index)]);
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
  std::vector<SortEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = GetIdAt(i);
    sorted_from_.push_back(id);
    if (const FileIndexRow* row = rows.Find(id)) entries.push_back(KeyOf(*row, order_));
  }
  // The text comparison counts an empty text as equal to every other, so
  // it is no strict order; a stable merge sort stays within the range and
  // leaves such files in list order.
  if (IsTextOrder(order_)) {
    std::stable_sort(entries.begin(), entries.end(), [](const SortEntry& a, const SortEntry& b) {
      return CompareTextNoCase(a.text.c_str(), b.text.c_str(), static_cast<int32_t>(a.text.size()),
                               static_cast<int32_t>(b.text.size())) < 0;
    });
  } else {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SortEntry& a, const SortEntry& b) { return a.number < b.number; });
  }
  sorted_ids_.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) sorted_ids_[i] = entries[i].id;
  sorted_ = true;
}
