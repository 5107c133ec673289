/*
 * Keeps the office's facilities and facility groups: adds, changes and deletes them, and imports
 * facilities row by row. The operations that add, modify or delete call RequireFacilityChange
 * before they touch a list, while the helpers that make records or set fields leave that check to
 * their callers. A facility points to at most one group through a two-sided relation, which
 * SetFacilityFields sets, replaces or removes. An import row goes through the same functions,
 * creating a group it names when there is none of that name. Most refusals are thrown, but a blank
 * name in an import row is returned as a code.
 */
#include "modules/schedule/facilities/facilities.h"

#include <string>

#include "framework/files/database_entry.h"
#include "framework/formats/arg_list.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "store/base/byte_text.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

// The relation between a facility and its group, by its two names.
constexpr const char* kGroupRelation = "Group";
constexpr const char* kFacilitiesRelation = "Facilities";

// Throws unless the child is an object collection, which is why callers use GetObjectCollection on
// the answer without a null test.
CScriptObject* OfficeList(const char* name) {
  COffice* root = GetRoot();
  CScriptObject* list = root ? root->GetObject(name) : nullptr;
  if (!GetObjectCollection(list)) throw kErrorObjectNotFound;
  return list;
}

// The relation calls need this interface, so an object without it is treated as not found.
CStoreObject* AsGeneric(CScriptObject* object) {
  auto* generic = static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
  if (!generic) throw kErrorObjectNotFound;
  return generic;
}

void RequireName(const CValue& name) { RequireNonBlank(name.AsText()); }

// The group of that id, which must be one of "FacilityGroups".
CScriptObject* GroupOf(int32_t group_id) {
  return GetCollectionMember(GetFacilityGroups(), group_id, kInterfaceNamedLists);
}

// A CSV field as a text value in the locale's encoding.
CValue Text(const CUString& field) {
  CUString copy(field);
  CValue value;
  value.SetText(copy.ToLocal());
  return value;
}

// The id column of an import row: its digits as a number when they fit 32
// bits, else 0 (no id), so a long id never wraps onto another facility.
int32_t RowId(const CUString& field) {
  CUString copy(field);
  const char* text = copy.ToLocal();
  if (!IsDigits(text)) return 0;
  int64_t id = 0;
  for (const char* c = text; *c; ++c) {
    id = id * 10 + (*c - '0');
    // Tested after every digit, so the 64-bit value cannot overflow however long the text is.
    // "4294967297" would become 1 if cut to 32 bits; here it exceeds INT32_MAX at the last digit
    // and gives 0.
    if (id > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(id);
}

}  // namespace

// Requires a calendar administrator first, then a database the request can write. A database not
// opened yet passes when its entry is writable; one already open must have been opened above
// read-only. Failing here keeps a change from being made that could not be committed.
void RequireFacilityChange() {
  RequireCalendarAdministrator();
  CDatabaseEntry& office = GetRoot()->GetOfficeEntry();
  const bool will_commit = office.open_mode == CDatabaseEntry::kWritable &&
                           (!office.database.IsOpen() ||
                            office.database.GetMode() > CObjectDatabase::kModeReadOnly);
  if (!will_commit) throw kErrorCommitFailed;
}

CScriptObject* GetFacilities() { return OfficeList("Facilities"); }

CScriptObject* GetFacilityGroups() { return OfficeList("FacilityGroups"); }

// --- records ------------------------------------------------------------------------

CScriptObject* NewFacilityRecord(CScriptObject* facilities) {
  // The record gets its place in the list before any field is set, so callers check their input
  // before calling this.
  CScriptObject* record = CreateObjectIn("Record", facilities);
  if (GetObjectCollection(facilities)->Add(record) == 0) throw kErrorObjectNotCreated;
  return record;
}

CScriptObject* NewFacilityGroupObject(CScriptObject* groups) {
  CScriptObject* group = CreateObjectIn("Object", groups);
  if (GetObjectCollection(groups)->Add(group) == 0) throw kErrorObjectNotCreated;
  // The same two relation names as in SetFacilityFields, swapped because this is the group's side.
  GetRelationObject(group, kFacilitiesRelation, 2, kGroupRelation, "Relation");
  return group;
}

// Group 0 takes the facility out of its group, and the group it already has is left alone. The
// name is checked before anything is written, but the group is looked up only after "Name" and
// "Memo" are set, so a caller that goes on after a refusal must check the group beforehand, as
// AddFacility does.
void SetFacilityFields(CScriptObject* facility, const CValue& name, const CValue& memo,
                       int32_t group_id) {
  RequireName(name);
  CStoreObject* record = AsGeneric(facility);
  record->SetProperty("Name", name);
  record->SetProperty("Memo", memo);
  CPersistentObject* current = record->GetRelationOfKind(kGroupRelation, 1);
  if (group_id == 0) {
    if (current) record->RemoveRelation(kGroupRelation);
    return;
  }
  if (current && current->GetId() == group_id) return;
  CScriptObject* group = GroupOf(group_id);
  if (!record->AddRelation(kGroupRelation, group, kFacilitiesRelation, 1)) {
    throw kErrorObjectNotCreated;
  }
}

void SetFacilityGroupName(CScriptObject* group, const CValue& name) {
  // The check reads the name back from the group, so it judges the stored value. AddFacilityGroup
  // also checks the name earlier, before a group exists.
  group->SetProperty("Name", name);
  RequireNonBlank(group->GetProperty("Name").AsText());
}

// --- facilities ---------------------------------------------------------------------

int32_t AddFacility(const CValue& name, const CValue& memo, int32_t group_id) {
  RequireFacilityChange();
  // Both checks come before the record is made, so that a refused facility
  // leaves nothing behind for a caller that goes on (the import).
  RequireName(name);
  // Called only for its throw on an unknown group; 0 means no group and is not looked up.
  if (group_id != 0) GroupOf(group_id);
  CScriptObject* record = NewFacilityRecord(GetFacilities());
  SetFacilityFields(record, name, memo, group_id);
  return record->GetId();
}

int32_t ModifyFacility(int32_t facility_id, const CValue& name, const CValue& memo,
                       int32_t group_id) {
  RequireFacilityChange();
  CScriptObject* facility = GetCollectionMember(GetFacilities(), facility_id, 0);
  // The stamp is checked before the first write and the change counted after the last, so a
  // refused edit neither alters nor counts anything.
  CheckEditStamp(facility);
  SetFacilityFields(facility, name, memo, group_id);
  CountChange(facility);
  return 1;
}

int32_t DeleteFacility(int32_t facility_id) {
  RequireFacilityChange();
  return GetObjectCollection(GetFacilities())->Remove(facility_id);
}

int32_t DeleteAllFacilities() {
  RequireFacilityChange();
  CObjectCollection* facilities = GetObjectCollection(GetFacilities());
  facilities->RemoveAll();
  // Answers from what is left in the list, so 1 means that nothing remained.
  return facilities->IsEmpty() ? 1 : 0;
}

// --- groups -------------------------------------------------------------------------

int32_t AddFacilityGroup(const CValue& name) {
  RequireFacilityChange();
  RequireName(name);
  CScriptObject* group = NewFacilityGroupObject(GetFacilityGroups());
  SetFacilityGroupName(group, name);
  return group->GetId();
}

int32_t ModifyFacilityGroup(int32_t group_id, const CValue& name) {
  RequireFacilityChange();
  CScriptObject* group = GroupOf(group_id);
  // Same order as in ModifyFacility: stamp, write, count.
  CheckEditStamp(group);
  SetFacilityGroupName(group, name);
  CountChange(group);
  return 1;
}

int32_t DeleteFacilityGroup(int32_t group_id) {
  RequireFacilityChange();
  return GetObjectCollection(GetFacilityGroups())->Remove(group_id);
}

int32_t DeleteAllFacilityGroups() {
  RequireFacilityChange();
  CObjectCollection* groups = GetObjectCollection(GetFacilityGroups());
  groups->RemoveAll();
  return groups->IsEmpty() ? 1 : 0;
}

// --- the import ---------------------------------------------------------------------

int32_t ImportFacilityRow(CArgList& row, void*) {
  // NextArg moves the position on, so the reads below must keep the column order: id, name, group,
  // memo.
  int32_t position = 0;
  const int32_t id = RowId(CArgList::NextArg(row, position));
  const CValue name = Text(CArgList::NextArg(row, position));
  if (IsBlank(name.AsText())) return kErrorBlankText;
  const CValue group_name = Text(CArgList::NextArg(row, position));
  const CValue memo = Text(CArgList::NextArg(row, position));

  // A group column of blanks would make a nameless group: the row is
  // refused before anything changes, as for a blank facility name.
  const char* group_text = group_name.AsText();
  if (*group_text != '\0' && IsBlank(group_text)) return kErrorBlankText;
  int32_t group_id = 0;
  // An empty group column leaves the id at 0, which for an existing facility removes its group. A
  // name not found makes a new group, whose id the facility then gets.
  if (*group_text != '\0') {
    CScriptObject* group = GetMemberObject(GetFacilityGroups(), group_name.AsText());
    group_id = group ? group->GetId() : AddFacilityGroup(group_name);
  }
  CObjectCollection* facilities = GetObjectCollection(GetFacilities());
  // The row's id only selects an existing facility to overwrite. With an id of 0 or one not in the
  // list, a new facility is added and gets its own id, not the row's.
  if (id != 0 && facilities->Contains(id)) {
    // SetFacilityFields makes no such check itself, whereas AddFacility in the other branch does.
    RequireFacilityChange();
    SetFacilityFields(facilities->Get(id), name, memo, group_id);
  } else {
    AddFacility(name, memo, group_id);
  }
  return 0;
}
