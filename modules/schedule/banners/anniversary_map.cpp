/*
 * Looks up a day of any year among spans kept in year 0, so 2031-03-14 is sought as 0000-03-14.
 */
#include "modules/schedule/banners/anniversary_map.h"

#include "store/file/class_registry.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CAnniversaryMap> factory("AnniversaryMap");

}  // namespace

CScriptObject* CAnniversaryMap::OpenRowSet(const CValue& key) {
  CDate day = key.AsDate();
  // An unset date keeps its null year and so stays unset.
  if (day.year != CDate::kNullYear) day.year = 0;
  CValue year_zero;
  year_zero.SetDate(day);
  return ViewAt(year_zero);
}
