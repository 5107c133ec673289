#include "modules/folders/messages/message_search.h"

#include <algorithm>

#include "modules/folders/messages/board_word_index.h"
#include "store/object_database.h"
#include "store/object_map.h"
#include "store/object_ref.h"
#include "store/u_string.h"
#include "store/value.h"
#include "store/value_collection.h"

bool CBoardSearchRows::Collect(CObjectMap* map, const std::vector<int32_t>& candidates) {
  database_ = map->GetDatabase();
  ids_.clear();
  next_ = 0;
  if (map->IsIterating()) return false;
  if (candidates.empty() || !map->LoadRoot() || !map->Seek(CValue::Null, 0)) return true;
  // The entries name their members' ids: stepping over them loads only the
  // map's nodes.
  while (map->Next()) {
    CObjectRef* entry = map->GetFirstEntry();
    if (!entry) break;
    const int32_t id = entry->GetObjectId();
    if (std::binary_search(candidates.begin(), candidates.end(), id)) ids_.push_back(id);
  }
  return true;
}

void* CBoardSearchRows::GetInterface(int32_t kind) {
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  return CScriptObject::GetInterface(kind);
}

const CValue& CBoardSearchRows::GetProperty(const char* name) {
  if (NameEquals(name, "Count")) {
    CValue::Result.SetInt(GetCount());
    return CValue::Result;
  }
  return CScriptObject::GetProperty(name);
}

bool CBoardSearchRows::Contains(int32_t id) {
  return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

CObjectEnumerator* CBoardSearchRows::GetEnumerator() {
  next_ = 0;
  return this;
}

CScriptObject* CBoardSearchRows::Next() {
  if (next_ >= ids_.size()) throw 1;
  const int32_t id = ids_[next_++];
  if (!database_ || !database_->IsOpen()) return nullptr;
  CPersistentObject* member = database_->GetLoadedObject(id);
  return member ? member : database_->LoadObject(id);
}

void CMessageSearch::SetProperty(const char* name, const CValue& value) {
  if (!NameEquals(name, "SearchText")) return;
  SetSearchText(CUString::FromLocal(value.AsText()));
  ParseWords();
}

CScriptObject* CMessageSearch::GetObject(const char* name) {
  return NameEquals(name, "SearchItems") ? &GetItems() : nullptr;
}

CScriptObject* CMessageSearch::RowsOf(CScriptObject* index) {
  auto* map = dynamic_cast<CObjectMap*>(index);
  if (!map || GetSourceText().IsEmpty()) return index;
  std::vector<int32_t> candidates;
  if (!board_words::SearchCandidates(map->GetDatabase(), *this, &candidates)) return index;
  return rows_.Collect(map, candidates) ? &rows_ : index;
}

const CValue& CMessageSearch::Invoke(const char* name, CValueCollection* arguments) {
  if (!arguments || arguments->GetCount() < 1) return CValue::Null;
  CScriptObject* object = arguments->GetAt(0).AsObject();
  if (NameEquals(name, "Rows")) {
    CScriptObject* rows = object ? RowsOf(object) : nullptr;
    if (!rows) return CValue::Null;
    CValue::Result.SetObjectRef(rows);
    return CValue::Result;
  }
  if (!NameEquals(name, "HitTest")) return CValue::Null;
  if (!object || GetSourceText().IsEmpty()) return CValue::Null;
  return Matches(object) ? CValue::True : CValue::Null;
}

CMessageSearch* GetMessageSearch() {
  static CMessageSearch search;
  return &search;
}
