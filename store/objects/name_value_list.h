// CNameValuePair and CNameValueList: names with values, in insertion order.
//
// Names are byte texts compared without regard to ASCII case; they need not
// be unique, and a lookup finds the first pair of a name. The request
// parameters are one such list, and so are the field lists the modules
// pass around. The list owns its pairs; a pair's address stays valid until
// it is removed.
//
// A walk that may outlive removals (a template loop over the parameters,
// whose body can remove any of them) holds a Cursor instead of a pair
// pointer: the list moves every cursor when a pair before it is removed,
// and a cursor whose own pair is removed is left on the pair that followed
// it, with `removed` set, so no walk ever touches a freed pair.
#ifndef STORE_OBJECTS_NAME_VALUE_LIST_H_
#define STORE_OBJECTS_NAME_VALUE_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/base/owning_ptr_list.h"
#include "store/base/small_blocks.h"
#include "store/objects/value.h"

struct CNameValuePair {
  STORE_SMALL_BLOCK_ALLOCATED

  std::string name;
  CValue value;
};

class CNameValueList {
 public:
  // A position in the list that follows removals (see above). It registers
  // itself with the list and must not outlive it.
  class Cursor {
   public:
    Cursor(CNameValueList& list, int32_t position);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    int32_t position;
    // Set when the pair at the position was removed; the caller clears it.
    bool removed = false;

   private:
    CNameValueList& list_;
    // The list's cursors are chained through themselves: walks are rare and
    // every stored object holds a list.
    Cursor* next_ = nullptr;
    friend class CNameValueList;
  };

  CNameValueList() = default;
  CNameValueList(const CNameValueList&) = delete;
  CNameValueList& operator=(const CNameValueList&) = delete;
  virtual ~CNameValueList() = default;

  // The first pair of the name and, when asked, its position; null when absent.
  CNameValuePair* Find(const char* name, int32_t* position = nullptr) const;
  // The value of the first pair of the name, or CValue::Null.
  const CValue& GetValue(const char* name) const;
  // Appends a pair with an empty name and a null value.
  CNameValuePair* AddNew();
  CNameValuePair* AddNamed(const char* name);
  // Room for `count` pairs in all, for a list about to be filled.
  void Reserve(size_t count) { pairs_.Reserve(count); }
  void RemoveAll();

  int32_t GetCount() const { return pairs_.GetCount(); }
  bool IsEmpty() const { return pairs_.IsEmpty(); }
  // The pair at a position; null outside the list.
  CNameValuePair* GetAt(int32_t position) const { return pairs_.GetAt(position); }
  // Deletes the pair at a position; false when there is none.
  bool RemoveAt(int32_t position);
  const COwningPtrList<CNameValuePair>::Items& pairs() const { return pairs_.items(); }

 private:
  COwningPtrList<CNameValuePair> pairs_;
  Cursor* cursors_ = nullptr;
};

// Frees every pair of a temporary list and empties it.
inline void FreePropertyEntries(CNameValueList& list) { list.RemoveAll(); }

#endif  // STORE_OBJECTS_NAME_VALUE_LIST_H_
