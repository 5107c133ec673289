/*
 * Walks the current user's Personal/Sync/Relation tree and copies what it finds into rows that a
 * page can loop over. ListRelations goes through two levels of child names, and ListRelationPairs
 * through the fields of one record. Both only look objects up, so a level missing below Personal
 * gives no rows. A rows object is its own enumerator with a single position: GetEnumerator rewinds
 * it, and a second walk begun inside the first would move the first one too.
 */
#include "modules/sync/sync_relation_view.h"

#include "modules/sync/sync_support.h"
#include "store/objects/store_object.h"
#include "store/records/record.h"

namespace sync_service {

namespace {

CStoreObject* AsStoreObject(CScriptObject* object) {
  return object != nullptr
             ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists))
             : nullptr;
}

// The names of the object's children, in the store's order.
std::vector<std::string> ChildNames(CScriptObject* object) {
  std::vector<std::string> names;
  CStoreObject* stored = AsStoreObject(object);
  if (stored == nullptr) return names;
  const CObjectList& children = stored->objects();
  for (int32_t i = 0; i < children.GetCount(); ++i) names.push_back(children.GetAt(i)->name);
  return names;
}

CScriptObject* RelationRoot() {
  CScriptObject* sync = PersonalRoot()->GetObject("Sync");
  return sync != nullptr ? sync->GetObject("Relation") : nullptr;
}

CValue Text(const std::string& text) {
  CValue value;
  value.SetText(text.c_str());
  return value;
}

}  // namespace

// Appends without looking for the name. GetProperty answers the first match, so setting a name
// twice leaves the earlier value in force.
void CViewRow::Set(const char* name, const CValue& value) {
  properties_.emplace_back(name, value);
}

const CValue& CViewRow::GetProperty(const char* name) {
  for (const auto& [key, value] : properties_) {
    if (NameEquals(name, key.c_str())) return value;
  }
  return CValue::Null;
}

// The reference stays valid while more rows are added, because the vector holds pointers and
// growing it does not move the rows.
CViewRow& CViewRows::Add() {
  rows_.push_back(std::make_unique<CViewRow>());
  return *rows_.back();
}

void* CViewRows::GetInterface(int32_t kind) {
  // The cast comes before the change to void*: with several base classes the collection part can
  // lie at another address than the object itself.
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  return CScriptObject::GetInterface(kind);
}

CObjectEnumerator* CViewRows::GetEnumerator() {
  position_ = 0;
  return this;
}

CScriptObject* CViewRows::Next() {
  // Walkers must ask HasNext first; a step past the last row is an error, not a null.
  if (position_ >= rows_.size()) throw kErrorMissingNode;
  return rows_[position_++].get();
}

void ListRelations(CViewRows& rows) {
  CScriptObject* root = RelationRoot();
  // A null root has no child names, so the loop body never uses it.
  for (const std::string& application : ChildNames(root)) {
    CScriptObject* app = root->GetObject(application.c_str());
    for (const std::string& label : ChildNames(app)) {
      CRecord* record = AsRecord(app->GetObject(label.c_str()));
      if (record == nullptr) continue;
      CViewRow& row = rows.Add();
      row.Set("App", Text(application));
      row.Set("Label", Text(label));
      row.Set("TimeStamp", record->GetProperty("TimeStamp"));
      row.Set("Count", CValue(record->fields().GetCount()));
    }
  }
}

void ListRelationPairs(const std::string& application, const std::string& label,
                       CViewRows& rows) {
  CScriptObject* root = RelationRoot();
  CScriptObject* app = root != nullptr ? root->GetObject(application.c_str()) : nullptr;
  CRecord* record = app != nullptr ? AsRecord(app->GetObject(label.c_str())) : nullptr;
  if (record == nullptr) return;
  const CFieldList& fields = record->fields();
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    CViewRow& row = rows.Add();
    row.Set("Server", CValue(fields.GetAt(i)->number));
    row.Set("Device", fields.GetAt(i)->value);
  }
}

}  // namespace sync_service
