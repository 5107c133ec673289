// CUniqueKeyMap: what a map that keeps one member per key answers by key.
// The two unique text maps (store/maps/string_map.h, u_string_map.h)
// implement it, so that the locale's catalog finds its sections and
// messages without knowing the maps, which lie above it.
#ifndef STORE_OBJECTS_UNIQUE_KEY_MAP_H_
#define STORE_OBJECTS_UNIQUE_KEY_MAP_H_

class CScriptObject;
class CValue;

class CUniqueKeyMap {
 public:
  // The member stored under the key, loaded; nullptr when there is none.
  virtual CScriptObject* GetByKey(const CValue& key) = 0;

 protected:
  ~CUniqueKeyMap() = default;
};

#endif  // STORE_OBJECTS_UNIQUE_KEY_MAP_H_
