/*
 * Adds, changes and deletes the field definitions of company cards, person cards and user records,
 * and sets the switches of the cards' fixed fields. GetAddressItems gives the list for a kind, and
 * adding or changing refuses a blank name before an item is touched. SetItemValues is the shared
 * last step of both, so a new and a changed item follow the same rules for menu and "Necessary".
 * Deleting a file item first walks the records of its kind, because the item's id is the field
 * number that leads to their files.
 */
#include "modules/address/address_items.h"

#include "framework/formats/text_lines.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_records.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Null, "" and text made only of spaces and the codes 9 to 13 (tab to carriage return) count as
// blank. A byte above 127 ends the loop with false whether char is signed or not: it is either
// below 9 or above 13.
bool IsBlank(const char* text) {
  if (!text) return true;
  for (const char* c = text; *c; ++c) {
    if (*c != ' ' && (*c < 9 || *c > 13)) return false;
  }
  return true;
}

// Off is stored as an absent property, not as 0, so readers can test a flag with IsEmpty.
void SetFlag(CScriptObject* object, const char* name, bool on) {
  if (on) {
    object->SetProperty(name, CValue::True);
  } else {
    object->ResetProperty(name);
  }
}

void FillMenu(CScriptObject* item, const CValue& menu) {
  CValueCollection* choices =
      GetValueCollection(GetChildObject(item, "Menu", kInterfaceValueCollection, "Items"));
  if (!choices) throw kErrorObjectNotCreated;
  AddLinesToList(choices, menu);
}

void SetItemValues(CScriptObject* item, int32_t necessary, const CValue& menu) {
  // The type is read back from the item, not passed in, so on a change the stored type decides
  // whether the menu is filled; "select" matches as well as "Select".
  if (NameEquals(item->GetProperty("Type").AsText(), "Select")) FillMenu(item, menu);
  if (!IsFileItem(item)) SetFlag(item, "Necessary", necessary != 0);
}

// The user-list items live in the office database.
void RequireWritable(int32_t kind) {
  if (kind == kAddressUserListKind) RequireOfficeWritable();
}

CObjectCollection* ItemList(int32_t kind) {
  CObjectCollection* items = GetObjectCollection(GetAddressItems(kind));
  if (!items) throw kErrorObjectNotFound;
  return items;
}

// Takes the file that the record's field names out of the record: the file
// object leaves "Files" and its stored file is queued for removal. Only a
// file the record itself holds goes; a field naming any other id removes
// nothing, so no other record's file can be lost through it.
void RemoveFieldFile(CScriptObject* record, CRecord* fields, int32_t item_id,
                     const char* module) {
  const int32_t file_id = fields->GetField(item_id).AsLong();
  if (file_id == 0) return;
  CObjectCollection* files = GetObjectCollection(record->GetObject("Files"));
  if (!files || !files->Contains(file_id)) return;
  files->Remove(file_id);
  GetRoot()->QueueRemoveFile(module, nullptr, file_id, 0);
}

template <class Visit>
void ForEachMember(CScriptObject* collection, Visit visit) {
  // A missing collection counts as an empty one, so deleting an item works before any record of
  // the kind exists.
  CObjectCollection* members = GetObjectCollection(collection);
  if (!members) return;
  CObjectEnumerator* walk = members->GetEnumerator();
  while (walk->HasNext()) {
    if (CScriptObject* member = walk->Next()) visit(member);
  }
}

// A card holds both the fields and "Files" itself. A user keeps the fields in the child "Items"
// but the files in "Files" on the user, so the two are passed on separately.
void RemoveFilesOfItem(int32_t kind, int32_t item_id) {
  if (kind == kAddressUserListKind) {
    ForEachMember(GetRoot()->GetObject("Users"), [&](CScriptObject* user) {
      CScriptObject* items = user->GetObject("Items");
      if (CRecord* fields = AsRecord(items)) RemoveFieldFile(user, fields, item_id, "Office");
    });
    return;
  }
  CScriptObject* cards = kind == kAddressCompanyKind ? GetCompanyCards() : GetPersonCards();
  ForEachMember(cards, [&](CScriptObject* card) {
    if (CRecord* fields = AsRecord(card)) RemoveFieldFile(card, fields, item_id, "Address");
  });
}

}  // namespace

int32_t AddAddressItem(int32_t kind, const char* name, const char* type, int32_t necessary,
                       const CValue& menu) {
  CScriptObject* list = GetAddressItems(kind);
  RequireWritable(kind);
  if (IsBlank(name)) throw kErrorBlankText;
  CObjectCollection* items = GetObjectCollection(list);
  if (!items) throw kErrorObjectNotFound;
  CScriptObject* item = CreateObjectIn("Object", list);
  if (!items->Add(item)) throw kErrorObjectNotCreated;
  item->SetPropertyText("Name", name);
  item->SetPropertyText("Type", type ? type : "");
  SetItemValues(item, necessary, menu);
  return item->GetId();
}

int32_t ModifyAddressItem(int32_t kind, int32_t item_id, const char* name, int32_t necessary,
                          const CValue& menu) {
  CScriptObject* item = item_id > 0 ? ItemList(kind)->Get(item_id) : nullptr;
  if (!item) throw kErrorObjectNotFound;
  RequireWritable(kind);
  // Two address managers may hold the same item's form at once.
  CheckEditStamp(item);
  // This check comes before the first write, so a refused name leaves the old name, menu and flag
  // in place.
  if (IsBlank(name)) throw kErrorBlankText;
  item->SetPropertyText("Name", name);
  SetItemValues(item, necessary, menu);
  CountChange(item);
  return 1;
}

void DeleteAddressItem(int32_t kind, int32_t item_id) {
  CObjectCollection* items = ItemList(kind);
  CScriptObject* item = item_id > 0 ? items->Get(item_id) : nullptr;
  if (!item) return;
  RequireWritable(kind);
  // The files must go while the definition still exists: IsFileItem reads it, and afterwards
  // nothing marks the field as holding a file id.
  if (IsFileItem(item)) RemoveFilesOfItem(kind, item_id);
  items->Remove(item_id);
}

int32_t SetFixedField(int32_t kind, const char* field, int32_t disable, int32_t necessary,
                      int32_t automatic, int32_t order) {
  // Kind 2 is valid for items but refused here, since only the two card kinds take fixed-field
  // settings.
  if (kind != kAddressCompanyKind && kind != kAddressPersonKind) throw kErrorAddressBadKey;
  if (IsBlank(field)) throw kErrorAddressBadKey;
  CScriptObject* setting =
      GetChildObject(GetFieldSettings(kind), field, kInterfaceNamedLists, "Object");
  CheckEditStamp(setting);
  SetFlag(setting, "Disable", disable != 0);
  SetFlag(setting, "Necessary", necessary != 0);
  if (NameEquals(field, "Sign")) {
    // The stored flag is the reverse of the argument: `automatic` 0 sets "Manual", and any other
    // value removes it.
    SetFlag(setting, "Manual", automatic == 0);
    setting->SetPropertyInt("Order", order);
  }
  CountChange(setting);
  return 1;
}
