// The header and start menus: the office's start menu (Office
// Config/"StartMenus"), and each user's start menu and header menu
// (Personal/Config/"StartMenus" and "HeaderMenus"). An entry is an "Object"
// of its list: a module entry ("Type" "System", "Module", an optional
// caption "Name"), a separator ("Type" "Separator", header menu only) or a
// link entry ("Name", "URL", "ImageURL", and on start menus an uploaded
// picture "ImageFile", stored as "Office/<entry>" or
// "Personal/<user>/<entry>").
//
// Link addresses follow the office links' rule (IsAllowedLinkUrl): any
// other scheme counts as blank (10204). 501 for a list root or an entry
// that is not there, 10204 for a blank module, caption, name or address,
// 14002 for a picture whose name is no image's.
#ifndef MODULES_ADMIN_MENUS_H_
#define MODULES_ADMIN_MENUS_H_

#include <cstdint>

class CScriptObject;
class CValue;
struct CUploadedFile;

namespace admin {

enum class MenuList { kSystemStart, kPersonalStart, kPersonalHeader };

// The list, made on first use.
CScriptObject* GetMenuList(MenuList list);

// Empties the office's start menu (queueing the removal of every stored
// picture) and appends the ten default module entries.
void InitSystemStartMenus();

int32_t AppendModuleEntry(CScriptObject* list, const char* caption, const char* module);
int32_t AppendSeparator(CScriptObject* list);
// `image_url` null: the list keeps no picture address (the header menu);
// `picture` null: no upload.
int32_t AppendLinkEntry(MenuList kind, CScriptObject* list, const CValue& name, const CValue& url,
                        const CValue* image_url, const CUploadedFile* picture);
void ModifyModuleEntry(CScriptObject* list, int32_t id, const char* caption, const char* module);
void ModifyLinkEntry(MenuList kind, CScriptObject* list, int32_t id, const CValue& name,
                     const CValue& url, const CValue* image_url, const CUploadedFile* picture,
                     bool delete_picture);
void DeleteMenuEntry(MenuList kind, CScriptObject* list, int32_t id);

// The menu commands of "System" and "Personal" from the request parameters
// ("MenuType", "ID", "Module", "ModuleName", "Name", "URL", "ImageURL",
// "Delete", the upload "ImageFile").
int32_t AddStartMenuFromRequest(MenuList kind);
void ModifyStartMenuFromRequest(MenuList kind);
void DeleteStartMenuFromRequest(MenuList kind);
int32_t AddHeaderMenuFromRequest();
void ModifyHeaderMenuFromRequest();

}  // namespace admin

#endif  // MODULES_ADMIN_MENUS_H_
