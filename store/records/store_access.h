// The store access functions: how modules find a named child, a collection
// member or a related object, and make it on first use.
//
// Every miss becomes one of two integer errors, thrown as a plain int:
// 501 (not found, or may not be made here) and 502 (making it failed, or
// the container cannot hold it). Beside them: the access-list builder and
// the blank-text check. Objects made here belong to their database; a new
// object that could not be attached is left to it (it is freed when the
// database closes).
#ifndef STORE_RECORDS_STORE_ACCESS_H_
#define STORE_RECORDS_STORE_ACCESS_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;

// The container's child of that name. A child that is there must answer
// `kind` (0: any), else 501. A missing one is made of `class_name` in the
// container's database and attached as the child: 501 without a class
// name; 502 when the container is no stored object, the new object is a
// relation object or does not answer `kind`, or the container refuses it.
CScriptObject* GetChildObject(CScriptObject* container, const char* name, int32_t kind,
                              const char* class_name);
// The member of that id of the object collection; it must answer `kind`
// (0: any). 501 otherwise.
CScriptObject* GetCollectionMember(CScriptObject* collection, int32_t id, int32_t kind);
// The container's relation of that name and relation kind. A missing one is
// made of `class_name` and added with the partner name; 501 when the
// container is no generic object, without a partner or class name, and for
// relation kinds 0, 1 and 5 (those link existing objects); 502 when adding
// fails.
CScriptObject* GetRelationObject(CScriptObject* container, const char* name,
                                 int32_t relation_kind, const char* partner_name,
                                 const char* class_name);
// The first member, other than the one of `excluded_id` (0: none), whose
// property `property_name` (default "Name") has exactly the text; null when
// there is none or the collection is no object collection.
CScriptObject* GetMemberObject(CScriptObject* collection, const char* text,
                               const char* property_name = nullptr, int32_t excluded_id = 0);
// A new object of the class in the container's database, without an id yet;
// 502 when the container is no stored object or the class is unknown.
CScriptObject* CreateObjectIn(const char* class_name, CScriptObject* container);

// 10204 when the text is blank (empty, or only blanks and controls 9-13).
int32_t RequireNonBlank(const char* text);

// Rebuilds the record's access list (the child `child_name`, default
// "Access", made of class "Access" when missing) from a name/value list:
// every numbered field goes; "All" takes the value of the list's "All"
// (removed when there is none); each pair named by a decimal number above 0
// with a value that is not empty sets that field, in list order.
void SetAccessList(CScriptObject* record, const char* child_name, const CNameValueList& list);

// For callers whose check always passes.
template <typename... Arguments>
int32_t AlwaysTrue(const Arguments&...) {
  return 1;
}

#endif  // STORE_RECORDS_STORE_ACCESS_H_
