// What the people's page of synced devices reads of the relation store: one
// row per application and label with its time and its number of pairs,
// and the pairs of one of them. The rows are plain objects made for the
// page; the store itself is only read.
#ifndef MODULES_SYNC_SYNC_RELATION_VIEW_H_
#define MODULES_SYNC_SYNC_RELATION_VIEW_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

namespace sync_service {

// A row of fixed properties: a name not set answers the null value.
class CViewRow : public CScriptObject {
 public:
  void Set(const char* name, const CValue& value);
  const CValue& GetProperty(const char* name) override;

 private:
  std::vector<std::pair<std::string, CValue>> properties_;
};

// The rows in order, walked by the page's "for each".
class CViewRows : public CScriptObject, public CObjectCollection, public CObjectEnumerator {
 public:
  CViewRow& Add();
  void* GetInterface(int32_t kind) override;
  int32_t GetCount() override { return static_cast<int32_t>(rows_.size()); }
  bool IsEmpty() override { return rows_.empty(); }
  CObjectEnumerator* GetEnumerator() override;
  bool HasNext() override { return position_ < rows_.size(); }
  CScriptObject* Next() override;

 private:
  std::vector<std::unique_ptr<CViewRow>> rows_;
  size_t position_ = 0;
};

// Every relation of the current user: "App", "Label", "TimeStamp" and
// "Count" per row, applications and labels in the store's order.
void ListRelations(CViewRows& rows);
// The pairs of one relation: "Server" and "Device" per row; none when
// there is no such relation.
void ListRelationPairs(const std::string& application, const std::string& label,
                       CViewRows& rows);

}  // namespace sync_service

#endif  // MODULES_SYNC_SYNC_RELATION_VIEW_H_
