// CAccess ("Access"): the access list of a shared record (a calendar, a
// cabinet folder, a message board ...), a child record of that record.
//
// Levels are integers, a larger one including the smaller: 10 read, 20
// write, 30 create, 100 full control. The properties "All", "User" and
// "Guest" grant a level to everybody, to every logged-in user and to a
// visitor who is not logged in; each numbered field grants its value to the
// user or group whose object id is the field number (a group's grant holds
// for each of its members). Whatever is missing counts as level 0.
//
// Users and groups are those of the request's root object (GetRoot): its
// "Users" list and each user's "Groups" relation. Nothing here throws: a
// missing list, user or relation denies.
#ifndef FRAMEWORK_OFFICE_ACCESS_H_
#define FRAMEWORK_OFFICE_ACCESS_H_

#include <cstdint>
#include <functional>

#include "framework/office/id_list.h"
#include "store/records/record.h"

class CObjectCollection;

class CAccess : public CRecord {
 public:
  static constexpr int32_t kRead = 10;
  static constexpr int32_t kWrite = 20;
  static constexpr int32_t kCreate = 30;
  static constexpr int32_t kFull = 100;

  explicit CAccess(CObjectDatabase* database);

  const char* GetClassName() override { return "Access"; }
  // "Deny", "DenyRead", "DenyWrite", "DenyCreate", "DenyFull" and
  // "LoginDeny" (true or null), "IsValid"; other names as stored.
  const CValue& GetProperty(const char* name) override;
  // "IDs": the numbered field numbers, in field order.
  CScriptObject* GetObject(const char* name) override;
  void Read(CObjectStream& stream) override;

  // 1 when the user (0: the current user of the request, none before
  // login) lacks the level, else 0.
  int32_t IsDenied(int32_t level, int32_t user_id);
  // 1 when the list grants anything to anybody who exists; computed once
  // per loaded list.
  int32_t IsValid();

 private:
  int32_t Grant(const char* name) { return CStoreObject::GetProperty(name).AsInt(); }
  // The user's own grant or a grant to one of the user's groups, at least
  // the level.
  bool IsGrantedToUser(CScriptObject* user, int32_t level);

  int32_t valid_ = -1;
  CIdList ids_;
};

// The members of a user's or group's kind-3 relation ("Groups" of a user,
// "Users" of a group), by id in relation order, without loading them; none
// when the record has no such relation.
bool ForEachRelatedId(CScriptObject* record, const char* relation,
                      const std::function<bool(int32_t)>& visit);

// Whether the id is that of a member of `users`, or of a member of `groups`
// whose "Users" relation is not empty: an id that can grant anybody access.
bool NamesUserOrMemberedGroup(int32_t id, CObjectCollection* users, CObjectCollection* groups);

#endif  // FRAMEWORK_OFFICE_ACCESS_H_
