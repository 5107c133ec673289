/*
 * Looks cards up in the address book's Unicode-keyed indexes and decides how their keys compare.
 * The factories tie each class name to its class. A sign lookup opens the row set at one key and
 * hands back the first card; a company name lookup turns "Head" into a sort key, seeks to it and
 * collects entries until the prefix stops matching.
 */
#include "modules/address/address_indexes.h"

#include "modules/address/address_records.h"
#include "store/file/class_registry.h"
#include "store/maps/object_map.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CAddressNode> node_factory("AddressNode");
TClassFactory<CAddressStringRelation> string_relation_factory("AddressStringRelation");
TClassFactory<CAddressCompanyRelation> company_relation_factory("AddressCompanyRelation");
TClassFactory<CAddressSignRelation> sign_relation_factory("AddressSignRelation");

// The cast is unchecked: it relies on these maps and nodes holding CUStringEntry entries.
const CUString& EntryKey(CObjectRef* entry) { return static_cast<CUStringEntry*>(entry)->key; }

bool StartsWith(const CUString& text, const CUString& prefix) {
  return text.text().substr(0, prefix.text().size()) == prefix.text();
}

bool IsCapital(char16_t unit) { return unit >= u'A' && unit <= u'Z'; }

}  // namespace

// --- the sign index ----------------------------------------------------------------

CAddressSignRelation::~CAddressSignRelation() = default;

CScriptObject* CAddressSignRelation::FindFirst(const CValue& key) {
  CRowSet* rows = GetRowSet();
  rows->Open(key);
  CObjectEnumerator* walk = rows->GetEnumerator();
  return walk->HasNext() ? walk->Next() : nullptr;
}

// --- the company name index -----------------------------------------------------------

const CValue& CAddressCompanyRowSet::GetProperty(const char* name) {
  if (NameEquals(name, "Size")) {
    Evaluate();
    CValue::Result.SetInt(GetCount());
    return CValue::Result;
  }
  return CUStringRowSet::GetProperty(name);
}

void CAddressCompanyRowSet::Evaluate() {
  // A filled page is kept, so asking for "Size" and then walking the rows seeks once.
  if (!GetPage().empty()) return;
  const CValue& head = GetHeadKey();
  if (head.IsEmpty()) return;
  CUString prefix;
  if (!MakeSortKey(head.AsUString(), prefix)) return;
  CObjectMap* map = GetMap();
  if (!map->LoadRoot()) return;
  CValue key;
  key.SetUString(prefix);
  map->Seek(key, 0);
  while (map->Next()) {
    CObjectRef* entry = map->GetFirstEntry();
    // Keys that share a prefix lie together in key order, so the first entry without it ends the
    // page.
    if (!entry || !StartsWith(EntryKey(entry), prefix)) break;
    Append(entry);
  }
}

CAddressCompanyRelation::CAddressCompanyRelation(CObjectDatabase* database)
    : TRelationMap<CUStringMap>(database), prefix_rows_(this) {}

CAddressCompanyRelation::~CAddressCompanyRelation() = default;

// --- the card indexes ------------------------------------------------------------------

CAddressStringRelation::CAddressStringRelation(CObjectDatabase* database)
    : TRelationMap<CUStringMap>(database), search_(this) {
  SetReverse(false);
  SetCanIterate(false);
  SetCanDeactivate(false);
}

CAddressStringRelation::~CAddressStringRelation() = default;

int CAddressStringRelation::CompareKey(CObjectRef* entry, const CValue& key) {
  const CUString& own = EntryKey(entry);
  const CUString& bound = key.AsUString();
  const char16_t first = own.IsEmpty() ? 0 : own.GetAt(0);
  // For the bound "[", an entry "Zoe" answers -1 and so lies before it, whatever collation says.
  // For "]", "Abe" answers 1, while "abe" and an empty key answer -1.
  if (bound.text() == u"[" && first == u'Z') return -1;
  if (bound.text() == u"]") return IsCapital(first) ? 1 : -1;
  return own.Collate(bound);
}

// --- the code-unit node ---------------------------------------------------------------------

CAddressNode::~CAddressNode() = default;

int CAddressNode::CompareKey(CObjectRef* entry, const CValue& key) {
  return EntryKey(entry).Compare(key.AsUString());
}

// Has to keep the same order as CompareKey, or a search would look for a key where sorting did not
// put it.
int CAddressNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  return EntryKey(a).Compare(EntryKey(b));
}
