// CDeclineMemberInfo: one participant's decline of one occurrence, as it is
// handed to the calendar map: the user's name (wide text), the user id
// (integer) and the note given with the decline (wide text). The calendar
// map keeps a copy; templates read the three values as the properties
// "UserName", "ObjectID" and "UserNote", the names of the record it
// becomes.
#ifndef MODULES_SCHEDULE_MAPS_DECLINE_MEMBER_INFO_H_
#define MODULES_SCHEDULE_MAPS_DECLINE_MEMBER_INFO_H_

#include <cstdint>

#include "store/objects/script_object.h"
#include "store/objects/value.h"

class CDeclineMemberInfo : public CScriptObject {
 public:
  CDeclineMemberInfo() = default;
  CDeclineMemberInfo(const CValue& user_name, const CValue& user_id, const CValue& note);
  CDeclineMemberInfo(const CDeclineMemberInfo& other);
  CDeclineMemberInfo& operator=(const CDeclineMemberInfo& other);

  const CValue& GetProperty(const char* name) override;

  const CValue& GetUserName() const { return user_name_; }
  const CValue& GetUserId() const { return user_id_; }
  const CValue& GetNote() const { return note_; }

 private:
  CValue user_name_;
  CValue user_id_;
  CValue note_;
};

#endif  // MODULES_SCHEDULE_MAPS_DECLINE_MEMBER_INFO_H_
