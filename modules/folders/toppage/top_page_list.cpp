#include "modules/folders/toppage/top_page_list.h"

#include <algorithm>

#include "framework/office/office.h"
#include "store/objects/map_index.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"

namespace {

constexpr int32_t kDefaultRows = 5;
constexpr int32_t kMaxRows = 20;

}  // namespace

int32_t GetTopPageRows(CScriptObject* personal, const char* setting) {
  CScriptObject* top_page = personal ? personal->GetObject("TopPage") : nullptr;
  if (!top_page) return kDefaultRows;
  const CValue& rows = top_page->GetProperty(setting);
  if (rows.IsEmpty()) return kDefaultRows;
  return std::clamp(rows.AsInt(), 0, kMaxRows);
}

// --- the merge ----------------------------------------------------------------------

bool CWhatsNewSourceList::Add(CScriptObject* index, int32_t tag) {
  auto* map = index ? static_cast<CMapIndex*>(index->GetInterface(kInterfaceMapIndex)) : nullptr;
  if (!map) return false;
  for (const Source& source : sources_) {
    if (source.index == index) return false;
  }
  // The merge needs every source newest first, whatever order a page set
  // on the map earlier in the request.
  index->SetProperty("Reverse", CValue::True);
  index->SetProperty("CanIterate", CValue::True);
  Source source;
  source.index = index;
  source.tag = tag;
  source.walk = map->StartIteration();
  if (!source.walk) return false;
  Advance(source);
  if (!source.current) return false;
  sources_.push_back(source);
  return true;
}

void CWhatsNewSourceList::Advance(Source& source) {
  source.current = nullptr;
  // A member that no longer loads is passed over, not taken for the end.
  while (source.walk->Next()) {
    if (CScriptObject* entry = source.walk->Current()) {
      source.current = entry;
      source.key = key_of_(entry);
      return;
    }
  }
}

int32_t CWhatsNewSourceList::Merge(const Examine& examine) {
  int32_t steps = 0;
  while (steps < kMaxSteps) {
    Source* best = nullptr;
    for (Source& source : sources_) {
      if (source.current && (!best || source.key > best->key)) best = &source;
    }
    if (!best) break;
    ++steps;
    const bool go_on = examine(*best);
    Advance(*best);
    if (!go_on) break;
  }
  return steps;
}

// --- the list -------------------------------------------------------------------------

CTopPageList::CTopPageList() = default;

CTopPageList::~CTopPageList() = default;

void* CTopPageList::GetInterface(int32_t kind) {
  return kind == kInterfaceObjectCollection ? static_cast<CObjectCollection*>(this) : nullptr;
}

CObjectEnumerator* CTopPageList::GetEnumerator() {
  Collect();
  position_ = 0;
  return this;
}

bool CTopPageList::HasNext() {
  while (position_ < entries_.size()) {
    if (Load(position_)) return true;
    ++position_;
  }
  return false;
}

CScriptObject* CTopPageList::Next() {
  if (!HasNext()) throw kErrorMissingNode;
  return Load(position_++);
}

void CTopPageList::Collect() {
  if (collected_) return;
  collected_ = true;
  COffice* root = GetRoot();
  if (!root || !root->GetCurrentUser()) return;
  CollectEntries();
}

std::vector<CScriptObject*> CTopPageList::Entries() {
  Collect();
  std::vector<CScriptObject*> loaded;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (CScriptObject* entry = Load(i)) loaded.push_back(entry);
  }
  return loaded;
}

void CTopPageList::Reset() {
  collected_ = false;
  entries_.clear();
  position_ = 0;
}

void CTopPageList::Append(CScriptObject* entry, int32_t tag) {
  auto* stored = static_cast<CPersistentObject*>(entry->GetInterface(kInterfaceStoredObject));
  if (!stored) return;
  auto kept = std::make_unique<Entry>();
  kept->ref.Set(stored);
  kept->database = stored->GetDatabase();
  kept->tag = tag;
  entries_.push_back(std::move(kept));
  Prepare(entry, tag);
}

CScriptObject* CTopPageList::Load(size_t index) {
  Entry& entry = *entries_[index];
  CScriptObject* object = entry.ref.GetObject(entry.database);
  if (object) Prepare(object, entry.tag);
  return object;
}
