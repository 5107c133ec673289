// CMessage ("Message"): one message of the boards or one private message,
// a generic stored record with its attachments ("Files", a "List") and its
// follow-ups ("Follows", a "TreeSet" that yields the newest first).
//
// Beside what it stores it answers:
// - "FileAttached": true when "Files" has members, else the null value;
// - "GID" and "FID": two integers the pages set and read, 0 when the
//   record is made or loaded and never stored;
// - the object "LastFollow": the newest follow-up, or none.
#ifndef MODULES_FOLDERS_MESSAGES_MESSAGE_RECORD_H_
#define MODULES_FOLDERS_MESSAGES_MESSAGE_RECORD_H_

#include <cstdint>

#include "store/objects/store_object.h"

class CMessage : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;

  const char* GetClassName() override { return "Message"; }
  const CValue& GetProperty(const char* name) override;
  // "GID" and "FID" take the value's integer; other names are stored.
  void SetProperty(const char* name, const CValue& value) override;
  // The typed integer setter is routed the same way, so nothing stores them.
  void SetPropertyInt(const char* name, int32_t value) override;
  CScriptObject* GetObject(const char* name) override;

  int32_t GetGroupId() const { return group_id_; }
  int32_t GetFolderId() const { return folder_id_; }

 private:
  int32_t group_id_ = 0;
  int32_t folder_id_ = 0;
};

// The newest follow-up of the message (the highest id of "Follows", whatever
// direction a page set on the set), or none.
CScriptObject* NewestFollow(CScriptObject* message);

#endif  // MODULES_FOLDERS_MESSAGES_MESSAGE_RECORD_H_
