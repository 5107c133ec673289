// CToDoKeys ("ToDoKeys"): what the listing of the open to-do items sorts and
// filters by, kept for each item as the to-do object's child "ToDoKeys", so
// that a page of a long list reads one record instead of loading every
// item.
//
// A row holds an item's id and its "Name", "Category", "Priority",
// "LimitDate", "EndDate" and "Finish" exactly as the item holds them (the
// values themselves, so that a text reads back in the request's encoding
// as the item's would). The list's ids stay the authority for membership
// and order: a member without a row is loaded and its row made, a row
// without a member is passed over. An item drops its row whenever one of
// these properties is set or removed (CToDoItem), and the to-do operations
// that change items make their rows again and store them (KeepToDoKeys); so a row never disagrees with its item, and one that is
// missing costs its item's load. A to-do object from before the keys has
// none: the listing then loads every item, until the first change makes
// them.
//
// Stored form after the record header: int8 form (1), count, then per row
// int32 id and the six values in the order above (each as a property value
// is stored).
#ifndef MODULES_FOLDERS_PERSONAL_TO_DO_KEYS_H_
#define MODULES_FOLDERS_PERSONAL_TO_DO_KEYS_H_

#include <cstdint>
#include <unordered_map>

#include "store/objects/persistent_object.h"
#include "store/objects/value.h"

class CList;
class CScriptObject;

struct ToDoKeyRow {
  CValue name;
  CValue category;
  CValue priority;
  CValue limit_date;
  CValue end_date;
  CValue finish;

  // The row of a loaded item.
  static ToDoKeyRow Of(CScriptObject* item);
};

// Whether the listing reads the property of that name (any letter case).
bool IsToDoKeyName(const char* name);

class CToDoKeys : public CPersistentObject {
 public:
  explicit CToDoKeys(CObjectDatabase* database);
  ~CToDoKeys() override;

  const char* GetClassName() override { return "ToDoKeys"; }
  // "Count": the rows kept.
  const CValue& GetProperty(const char* name) override;
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t SerializedSize() override;

  const ToDoKeyRow* Find(int32_t id) const;
  // The member's row, made from the loaded member when it has none (kept
  // in memory only); null for a member that cannot be loaded.
  const ToDoKeyRow* Require(CList& list, int32_t id);
  // Makes the row of the loaded item anew.
  void Put(int32_t id, CScriptObject* item);
  // Drops the item's row; true when there was one.
  bool Drop(int32_t id);
  // Makes the rows of the list's members that have none and drops the rows
  // of items the list no longer holds. True when the rows changed.
  bool Complete(CList& list);
  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }

 private:
  std::unordered_map<int32_t, ToDoKeyRow> rows_;
};

#endif  // MODULES_FOLDERS_PERSONAL_TO_DO_KEYS_H_
