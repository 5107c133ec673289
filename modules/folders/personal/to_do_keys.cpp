/*
 * Keeps one row of sort and filter values per item id in a hash map and stores the whole map as
 * one record. Rows are made from loaded items, singly by Require and Put or in bulk by Complete.
 * These methods do not mark the object modified; Drop and Complete report a change, and the caller
 * then calls SetModified to have it stored.
 */
#include "modules/folders/personal/to_do_keys.h"

#include <unordered_set>

#include "platform/files/file_error.h"
#include "store/file/class_registry.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/records/list.h"

namespace {

TClassFactory<CToDoKeys> to_do_keys_factory("ToDoKeys");

constexpr int8_t kForm = 1;
// The order must match ForEachValue, since Of pairs them by position: index 3, "LimitDate", fills
// limit_date. It is also the stored order, so changing it would put the values of existing form 1
// records into the wrong fields.
constexpr const char* kKeyNames[] = {"Name", "Category", "Priority", "LimitDate", "EndDate",
                                     "Finish"};

template <typename Row, typename Visit>
void ForEachValue(Row& row, Visit visit) {
  visit(row.name);
  visit(row.category);
  visit(row.priority);
  visit(row.limit_date);
  visit(row.end_date);
  visit(row.finish);
}

}  // namespace

bool IsToDoKeyName(const char* name) {
  if (!name) return false;
  for (const char* key : kKeyNames) {
    if (NameEquals(name, key)) return true;
  }
  return false;
}

ToDoKeyRow ToDoKeyRow::Of(CScriptObject* item) {
  ToDoKeyRow row;
  size_t next = 0;
  ForEachValue(row, [&](CValue& value) { value = item->GetProperty(kKeyNames[next++]); });
  return row;
}

CToDoKeys::CToDoKeys(CObjectDatabase* database) : CPersistentObject(database) {}

CToDoKeys::~CToDoKeys() = default;

const CValue& CToDoKeys::GetProperty(const char* name) {
  if (!NameEquals(name, "Count")) return CValue::Null;
  CValue::Result.SetInt(Count());
  return CValue::Result;
}

const ToDoKeyRow* CToDoKeys::Find(int32_t id) const {
  auto found = rows_.find(id);
  return found == rows_.end() ? nullptr : &found->second;
}

// The pointer leads into rows_. An unordered_map keeps its elements in place as it grows, so the
// pointer holds until that row is erased.
const ToDoKeyRow* CToDoKeys::Require(CList& list, int32_t id) {
  if (const ToDoKeyRow* row = Find(id)) return row;
  CPersistentObject* member = list.GetDatabase()->LoadObject(id);
  if (!member) return nullptr;
  return &rows_.insert_or_assign(id, ToDoKeyRow::Of(member)).first->second;
}

void CToDoKeys::Put(int32_t id, CScriptObject* item) {
  rows_.insert_or_assign(id, ToDoKeyRow::Of(item));
}

bool CToDoKeys::Drop(int32_t id) { return rows_.erase(id) != 0; }

// With the list 3, 5 and rows for 5, 9, item 3 is loaded and gets a row, the row of 9 is erased,
// and the answer is true.
bool CToDoKeys::Complete(CList& list) {
  bool changed = false;
  const int32_t count = list.GetCount();
  std::unordered_set<int32_t> members;
  members.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = list.GetIdAt(i);
    members.insert(id);
    if (rows_.count(id) != 0) continue;
    if (CPersistentObject* member = list.GetDatabase()->LoadObject(id)) {
      rows_.emplace(id, ToDoKeyRow::Of(member));
      changed = true;
    }
  }
  for (auto row = rows_.begin(); row != rows_.end();) {
    if (members.count(row->first) == 0) {
      row = rows_.erase(row);
      changed = true;
    } else {
      ++row;
    }
  }
  return changed;
}

void CToDoKeys::Read(CObjectStream& stream) {
  rows_.clear();
  // A form this program does not know is left unread: the rows are then
  // made again from the items, as for a list without keys.
  if (stream.ReadInt8() != kForm) return;
  // The 10 below is the 4-byte id plus at least one byte for each of six values. With 35 bytes
  // left a count of 3 passes, and 4 is refused before memory is reserved.
  const int32_t count = stream.ReadCount();
  // Each row takes at least 10 bytes; a count beyond that is damage.
  if (count < 0 || count > stream.remaining() / 10) {
    throw platform::FileError(platform::kFileErrorEndOfFile);
  }
  rows_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // Read in place: a value is copied, never moved.
    ToDoKeyRow& row = rows_[stream.ReadInt32()];
    ForEachValue(row, [&](CValue& value) { value.Read(stream); });
  }
}

void CToDoKeys::Write(CObjectStream& stream) {
  stream.WriteInt8(kForm);
  stream.WriteCount(static_cast<int32_t>(rows_.size()));
  // The map has no fixed order, so rows may be written in any sequence; Read finds them by id.
  for (const auto& [id, row] : rows_) {
    stream.WriteInt32(id);
    ForEachValue(row, [&](const CValue& value) { value.Write(stream); });
  }
}

int32_t CToDoKeys::SerializedSize() {
  // Must count exactly what Write puts out: the form byte and the 4-byte count here, then an id
  // and six values per row.
  int32_t size = GetHeaderSize() + 1 + 4;
  for (const auto& [id, row] : rows_) {
    size += 4;
    ForEachValue(row, [&](const CValue& value) { size += value.GetStoredSize(); });
  }
  return size;
}
