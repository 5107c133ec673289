// CMapIndex and CMapIterator: the map index interface (interface kind 7)
// that ordered maps offer, and the walk over a map's members.
//
// Every operation answers 0 or nullptr when its checks fail and then
// changes nothing; these defaults are what a map answers to an operation
// it does not offer. Keys are values of the map's key family; members are
// objects of the map's database, named by their object ids.
//
// The map index of the stored system has twelve further places after these,
// which every generic map answers with 0. They are not declared here: a
// module whose maps give them a meaning (the schedule's calendar index)
// declares an interface derived from CMapIndex and hands it out for
// interface kinds 7 and 8.
#ifndef STORE_OBJECTS_MAP_INDEX_H_
#define STORE_OBJECTS_MAP_INDEX_H_

#include <cstdint>

class CScriptObject;
class CValue;

class CMapIterator {
 public:
  virtual ~CMapIterator() = default;
  // Whether the walk stands on a member.
  virtual bool Next() { return false; }
  virtual CScriptObject* Current() { return nullptr; }
};

class CMapIndex {
 public:
  virtual ~CMapIndex() = default;
  virtual int32_t Add(const CValue& /*key*/, CScriptObject* /*member*/) { return 0; }
  virtual int32_t Remove(const CValue& /*key*/, int32_t /*member_id*/) { return 0; }
  virtual int32_t RemoveKey(const CValue& /*key*/) { return 0; }
  virtual void RemoveAll() {}
  virtual bool Contains(const CValue& /*key*/, int32_t /*member_id*/) { return false; }
  virtual bool ContainsKey(const CValue& /*key*/) { return false; }
  virtual CScriptObject* GetMember(const CValue& /*key*/, int32_t /*member_id*/) { return nullptr; }
  // The row set positioned at the key (or, in the unique and number maps,
  // the member stored under it).
  virtual CScriptObject* OpenRowSet(const CValue& /*key*/) { return nullptr; }
  virtual int32_t ChangeKey(const CValue& /*old_key*/, int32_t /*member_id*/,
                            const CValue& /*new_key*/) {
    return 0;
  }
  virtual CMapIterator* StartIteration() { return nullptr; }
  virtual int32_t AddMember(const CValue& /*key*/, CScriptObject* /*member*/) { return 0; }
  virtual int32_t RemoveMember(const CValue& /*key*/, CScriptObject* /*member*/) { return 0; }
};

#endif  // STORE_OBJECTS_MAP_INDEX_H_
