#include "modules/folders/cabinet/file_list.h"

#include <algorithm>
#include <string>

#include "store/class_registry.h"
#include "store/object_database.h"
#include "store/text_helpers.h"
#include "store/value.h"

namespace {

TClassFactory<CFileList> file_list_factory("FileList");

constexpr const char* kOrderNames[] = {"Subject", "FileName", "User", "TimeStamp", "Size"};

// A member with what its order compares.
struct SortEntry {
  CPersistentObject* member;
  std::string text;
  int64_t number = 0;
};

std::string TextOf(CScriptObject* file, const char* name) {
  return file->GetProperty(name).AsText();
}

// The file's time of change: "MTime", else "CTime".
int64_t ChangeTime(CScriptObject* file) {
  const CValue& changed = file->GetProperty("MTime");
  return changed.IsEmpty() ? file->GetProperty("CTime").AsTimeStamp() : changed.AsTimeStamp();
}

SortEntry KeyOf(CPersistentObject* file, CFileList::Order order) {
  SortEntry entry{file, {}};
  switch (order) {
    case CFileList::kSubject:
      entry.text = TextOf(file, "Subject");
      if (entry.text.empty()) entry.text = TextOf(file, "FileName");
      break;
    case CFileList::kFileName:
      entry.text = TextOf(file, "FileName");
      break;
    case CFileList::kUser:
      entry.text = TextOf(file, file->GetProperty("MTime").IsEmpty() ? "Creator" : "Modifier");
      break;
    case CFileList::kTimeStamp:
      entry.number = ChangeTime(file);
      break;
    case CFileList::kSize:
      entry.number = file->GetProperty("Size").AsInt();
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
  step_ = 0;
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
  if (!HasNext()) throw 1;
  ++step_;
  return next_;
}

CFileList::CFileList(CObjectDatabase* database) : CRelation(database) {}

CFileList::~CFileList() = default;

void CFileList::SetProperty(const char* name, const CValue& value) {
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

CScriptObject* CFileList::SortedAt(int32_t index) {
  if (index < 0 || index >= SortedCount()) return nullptr;
  return members_[index].GetObject(GetDatabase());
}

bool CFileList::MembersChanged() {
  if (!loaded_) return true;
  const int32_t count = GetCount();
  if (count != static_cast<int32_t>(loaded_ids_.size())) return true;
  for (int32_t i = 0; i < count; ++i) {
    if (GetIdAt(i) != loaded_ids_[i]) return true;
  }
  return false;
}

void CFileList::Prepare() {
  if (MembersChanged()) {
    const int32_t count = GetCount();
    loaded_ids_.clear();
    members_.clear();
    loaded_ids_.reserve(count);
    members_.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t id = GetIdAt(i);
      loaded_ids_.push_back(id);
      CPersistentObject* member = GetDatabase()->LoadObject(id);
      if (!member) continue;
      members_.emplace_back();
      members_.back().Set(member);
    }
    loaded_ = true;
    sorted_ = false;
  }
  if (sorted_) return;
  std::vector<SortEntry> entries;
  entries.reserve(members_.size());
  for (CObjectRef& ref : members_) {
    if (CPersistentObject* member = ref.GetObject(GetDatabase())) {
      entries.push_back(KeyOf(member, order_));
    }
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
  members_.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) members_[i].Set(entries[i].member);
  sorted_ = true;
}
