/*
 * Copies a decline's three values one by one and looks them up by property name; neither copy
 * operation takes anything over from the base object of its source.
 */
#include "modules/schedule/maps/decline_member_info.h"

CDeclineMemberInfo::CDeclineMemberInfo(const CValue& user_name, const CValue& user_id,
                                       const CValue& note)
    : user_name_(user_name), user_id_(user_id), note_(note) {}

CDeclineMemberInfo::CDeclineMemberInfo(const CDeclineMemberInfo& other)
    : CScriptObject(), user_name_(other.user_name_), user_id_(other.user_id_), note_(other.note_) {}

CDeclineMemberInfo& CDeclineMemberInfo::operator=(const CDeclineMemberInfo& other) {
  user_name_.Assign(other.user_name_);
  user_id_.Assign(other.user_id_);
  note_.Assign(other.note_);
  return *this;
}

// The reference points into this object, so a later assignment shows through it.
const CValue& CDeclineMemberInfo::GetProperty(const char* name) {
  if (NameEquals(name, "UserName")) return user_name_;
  if (NameEquals(name, "ObjectID")) return user_id_;
  if (NameEquals(name, "UserNote")) return note_;
  return CValue::Null;
}
