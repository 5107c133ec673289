#include "modules/schedule/banners/anniversary_map.h"

#include "store/class_registry.h"
#include "store/value.h"

namespace {

TClassFactory<CAnniversaryMap> factory("AnniversaryMap");

}  // namespace

CScriptObject* CAnniversaryMap::OpenRowSet(const CValue& key) {
  CDate day = key.AsDate();
  if (day.year != CDate::kNullYear) day.year = 0;
  CValue year_zero;
  year_zero.SetDate(day);
  return ViewAt(year_zero);
}
