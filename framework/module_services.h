// Services of the modules that the framework itself calls: the working-day
// boundary of the time card, the current user's personal settings and
// header menus, and the mail objects. Each reaches its data through the
// request's root object (GetRoot) and makes what is missing on first use.
//
// Errors are the store access functions' (501 when the object that should
// hold the data is missing, 502 when it cannot be made).
#ifndef FRAMEWORK_MODULE_SERVICES_H_
#define FRAMEWORK_MODULE_SERVICES_H_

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

// The pages of the default header menu, in their order.
constexpr const char* kDefaultHeaderMenuPages[] = {
    "MyFolderIndex", "CalendarWeek",        "AddressIndex",  "FileIndex",    "ToDoIndex",
    "MessageIndex",  "CalendarMemoHistory", "TimeCardIndex", "ProjectIndex", "WorkFlowIndex"};

#endif  // FRAMEWORK_MODULE_SERVICES_H_
