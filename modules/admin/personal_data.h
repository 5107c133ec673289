// The logged-in user's per-user objects: in the user's "Personal" database
// (top page, sync settings, the message draft and its attachment slots)
// and in the Office database (the user's "Config" and "Permission"). Each
// accessor makes the missing objects of its path on first use, so callers
// never meet a half-made path; a missing "Personal" root or Office object
// of a path without creation is 501.
#ifndef MODULES_ADMIN_PERSONAL_DATA_H_
#define MODULES_ADMIN_PERSONAL_DATA_H_

#include <cstdint>

class CScriptObject;

namespace admin {

CScriptObject* GetPersonalTopPage();
// The logged-in user's Office "Config"; 10102 without one.
CScriptObject* GetUserConfig();
// The "Permission" of the user of that id; 501 without "Users" or the user.
CScriptObject* GetUserPermission(int32_t user_id);
// Personal/"Sync"/"Config"/name.
CScriptObject* GetSyncConfig(const char* name);
// Personal/"Draft"/"Message", with its "UIDs" and "FileIDs".
CScriptObject* GetMessageDraft();
// A free attachment slot of Personal/"Draft"/"Files": the first without a
// file name as it is, else the first left over for more than a day (its
// name and time cleared), else a new one.
CScriptObject* GetDraftFileSlot();

}  // namespace admin

#endif  // MODULES_ADMIN_PERSONAL_DATA_H_
