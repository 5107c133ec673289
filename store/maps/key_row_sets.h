// The row sets of the five key families (CRowSet), which differ only in
// the value an entry's key becomes for "Prev", "Next" and "Last":
// - CStringRowSet: wide text, the key's bytes decoded in the locale's
//   encoding;
// - CUStringRowSet: wide text;
// - CDWordRowSet: an integer;
// - CDateRowSet: a date (time part zero);
// - CTimeStampRowSet: a timestamp.
// Each map of a family embeds one, pointing back at the map.
#ifndef STORE_MAPS_KEY_ROW_SETS_H_
#define STORE_MAPS_KEY_ROW_SETS_H_

#include "store/maps/row_set.h"

class CStringRowSet : public CRowSet {
 public:
  using CRowSet::CRowSet;
  void KeyToValue(CObjectRef* entry, CValue& value) override;
};

class CUStringRowSet : public CRowSet {
 public:
  using CRowSet::CRowSet;
  void KeyToValue(CObjectRef* entry, CValue& value) override;
};

class CDWordRowSet : public CRowSet {
 public:
  using CRowSet::CRowSet;
  void KeyToValue(CObjectRef* entry, CValue& value) override;
};

class CDateRowSet : public CRowSet {
 public:
  using CRowSet::CRowSet;
  void KeyToValue(CObjectRef* entry, CValue& value) override;
};

class CTimeStampRowSet : public CRowSet {
 public:
  using CRowSet::CRowSet;
  void KeyToValue(CObjectRef* entry, CValue& value) override;
};

#endif  // STORE_MAPS_KEY_ROW_SETS_H_
