/*
 * Adds computed properties to a stored to-do item and keeps its cached key row from going stale.
 * Reads of the markup names and "Late" are worked out each time from the stored "Finish" and
 * "LimitDate"; other names go to CStoreObject. The three overrides that change a property call
 * DropKeys before the base class acts.
 */
#include "modules/folders/personal/to_do_item.h"

#include "modules/folders/personal/to_do_keys.h"
#include "store/file/class_registry.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CToDoItem> to_do_item_factory("ToDoItem");

enum Markup { kStrikeOpen, kStrikeClose, kBoldOpen, kBoldClose };

// The markup answers as wide texts, made on first use (ASCII, the same in
// every locale encoding).
const CValue& MarkupValue(Markup which) {
  // Static because GetProperty answers by reference. The texts must stand in the order of Markup:
  // kBoldOpen is 2 and picks "<b>".
  static const CValue* const values = [] {
    static CValue made[4];
    const char* texts[] = {"<s>", "</s>", "<b>", "</b>"};
    for (int i = 0; i < 4; ++i) made[i].SetText(texts[i]);
    return made;
  }();
  return values[which];
}

}  // namespace

bool IsValidToDoDate(const CValue& value, CDate* date) {
  const CDate& read = value.AsDate();
  // On failure `date` keeps what it held.
  if (read.year == CDate::kNullYear || read.month < 1 || read.month > 12 || !read.IsValid()) {
    return false;
  }
  if (date) *date = read;
  return true;
}

const CValue& CToDoItem::GetProperty(const char* name) {
  const bool strike_open = NameEquals(name, "SSet");
  if (strike_open || NameEquals(name, "SEnd")) {
    if (CStoreObject::GetProperty("Finish").AsInt() == 0) return CValue::Null;
    return MarkupValue(strike_open ? kStrikeOpen : kStrikeClose);
  }
  const bool bold_open = NameEquals(name, "BSet");
  if (!bold_open && !NameEquals(name, "BEnd") && !NameEquals(name, "Late")) {
    return CStoreObject::GetProperty(name);
  }
  CDate limit;
  CDate today;
  if (!IsValidToDoDate(CStoreObject::GetProperty("LimitDate"), &limit) || !today.SetToday()) {
    return CValue::Null;
  }
  // With the limit 2030-5-1 an item is not late on that day, but is from 2030-5-2 on.
  const bool late = today.Compare(limit) > 0;
  if (NameEquals(name, "Late")) return late ? CValue::True : CValue::False;
  if (!late) return CValue::Null;
  return MarkupValue(bold_open ? kBoldOpen : kBoldClose);
}

CNameValuePair* CToDoItem::FindOrAddProperty(const char* name) {
  DropKeys(name);
  return CStoreObject::FindOrAddProperty(name);
}

void CToDoItem::SetProperty(const char* name, const CValue& value) {
  DropKeys(name);
  CStoreObject::SetProperty(name, value);
}

void CToDoItem::ResetProperty(const char* name) {
  DropKeys(name);
  CStoreObject::ResetProperty(name);
}

void CToDoItem::DropKeys(const char* name) {
  if (!IsToDoKeyName(name)) return;
  // The back link of the open items leads to the object that holds them.
  auto* holder = dynamic_cast<CStoreObject*>(GetRelation("ToDoCurrent"));
  auto* keys = holder ? dynamic_cast<CToDoKeys*>(holder->GetObject("ToDoKeys")) : nullptr;
  // An item outside the open list has no holder and so nothing to drop. The keys are marked
  // modified only when a row really went, which avoids needless writes.
  if (keys && keys->Drop(GetId())) keys->SetModified();
}
