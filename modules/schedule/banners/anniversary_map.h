// CAnniversaryMap ("AnniversaryMap"): a user's anniversaries, a banner map
// whose spans are dates of year 0 (month and day only). Its row-set place
// (ViewAt) looks up any date by its month and day; every other operation
// takes its key as given, so callers store and remove anniversaries under
// year-0 dates.
#ifndef MODULES_SCHEDULE_BANNERS_ANNIVERSARY_MAP_H_
#define MODULES_SCHEDULE_BANNERS_ANNIVERSARY_MAP_H_

#include "modules/schedule/banners/banner_map.h"

class CAnniversaryMap : public CBannerMap {
 public:
  using CBannerMap::CBannerMap;

  const char* GetClassName() override { return "AnniversaryMap"; }
  // The view on the anniversary of the key's month and day.
  CScriptObject* OpenRowSet(const CValue& key) override;
};

#endif  // MODULES_SCHEDULE_BANNERS_ANNIVERSARY_MAP_H_
