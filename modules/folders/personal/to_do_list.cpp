#include "modules/folders/personal/to_do_list.h"

#include <cstdint>
#include <vector>

#include "framework/formats/text_lines.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/personal/to_do_item.h"
#include "modules/folders/personal/to_do_keys.h"
#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/list.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

COffice& Root() {
  COffice* root = GetRoot();
  if (!root) throw kErrorNotLoggedIn;
  return *root;
}

CStoreObject* AsStoreObject(CScriptObject* object) {
  return object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists))
                : nullptr;
}

CObjectCollection* CurrentItems() { return GetObjectCollection(GetToDoCurrent()); }

// Keeps the keys of the open items after a change of the items of `ids`:
// their rows made again from the items (open items are the list's
// members), made whole on the first change of a list that has none, and
// completed whenever their count differs from the list's (rows dropped by
// changes made elsewhere).
void KeepToDoKeys(const std::vector<int32_t>& ids) {
  auto* current = dynamic_cast<CList*>(GetToDoCurrent());
  if (!current) return;
  CScriptObject* to_do = GetToDoObject();
  const bool made = to_do->GetObject("ToDoKeys") == nullptr;
  auto* keys = dynamic_cast<CToDoKeys*>(
      GetChildObject(to_do, "ToDoKeys", kInterfaceStoredObject, "ToDoKeys"));
  if (!keys) return;
  bool changed = made;
  if (!made) {
    CObjectCollection* elements = GetObjectCollection(GetToDoElements());
    for (int32_t id : ids) {
      CScriptObject* item = elements->Contains(id) ? elements->Get(id) : nullptr;
      if (item && item->GetProperty("Finish").IsEmpty()) {
        keys->Put(id, item);
        changed = true;
      } else {
        changed = keys->Drop(id) || changed;
      }
    }
  }
  if (made || keys->Count() != current->GetCount()) changed = keys->Complete(*current) || changed;
  if (changed) keys->SetModified();
}

CMapIndex* HistoryIndex() {
  auto* index = static_cast<CMapIndex*>(GetToDoHistory()->GetInterface(kInterfaceMapIndex));
  if (!index) throw kErrorObjectNotFound;
  return index;
}

// The day of the request's moment as the session sees it: the request's
// date and time in the server zone, converted into the session zone.
CDate SessionRequestDate() {
  const CDateTime& server = Root().GetRequestDateTime();
  CDateTime session;
  ServerToSessionDateTime(server.date, server.time, session);
  return session.date.IsValid() ? session.date : server.date;
}

CStoreObject* RequireStoreObject(CScriptObject* item) {
  CStoreObject* stored = AsStoreObject(item);
  if (!stored) throw kErrorObjectNotFound;
  return stored;
}

void Finish(CScriptObject* item) {
  CStoreObject* stored = RequireStoreObject(item);
  CValue end_date;
  end_date.SetDate(SessionRequestDate());
  item->SetPropertyInt("Finish", 1);
  item->SetProperty("EndDate", end_date);
  item->SetPropertyTimeStamp("TimeStamp", Root().GetRequestTime());
  if (!CurrentItems()->Remove(item->GetId())) throw kErrorUnexpected;
  stored->RemoveRelation("ToDoHistory");
  if (!HistoryIndex()->Add(end_date, item)) throw kErrorUnexpected;
}

void Reopen(CScriptObject* item) {
  CStoreObject* stored = RequireStoreObject(item);
  item->ResetProperty("Finish");
  item->ResetProperty("EndDate");
  item->SetPropertyTimeStamp("TimeStamp", Root().GetRequestTime());
  // Taking the back link away takes the item out of the history.
  stored->RemoveRelation("ToDoHistory");
  CObjectCollection* current = CurrentItems();
  if (!current->Contains(item->GetId()) && !current->Add(item)) throw kErrorObjectNotCreated;
}

// The category list of the process, as it was last looked up: the list
// object is kept while no object of any database was destroyed since (the
// list itself, its database or its user), for the user it was read for.
struct CategoryCache {
  bool looked_up = false;
  int32_t user_id = 0;
  uint32_t epoch = 0;
  CValueCollection* list = nullptr;
};

CategoryCache& Categories() {
  static CategoryCache cache;
  return cache;
}

// The current user's category list, or null; makes nothing.
CValueCollection* FindCategoryList() {
  COffice* root = GetRoot();
  if (!root || !root->GetCurrentUser()) return nullptr;
  CScriptObject* personal = root->GetObject("Personal");
  CScriptObject* to_do = personal ? personal->GetObject("ToDo") : nullptr;
  CScriptObject* list = to_do ? to_do->GetObject("Categories") : nullptr;
  return list ? GetValueCollection(list) : nullptr;
}

}  // namespace

// --- the to-do object and its parts -------------------------------------------

CScriptObject* GetToDoObject() {
  COffice& root = Root();
  CScriptObject* personal = root.GetObject("Personal");
  if (!personal) throw root.GetCurrentUser() ? kErrorObjectNotFound : kErrorNotLoggedIn;
  return GetChildObject(personal, "ToDo", kInterfaceNamedLists, "Object");
}

CScriptObject* GetToDoElements() {
  return GetChildObject(GetToDoObject(), "Elements", kInterfaceObjectCollection, "TreeSet");
}

CScriptObject* GetToDoCurrent() {
  return GetRelationObject(GetToDoObject(), "Current", 2, "ToDoCurrent", "ToDoRelation");
}

CScriptObject* GetToDoHistory() {
  return GetRelationObject(GetToDoObject(), "History", 4, "ToDoHistory", "DateRelation");
}

CScriptObject* GetToDoItem(int32_t id) {
  return GetCollectionMember(GetToDoElements(), id, kInterfaceNamedLists);
}

// --- items ----------------------------------------------------------------------

void SetToDoItemFields(CScriptObject* item, const ToDoFields& fields) {
  RequireNonBlank(fields.name ? fields.name : "");
  item->SetPropertyText("Name", fields.name);
  item->SetPropertyText("Category", fields.category);
  item->SetPropertyText("Memo", fields.memo);
  item->SetPropertyInt("Priority", fields.priority);
  CValue limit;
  limit.SetDate(fields.limit_date);
  if (IsValidToDoDate(limit)) {
    item->SetProperty("LimitDate", limit);
  } else {
    item->ResetProperty("LimitDate");
  }
  item->SetPropertyTimeStamp("TimeStamp", Root().GetRequestTime());
}

int32_t AddToDoItem(const ToDoFields& fields, bool finished) {
  CScriptObject* elements = GetToDoElements();
  CObjectCollection* current = CurrentItems();
  CScriptObject* item = CreateObjectIn("ToDoItem", elements);
  SetToDoItemFields(item, fields);
  if (!GetObjectCollection(elements)->Add(item)) throw kErrorObjectNotCreated;
  if (!current->Add(item)) throw kErrorObjectNotCreated;
  SetToDoItemFinished(item, finished);
  KeepToDoKeys({item->GetId()});
  return item->GetId();
}

int32_t ModifyToDoItem(int32_t id, const ToDoFields& fields, bool finished) {
  CScriptObject* item = GetToDoItem(id);
  // Two browsers of one user may hold the same item's form.
  CheckEditStamp(item);
  SetToDoItemFields(item, fields);
  SetToDoItemFinished(item, finished);
  CountChange(item);
  KeepToDoKeys({id});
  return 1;
}

void SetToDoItemFinished(CScriptObject* item, bool finish) {
  const bool finished = item->GetProperty("Finish").AsInt() != 0;
  if (finish && !finished) Finish(item);
  if (!finish && finished) Reopen(item);
}

int32_t SetToDoItemsFinished(const std::vector<int32_t>& ids, bool finish) {
  CObjectCollection* elements = GetObjectCollection(GetToDoElements());
  for (int32_t id : ids) {
    CScriptObject* item = elements->Contains(id) ? elements->Get(id) : nullptr;
    if (AsStoreObject(item)) SetToDoItemFinished(item, finish);
  }
  KeepToDoKeys(ids);
  return 1;
}

int32_t DeleteToDoItems(const std::vector<int32_t>& ids) {
  CObjectCollection* elements = GetObjectCollection(GetToDoElements());
  for (int32_t id : ids) {
    if (elements->Contains(id)) elements->Remove(id);
  }
  KeepToDoKeys(ids);
  return 1;
}

// --- categories -------------------------------------------------------------------

int32_t SetToDoCategories(const char* text) {
  if (!Root().GetCurrentUser()) throw kErrorNotLoggedIn;
  // The to-do record counts the list's changes (its items count their own).
  CScriptObject* todo = GetToDoObject();
  CheckEditStamp(todo);
  CScriptObject* list = GetChildObject(todo, "Categories", kInterfaceValueCollection, "Items");
  AddTextLinesToList(GetValueCollection(list), text ? text : "");
  CountChange(todo);
  // A list made just now was looked up as missing.
  Categories().looked_up = false;
  return 0;
}

int32_t GetToDoCategoryIndex(const char* category) {
  CategoryCache& cache = Categories();
  COffice* root = GetRoot();
  const int32_t user_id = root ? root->GetCurrentUserId() : 0;
  if (!cache.looked_up || cache.user_id != user_id ||
      cache.epoch != CObjectDatabase::GetDestroyEpoch()) {
    cache.list = FindCategoryList();
    cache.user_id = user_id;
    cache.epoch = CObjectDatabase::GetDestroyEpoch();
    cache.looked_up = true;
  }
  if (!cache.list || !category) return -1;
  CValue text;
  text.SetText(category);
  return cache.list->Find(text);
}
