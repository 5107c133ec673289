// CToDoItem ("ToDoItem"): one entry of a user's to-do list, a generic
// stored object of the user's "Personal" database with the texts "Name"
// (never blank), "Category" and "Memo", the integer "Priority", the dates
// "LimitDate" (absent without a limit) and "EndDate" (the day it was
// finished, in the session's zone; absent while open), the flag "Finish"
// (absent while open) and the "TimeStamp" of its last change.
//
// Pages read five computed members beside the stored ones:
// - "Late": true when today (the process's local date) is after a valid
//   "LimitDate", false on or before it; null without a valid limit date or
//   when the clock cannot be read.
// - "SSet"/"SEnd": "<s>" and "</s>" for a finished item, else null.
// - "BSet"/"BEnd": "<b>" and "</b>" for a late item, else null.
// These four are markup the system makes, so pages print them raw; the
// item's own texts are data and are always printed escaped.
//
// Setting or removing a property the listing sorts or filters by drops the
// item's row of the to-do keys (to_do_keys.h), whatever sets it.
#ifndef MODULES_FOLDERS_PERSONAL_TO_DO_ITEM_H_
#define MODULES_FOLDERS_PERSONAL_TO_DO_ITEM_H_

#include "store/objects/store_object.h"
#include "store/time/date.h"

class CValue;

class CToDoItem : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;

  const char* GetClassName() override { return "ToDoItem"; }
  const CValue& GetProperty(const char* name) override;
  // Every setter of a property goes through FindOrAddProperty, every
  // removal through SetProperty (a null value) or ResetProperty.
  CNameValuePair* FindOrAddProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  void ResetProperty(const char* name) override;

 private:
  void DropKeys(const char* name);
};

// Whether the value read as a date (CValue::AsDate) is a valid date: a
// year, a month 1 to 12 and a day within the month. The date goes to `date`
// when it is given.
bool IsValidToDoDate(const CValue& value, CDate* date = nullptr);

#endif  // MODULES_FOLDERS_PERSONAL_TO_DO_ITEM_H_
