// Services of the modules that the framework itself calls: the working-day
// boundary of the time card, the current user's personal settings and
// header menus, and the mail objects. Each reaches its data through the
// request's root object (GetRoot) and makes what is missing on first use.
//
// Errors are the store access functions' (501 when the object that should
// hold the data is missing, 502 when it cannot be made).
#ifndef FRAMEWORK_MODULE_API_MODULE_SERVICES_H_
#define FRAMEWORK_MODULE_API_MODULE_SERVICES_H_

#include <cstdint>

class CScriptObject;

// The hour at which the working day changes: "DateHour" of the "Office"
// object, 4 when that is empty, -1 without an "Office" object. Never throws.
int32_t GetDateHour();
// "Config" ("Object") under the current user's "Personal" object.
CScriptObject* GetPersonalConfig();
// Empties the personal "HeaderMenus" list and appends the ten default
// module entries.
void InitHeaderMenus();
// "Mail" ("Object") under the current user's "Personal" object.
CScriptObject* GetPersonalMailObject();
// "Mail" ("Object") under the office's "Config" object.
CScriptObject* GetMailConfig();

// Stamps the current user's time card at the first access of a working
// day. The time card module installs what it does; until then nothing.
using CAccessStamp = void (*)();
void StampTimeCardOnAccess();
void SetStampTimeCardOnAccess(CAccessStamp stamp);

// Reads what a page needs of other users' personal databases before the
// request takes any database of its own: a request that found another
// user's database held runs again (CGroupwareOffice::RunAgainReadingUsersFirst)
// and calls this before its first open, while it holds nothing another
// request could wait for. The time card installs what it reads (the
// colleagues' presence); until then nothing.
using CReadUsersFirst = void (*)();
void ReadOtherUsersFirst();
void SetReadOtherUsersFirst(CReadUsersFirst read);

// The private folder of a user in the shared file cabinet: the cabinet
// installs how it is made and renamed. Until then a user gets no folder
// (AddCabinetFolderEx answers 0) and a rename does nothing.
// AddCabinetFolderEx (name, memo, parent folder id, owner user id): the new
// folder's id, its "Private" the owner's id. RenamePrivateCabinetFolder
// (user id, text): the folder of the user's Config/"PrivateCabinet", when
// there is one, becomes "<text> (private)", keeping its memo.
using CAddCabinetFolder = int32_t (*)(const char* name, const char* memo, int32_t parent_id,
                                      int32_t owner_user_id);
using CRenamePrivateCabinet = void (*)(int32_t user_id, const char* text);
int32_t AddCabinetFolderEx(const char* name, const char* memo, int32_t parent_id,
                           int32_t owner_user_id);
void RenamePrivateCabinetFolder(int32_t user_id, const char* text);
void SetPrivateCabinetServices(CAddCabinetFolder add, CRenamePrivateCabinet rename);

// The top page's lists of new cabinet files and mail, and of new message
// board entries, which the folders module installs; null until then.
using CWhatsNewList = CScriptObject* (*)();
void SetWhatsNewLists(CWhatsNewList cabinet, CWhatsNewList forum);
CScriptObject* GetCabinetWhatsNew();
CScriptObject* GetForumWhatsNew();

// The business news of the top page: its list, which the folders module
// installs, and the lookup of a news category by its "CategoryID" that the
// list needs, which administration installs (folders link no
// administration). Null until installed.
void SetNewsWhatsNewList(CWhatsNewList news);
CScriptObject* GetNewsWhatsNew();
using CNewsCategoryLookup = CScriptObject* (*)(const char* category_id);
void SetNewsCategoryLookup(CNewsCategoryLookup lookup);
CScriptObject* FindNewsCategory(const char* category_id);

// The pages of the default header menu, in their order.
constexpr const char* kDefaultHeaderMenuPages[] = {
    "MyFolderIndex", "CalendarWeek",        "AddressIndex",  "FileIndex",    "ToDoIndex",
    "MessageIndex",  "CalendarMemoHistory", "TimeCardIndex", "ProjectIndex", "WorkFlowIndex"};

#endif  // FRAMEWORK_MODULE_API_MODULE_SERVICES_H_
