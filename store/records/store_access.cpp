/*
 * Looks up children, collection members and relations through GetInterface probes and creates
 * missing children and relations on request. GetChildObject and GetRelationObject share one path:
 * look first, test whether making is allowed, create through CreateObjectIn, then attach. Misses
 * in these leave as thrown ints, while GetMemberObject answers null instead. SetAccessList builds
 * on GetChildObject and refills the child it gets.
 */
#include "store/records/store_access.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "store/base/byte_text.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"

namespace {

// Kind 0 short-circuits, so the object is not asked at all; for other kinds it must not be null.
bool Answers(CScriptObject* object, int32_t kind) {
  return kind == 0 || object->GetInterface(kind) != nullptr;
}

// The field number a pair's name stands for: decimal digits only, above 0
// and within int32; 0 for every other name.
int32_t FieldNumberOf(const std::string& name) {
  // strtoll alone would take a sign, leading blanks or trailing text, and "12a" would become field
  // 12.
  if (!IsDigits(name.c_str())) return 0;
  // strtoll reports overflow through errno but never clears it, so a stale value would reject a
  // good number.
  errno = 0;
  const long long number = std::strtoll(name.c_str(), nullptr, 10);
  // "2147483648" still fits a long long and is caught by the INT32_MAX test; a number too long
  // even for that sets errno.
  if (errno != 0 || number > INT32_MAX) return 0;
  return static_cast<int32_t>(number);
}

}  // namespace

CScriptObject* CreateObjectIn(const char* class_name, CScriptObject* container) {
  auto* stored = container ? static_cast<CPersistentObject*>(
                                 container->GetInterface(kInterfaceStoredObject))
                           : nullptr;
  // A null container, one that is no stored object and one without a database all fall through as
  // null to the single throw below.
  CObjectDatabase* database = stored ? stored->GetDatabase() : nullptr;
  CPersistentObject* object = database ? database->CreateObject(class_name) : nullptr;
  if (!object) throw kErrorObjectNotCreated;
  return object;
}

CScriptObject* GetChildObject(CScriptObject* container, const char* name, int32_t kind,
                              const char* class_name) {
  if (!container) throw kErrorObjectNotFound;
  // An existing child is never replaced: one of the wrong kind is an error even when a class name
  // is given.
  if (CScriptObject* child = container->GetObject(name)) {
    if (!Answers(child, kind)) throw kErrorObjectNotFound;
    return child;
  }
  if (!class_name) throw kErrorObjectNotFound;
  if (!container->GetInterface(kInterfaceStoredObject)) throw kErrorObjectNotCreated;
  // SetObject stands last in the test below, so the new object is attached only after both checks
  // on it have passed.
  CScriptObject* child = CreateObjectIn(class_name, container);
  // A relation object belongs to a relation, never to a name.
  if (child->GetInterface(kInterfaceRelation) || !Answers(child, kind) ||
      !container->SetObject(name, child)) {
    throw kErrorObjectNotCreated;
  }
  return child;
}

CScriptObject* GetCollectionMember(CScriptObject* collection, int32_t id, int32_t kind) {
  CObjectCollection* members = collection ? GetObjectCollection(collection) : nullptr;
  CScriptObject* member = members ? members->Get(id) : nullptr;
  if (!member || !Answers(member, kind)) throw kErrorObjectNotFound;
  return member;
}

CScriptObject* GetRelationObject(CScriptObject* container, const char* name,
                                 int32_t relation_kind, const char* partner_name,
                                 const char* class_name) {
  auto* generic = container ? static_cast<CStoreObject*>(
                                  container->GetInterface(kInterfaceNamedLists))
                            : nullptr;
  if (!generic) throw kErrorObjectNotFound;
  // A relation that is found is returned before the partner and class names are looked at, so a
  // pure lookup may pass null for both.
  if (CPersistentObject* relation = generic->GetRelationOfKind(name, relation_kind)) {
    return relation;
  }
  if (!partner_name || !class_name || relation_kind == 0 || relation_kind == 1 ||
      relation_kind == 5) {
    throw kErrorObjectNotFound;
  }
  CScriptObject* relation = CreateObjectIn(class_name, container);
  if (!generic->AddRelation(name, relation, partner_name, relation_kind)) {
    throw kErrorObjectNotCreated;
  }
  return relation;
}

CScriptObject* GetMemberObject(CScriptObject* collection, const char* text,
                               const char* property_name, int32_t excluded_id) {
  CObjectCollection* members = collection ? GetObjectCollection(collection) : nullptr;
  if (!members) return nullptr;
  if (!property_name) property_name = "Name";
  if (!text) text = "";
  CObjectEnumerator* walk = members->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* member = walk->Next();
    if (!member) continue;
    // Id 0 switches the exclusion off, so members whose own id is 0 are not skipped by default.
    if (excluded_id != 0 && member->GetId() == excluded_id) continue;
    if (std::strcmp(member->GetProperty(property_name).AsText(), text) == 0) return member;
  }
  return nullptr;
}

int32_t RequireNonBlank(const char* text) {
  if (IsBlank(text)) throw kErrorBlankText;
  return 0;
}

void SetAccessList(CScriptObject* record, const char* child_name, const CNameValueList& list) {
  CScriptObject* access =
      GetChildObject(record, child_name ? child_name : "Access", kInterfaceNamedLists, "Access");
  CRecord* fields = AsRecord(access);
  // An access list keeps its grants in numbered fields; a child of that
  // name without them is not an access list.
  if (!fields) throw kErrorObjectNotFound;
  // Clearing comes after the checks, so a wrong child stays untouched, and before the refill, so
  // numbers absent from the list do not survive.
  fields->RemoveAllFields();
  const CNameValuePair* all = list.Find("All");
  access->SetProperty("All", all ? all->value : CValue::Null);
  for (const CNameValuePair* pair : list.pairs()) {
    const int32_t number = FieldNumberOf(pair->name);
    // The "All" pair gives number 0 and is skipped here, as it was handled above. Of the names
    // "All", "x3" and "12" only "12" sets a field.
    if (number <= 0 || pair->value.IsEmpty()) continue;
    fields->SetField(number, pair->value);
  }
}
