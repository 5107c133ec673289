/*
 * Turns the key of a row set's current entry into a value of the family's own type. The entry is
 * cast without a check, so a row set may only be given entries from a map of its own family; a
 * date entry read as a string entry would be undefined behaviour.
 */
#include "store/maps/key_row_sets.h"

#include "store/maps/date_node.h"
#include "store/maps/dword_node.h"
#include "store/maps/string_node.h"
#include "store/maps/time_stamp_node.h"
#include "store/maps/u_string_node.h"

void CStringRowSet::KeyToValue(CObjectRef* entry, CValue& value) {
  value.SetText(static_cast<CStringEntry*>(entry)->key.c_str());
}

void CUStringRowSet::KeyToValue(CObjectRef* entry, CValue& value) {
  value.SetUString(static_cast<CUStringEntry*>(entry)->key);
}

void CDWordRowSet::KeyToValue(CObjectRef* entry, CValue& value) {
  value.SetInt(static_cast<CDWordEntry*>(entry)->key);
}

void CDateRowSet::KeyToValue(CObjectRef* entry, CValue& value) {
  value.SetDate(static_cast<CDateEntry*>(entry)->key);
}

void CTimeStampRowSet::KeyToValue(CObjectRef* entry, CValue& value) {
  value.SetTimeStamp(static_cast<CTimeStampEntry*>(entry)->key);
}
