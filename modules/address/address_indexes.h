// The keyed indexes of the address book: Unicode-keyed relation maps that
// refer to the cards they list (each card holds the back-relation named by
// the index's relation name, so a deleted card leaves every index).
//
// - CAddressSignRelation ("AddressSignRelation"): company cards by "Sign".
//   Opening it at a key answers the first card stored under exactly that
//   key, or nothing (FindFirst), instead of a row set.
// - CAddressCompanyRelation ("AddressCompanyRelation"): company cards by
//   "NameKey". Its row set pages by prefix: every card whose key begins
//   with the sort key of "Head", however many ("Rows" does not limit it),
//   and answers their number as "Size".
// - CAddressStringRelation ("AddressStringRelation"): cards by "Key", the
//   company, person and per-user indexes. Its flags start off; its
//   comparison with a bound knows the letter tabs' "[" and "]" (below).
//   Its nodes are the store's "UStringNode". Its row set is the address
//   search (address_search.h).
// - CAddressNode ("AddressNode"): a Unicode-key node that orders by UTF-16
//   code units instead of collation. Nothing makes one; it is registered
//   so that stored nodes of the class load and work.
#ifndef MODULES_ADDRESS_ADDRESS_INDEXES_H_
#define MODULES_ADDRESS_ADDRESS_INDEXES_H_

#include <cstdint>
#include <memory>

#include "modules/address/address_search.h"
#include "store/maps/key_row_sets.h"
#include "store/maps/u_string_map.h"
#include "store/maps/u_string_node.h"

class CAddressSignRelation : public TRelationMap<CUStringMap> {
 public:
  using TRelationMap<CUStringMap>::TRelationMap;
  ~CAddressSignRelation() override;

  const char* GetClassName() override { return "AddressSignRelation"; }
  CScriptObject* OpenRowSet(const CValue& key) override { return FindFirst(key); }
  // The first card stored under exactly the key, loaded; null when none.
  CScriptObject* FindFirst(const CValue& key);
};

// The prefix page of the company name index.
class CAddressCompanyRowSet : public CUStringRowSet {
 public:
  using CUStringRowSet::CUStringRowSet;

  // "Size": the number of cards on the page (filling it first); other
  // names as the store's row set.
  const CValue& GetProperty(const char* name) override;
  // Fills an empty page: nothing for an empty map or "Head", or when the
  // sort key of "Head" is empty; else every entry from the first key not
  // before it that begins with it, in key order.
  void Evaluate() override;
};

class CAddressCompanyRelation : public TRelationMap<CUStringMap> {
 public:
  explicit CAddressCompanyRelation(CObjectDatabase* database);
  ~CAddressCompanyRelation() override;

  const char* GetClassName() override { return "AddressCompanyRelation"; }
  CRowSet* GetRowSet() override { return &prefix_rows_; }

 private:
  CAddressCompanyRowSet prefix_rows_;
};

class CAddressStringRelation : public TRelationMap<CUStringMap> {
 public:
  explicit CAddressStringRelation(CObjectDatabase* database);
  ~CAddressStringRelation() override;

  const char* GetClassName() override { return "AddressStringRelation"; }
  CRowSet* GetRowSet() override { return &search_; }
  // A letter-tab bound against an entry: "[" places an entry beginning
  // with "Z" before it; "]" places entries beginning with a capital letter
  // after it and every other before it. Otherwise collation order.
  int CompareKey(CObjectRef* entry, const CValue& key) override;

 private:
  CAddressSearch search_;
};

class CAddressNode : public CUStringNode {
 public:
  using CUStringNode::CUStringNode;
  ~CAddressNode() override;

  const char* GetClassName() override { return "AddressNode"; }
  // UTF-16 code-unit order.
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
};

#endif  // MODULES_ADDRESS_ADDRESS_INDEXES_H_
