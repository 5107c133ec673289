// Facilities and facility groups: the office's bookable resources, kept in
// two lists under the root of the "Office" database.
//
// "Facilities" (a "List") owns one "Record" per facility with "Name" (never
// blank), "Memo" and, when it belongs to a group, the kind-1 relation
// "Group". "FacilityGroups" (a "List") owns one "Object" per group with
// "Name" and the kind-2 relation "Facilities" (a "Relation" made with the
// group, partner name "Group"), which the store keeps in step with the
// facilities' "Group". Object ids are the facility and group ids of every
// request ("ID", "FID", "GID"). `odbtool init` makes both lists; a missing
// one is 501.
//
// Every change is office-wide: it needs the administrator check (10104
// otherwise) and a request that commits "Office" ("rw=1" on a POST, 403
// otherwise), both tested before anything changes.
#ifndef MODULES_SCHEDULE_FACILITIES_FACILITIES_H_
#define MODULES_SCHEDULE_FACILITIES_FACILITIES_H_

#include <cstdint>

class CArgList;
class CScriptObject;
class CValue;

// 10104 without the administrator, 403 when the request will not commit
// "Office".
void RequireFacilityChange();

// The two lists; 501 when the "Office" database lacks one.
CScriptObject* GetFacilities();
CScriptObject* GetFacilityGroups();

// A new facility with the fields (group id 0: none); its id. 10204 for a
// blank name, 501 for an unknown group, nothing stored either way.
int32_t AddFacility(const CValue& name, const CValue& memo, int32_t group_id);
// Sets the fields of the facility of that id; 501 when there is none. 1.
int32_t ModifyFacility(int32_t facility_id, const CValue& name, const CValue& memo,
                       int32_t group_id);
// Removes (deletes) the facility; the list's answer (0 for an unknown id).
int32_t DeleteFacility(int32_t facility_id);
// Removes every facility; whether the list is empty afterwards.
int32_t DeleteAllFacilities();
// A new group with the name; its id. 10204 for a blank name.
int32_t AddFacilityGroup(const CValue& name);
// Renames the group of that id; 501 when there is none. 1.
int32_t ModifyFacilityGroup(int32_t group_id, const CValue& name);
// Removes (deletes) the group, whose facilities stay without a group; the
// list's answer.
int32_t DeleteFacilityGroup(int32_t group_id);
int32_t DeleteAllFacilityGroups();

// A new record stored in "Facilities", and a new group stored in
// "FacilityGroups" with its relation "Facilities".
CScriptObject* NewFacilityRecord(CScriptObject* facilities);
CScriptObject* NewFacilityGroupObject(CScriptObject* groups);
// "Name" (10204 when blank, before anything changes), "Memo" and the
// group: 0 removes it, the present group's id keeps it, another id relates
// the facility to that group (501 when "FacilityGroups" has none).
void SetFacilityFields(CScriptObject* facility, const CValue& name, const CValue& memo,
                       int32_t group_id);
// "Name" of the group; 10204 when it is blank.
void SetFacilityGroupName(CScriptObject* group, const CValue& name);

// One row of the facility import (id, name, group name, memo): 10204 for a
// blank name (nothing changes), else 0. A row whose id names a facility
// updates it; any other row (an empty id, one that is not all digits or
// does not fit 32 bits, an unknown one) adds a facility. A group name that
// no group has makes a group of that name.
int32_t ImportFacilityRow(CArgList& row, void* user_data);

#endif  // MODULES_SCHEDULE_FACILITIES_FACILITIES_H_
