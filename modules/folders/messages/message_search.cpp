#include "modules/folders/messages/message_search.h"

#include <algorithm>
#include <memory>
#include <string>

#include "modules/folders/messages/board_word_index.h"
#include "store/maps/object_map.h"
#include "store/objects/object_database.h"
#include "store/objects/object_ref.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

constexpr const char* kOrders[] = {"WhatsNew", "SortBySubject", "SortByFrom", "SortBySize"};

}  // namespace

CPersistentObject* CBoardSearchRows::Load(int32_t id) {
  if (!database_ || !database_->IsOpen()) return nullptr;
  CPersistentObject* member = database_->GetLoadedObject(id);
  return member ? member : database_->LoadObject(id);
}

bool CBoardSearchRows::Place(CObjectMap* map, const std::vector<int32_t>& candidates) {
  struct Placed {
    int32_t id;
    CValue key;  // as the map compares it
    std::unique_ptr<CObjectRef> entry;
  };
  std::vector<Placed> placed;
  for (int32_t id : candidates) {
    auto* post = dynamic_cast<CStoreObject*>(Load(id));
    // What does not load, the map's walk steps over too.
    if (!post) continue;
    // A keyed order holding the post keeps, on the post, an entry named
    // "Box" and the order's name with the order's owner (the board) and
    // the key it files the post under; a post of another board, or one
    // that the order left out, has none that leads to this map.
    CRelationEntry* entry = nullptr;
    for (const char* name : kOrders) {
      CRelationEntry* back = nullptr;
      auto* board = dynamic_cast<CStoreObject*>(
          post->GetRelationOfKind((std::string("Box") + name).c_str(), 5, &back));
      if (board && back && board->GetRelationOfKind(name, 4) == map) {
        entry = back;
        break;
      }
    }
    if (!entry) continue;
    // The map must hold the post under that key; if not, only the walk
    // knows its place.
    if (!map->Contains(entry->key, id)) return false;
    CValue scratch;
    Placed one{id, CValue(map->PrepareKey(entry->key, scratch)), map->NewEntry(post)};
    map->SetEntryKey(one.entry.get(), one.key);
    placed.push_back(std::move(one));
  }
  const bool reverse = map->IsReverse();
  bool tie = false;
  std::sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) {
    const int order = map->CompareKey(a.entry.get(), b.key);
    if (order == 0) {
      tie = true;
      return a.id < b.id;
    }
    return reverse ? order > 0 : order < 0;
  });
  // Members under one key lie in the order they were filed, which only
  // the walk knows.
  if (tie) return false;
  for (const Placed& entry : placed) ids_.push_back(entry.id);
  return true;
}

bool CBoardSearchRows::Collect(CObjectMap* map, const std::vector<int32_t>& candidates) {
  database_ = map->GetDatabase();
  ids_.clear();
  next_ = 0;
  placed_ = false;
  if (map->IsIterating()) return false;
  if (candidates.empty() || !map->LoadRoot()) return true;
  // A few hits are placed by their keys; many, or any whose place the keys
  // cannot tell, by a walk over the entries.
  if (candidates.size() <= placed_at_most_ && Place(map, candidates)) {
    placed_ = true;
    return true;
  }
  ids_.clear();
  if (!map->Seek(CValue::Null, 0)) return true;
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
  if (next_ >= ids_.size()) throw kErrorMissingNode;
  return Load(ids_[next_++]);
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
