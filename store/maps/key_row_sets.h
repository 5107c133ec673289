// The row sets of the five key families (CRowSet), which differ only in
// the value an entry's key becomes for "Prev", "Next" and "Last" (the
// traits' KeyToValue):
// - CStringRowSet: wide text, the key's bytes decoded in the locale's
//   encoding;
// - CUStringRowSet: wide text;
// - CDWordRowSet: an integer;
// - CDateRowSet: a date (time part zero);
// - CTimeStampRowSet: a timestamp.
// Each map of a family embeds one, pointing back at the map.
#ifndef STORE_MAPS_KEY_ROW_SETS_H_
#define STORE_MAPS_KEY_ROW_SETS_H_

#include "store/maps/date_node.h"
#include "store/maps/dword_node.h"
#include "store/maps/row_set.h"
#include "store/maps/string_node.h"
#include "store/maps/time_stamp_node.h"
#include "store/maps/u_string_node.h"

template <class Traits>
class TKeyRowSet : public CRowSet {
 public:
  using CRowSet::CRowSet;
  void KeyToValue(CObjectRef* entry, CValue& value) override {
    Traits::KeyToValue(TKeyNode<Traits>::AsEntry(entry)->key, value);
  }
};

using CStringRowSet = TKeyRowSet<CStringKeyTraits>;
using CUStringRowSet = TKeyRowSet<CUStringKeyTraits>;
using CDWordRowSet = TKeyRowSet<CDWordKeyTraits>;
using CDateRowSet = TKeyRowSet<CDateKeyTraits>;
using CTimeStampRowSet = TKeyRowSet<CTimeStampKeyTraits>;

#endif  // STORE_MAPS_KEY_ROW_SETS_H_
