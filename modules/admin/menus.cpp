/*
 * Maintains three menu lists: the office's start menu, and the current user's start and header
 * menus. The request functions at the end read the parameters, fetch the list and use "MenuType"
 * to choose between module, link and, when adding to the header, separator entries. The append and
 * modify functions then check their input, set the fields and queue picture writes or removals on
 * the office's file queue. The MenuList value picks both the list and the place of its pictures,
 * so the same value has to go to both.
 */
#include "modules/admin/menus.h"

#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "framework/formats/file_extension.h"
#include "framework/module_api/module_services.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/admin_support.h"
#include "modules/admin/link_url.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace admin {

namespace {

bool IsSystemType(const char* menu_type) { return NameEquals(menu_type, "System"); }

// The entry joins the list before it has any fields; callers fill it afterwards and return its id.
CScriptObject* NewEntry(CScriptObject* list) {
  CScriptObject* entry = CreateObjectIn("Object", list);
  if (!GetObjectCollection(list)->AddTail(entry)) throw kErrorObjectNotCreated;
  return entry;
}

CScriptObject* Entry(CScriptObject* list, int32_t id) { return GetCollectionMember(list, id, 0); }

// The checks come before anything is made or changed, so a refused entry
// leaves its list as it was.
void CheckModuleFields(const char* caption, const char* module) {
  RequireNonBlank(module);
  // Null means that no caption was given and passes; a caption that is given has to pass the same
  // test as the module.
  if (caption != nullptr) RequireNonBlank(caption);
}

void CheckLinkFields(const CValue& name, const CValue& url, const CUploadedFile* picture) {
  RequireNonBlank(name.AsText());
  // A blank address and one with a refused scheme raise the same error, so "javascript:x" is
  // reported like an empty field. "/page?t=a:b" passes, because its slash comes before the colon
  // and it therefore has no scheme.
  if (!IsAllowedLinkUrl(url.AsText())) throw kErrorBlankText;
  if (picture != nullptr) RequireImageFileName(picture->value.AsText());
}

// A null caption leaves "Name" alone: a new entry stays without one and a modified entry keeps its
// old one.
void SetModuleFields(CScriptObject* entry, const char* caption, const char* module) {
  entry->SetPropertyText("Module", module);
  if (caption != nullptr) entry->SetPropertyText("Name", caption);
}

// Unlike a null caption, a null `image_url` clears the stored value instead of keeping it.
void SetLinkFields(CScriptObject* entry, const CValue& name, const CValue& url,
                   const CValue* image_url) {
  entry->SetProperty("Name", name);
  entry->SetProperty("URL", url);
  if (image_url != nullptr) {
    entry->SetProperty("ImageURL", *image_url);
  } else {
    entry->ResetProperty("ImageURL");
  }
}

// The stored picture of an entry: "Office/<entry>" for the office's start
// menu, "Personal/<user>/<entry>" for a user's.
void QueuePictureWrite(MenuList kind, const CUploadedFile* picture, int32_t entry_id) {
  CFileQueue& queue = Root().GetFileOperations().GetFileQueue();
  if (kind == MenuList::kSystemStart) {
    queue.QueueWrite(picture, "Office", nullptr, entry_id, 0);
  } else {
    queue.QueueWrite(picture, "Personal", nullptr, Root().GetCurrentUserId(), entry_id);
  }
}

// Has to name the same place as QueuePictureWrite. Entry 7 is ("Office", 7, 0) in the office's
// list and, for user 3, ("Personal", 3, 7) in a user's list: the entry id moves to the second
// number.
void QueuePictureRemoval(MenuList kind, int32_t entry_id) {
  CFileQueue& queue = Root().GetFileOperations().GetFileQueue();
  if (kind == MenuList::kSystemStart) {
    queue.QueueRemove("Office", nullptr, entry_id, 0);
  } else {
    queue.QueueRemove("Personal", nullptr, Root().GetCurrentUserId(), entry_id);
  }
}

// Callers take null to mean that no new picture came with the request.
const CUploadedFile* Picture() { return GetRequestUploads().FindByName("ImageFile"); }

}  // namespace

// The office list hangs under the root's "Config" and raises an error without it; the other two
// belong to the current user. Any value other than the two start menus yields the header list.
CScriptObject* GetMenuList(MenuList list) {
  if (list == MenuList::kSystemStart) {
    CScriptObject* config = Root().GetObject("Config");
    if (config == nullptr) throw kErrorObjectNotFound;
    return GetChildObject(config, "StartMenus", kInterfaceObjectCollection, "List");
  }
  const char* name = list == MenuList::kPersonalStart ? "StartMenus" : "HeaderMenus";
  return GetChildObject(GetPersonalConfig(), name, kInterfaceObjectCollection, "List");
}

// Resets the office's start menu to the default pages, dropping the entries it had along with
// their pictures.
void InitSystemStartMenus() {
  CScriptObject* list = GetMenuList(MenuList::kSystemStart);
  CObjectCollection* entries = GetObjectCollection(list);
  for (CObjectEnumerator* walk = entries->GetEnumerator(); walk != nullptr && walk->HasNext();) {
    CScriptObject* entry = walk->Next();
    if (entry != nullptr && !entry->GetProperty("ImageFile").IsEmpty()) {
      QueuePictureRemoval(MenuList::kSystemStart, entry->GetId());
    }
  }
  // Only now, because the loop above needs the entries' ids and "ImageFile" values to queue the
  // removals.
  entries->RemoveAll();
  // The null caption leaves these entries without a "Name" of their own.
  for (const char* page : kDefaultHeaderMenuPages) AppendModuleEntry(list, nullptr, page);
}

int32_t AppendModuleEntry(CScriptObject* list, const char* caption, const char* module) {
  CheckModuleFields(caption, module);
  CScriptObject* entry = NewEntry(list);
  // ModifyModuleEntry accepts only entries with this type; AppendLinkEntry sets none, so links are
  // refused there.
  entry->SetPropertyText("Type", "System");
  SetModuleFields(entry, caption, module);
  return entry->GetId();
}

int32_t AppendSeparator(CScriptObject* list) {
  CScriptObject* entry = NewEntry(list);
  entry->SetPropertyText("Type", "Separator");
  return entry->GetId();
}

int32_t AppendLinkEntry(MenuList kind, CScriptObject* list, const CValue& name, const CValue& url,
                        const CValue* image_url, const CUploadedFile* picture) {
  CheckLinkFields(name, url, picture);
  CScriptObject* entry = NewEntry(list);
  SetLinkFields(entry, name, url, image_url);
  if (picture != nullptr) {
    // A user's own list records only that there is a picture.
    if (kind == MenuList::kSystemStart) {
      entry->SetProperty("ImageFile", picture->value);
    } else {
      entry->SetProperty("ImageFile", CValue::True);
    }
    // Queued last, because the stored place is built from the id, which exists only once the entry
    // has been made.
    QueuePictureWrite(kind, picture, entry->GetId());
  }
  return entry->GetId();
}

void ModifyModuleEntry(CScriptObject* list, int32_t id, const char* caption, const char* module) {
  CScriptObject* entry = Entry(list, id);
  if (!NameEquals(entry->GetProperty("Type").AsText(), "System")) throw kErrorObjectNotFound;
  // Refuses the edit with 10110 when the entry changed after its form was opened. It has to run
  // before the fields are set, and CountChange after them records this edit for other open forms.
  CheckEditStamp(entry);
  CheckModuleFields(caption, module);
  SetModuleFields(entry, caption, module);
  CountChange(entry);
}

void ModifyLinkEntry(MenuList kind, CScriptObject* list, int32_t id, const CValue& name,
                     const CValue& url, const CValue* image_url, const CUploadedFile* picture,
                     bool delete_picture) {
  CScriptObject* entry = Entry(list, id);
  CheckEditStamp(entry);
  CheckLinkFields(name, url, picture);
  SetLinkFields(entry, name, url, image_url);
  // A new picture wins over `delete_picture`: with both given, only the write is queued, under the
  // entry's unchanged id. With neither, the stored picture stays as it is.
  if (picture != nullptr) {
    entry->SetProperty("ImageFile", picture->value);
    QueuePictureWrite(kind, picture, id);
  } else if (delete_picture) {
    entry->ResetProperty("ImageFile");
    QueuePictureRemoval(kind, id);
  }
  CountChange(entry);
}

void DeleteMenuEntry(MenuList kind, CScriptObject* list, int32_t id) {
  CScriptObject* entry = Entry(list, id);
  // Tested while the entry is still in the list. The property may hold a file name or just True,
  // so only its being empty counts.
  if (!entry->GetProperty("ImageFile").IsEmpty()) QueuePictureRemoval(kind, id);
  GetObjectCollection(list)->Remove(id);
}

// Any type other than "System" is treated as a link, so an unknown type is not refused as such but
// has to pass the link checks. Returns the new entry's id.
int32_t AddStartMenuFromRequest(MenuList kind) {
  CScriptObject* list = GetMenuList(kind);
  if (IsSystemType(TextParameter("MenuType").c_str())) {
    return AppendModuleEntry(list, TextParameter("ModuleName").c_str(), TextParameter("Module").c_str());
  }
  // The address of a parameter is never null, so "ImageURL" is set from the request here and not
  // reset.
  return AppendLinkEntry(kind, list, Parameter("Name"), Parameter("URL"), &Parameter("ImageURL"),
                         Picture());
}

void ModifyStartMenuFromRequest(MenuList kind) {
  CScriptObject* list = GetMenuList(kind);
  const int32_t id = Parameter("ID").AsInt();
  // The branch follows the request's type, not the stored one; a request that says "System" for a
  // link entry ends in ModifyModuleEntry's not-found error.
  if (IsSystemType(TextParameter("MenuType").c_str())) {
    ModifyModuleEntry(list, id, TextParameter("ModuleName").c_str(), TextParameter("Module").c_str());
    return;
  }
  ModifyLinkEntry(kind, list, id, Parameter("Name"), Parameter("URL"), &Parameter("ImageURL"),
                  Picture(), Parameter("Delete").AsInt() != 0);
}

void DeleteStartMenuFromRequest(MenuList kind) {
  DeleteMenuEntry(kind, GetMenuList(kind), Parameter("ID").AsInt());
}

// Header links carry neither an image address nor a picture, hence the two nulls in the last call.
// A separator takes no further parameters, so it is added without checks.
int32_t AddHeaderMenuFromRequest() {
  CScriptObject* list = GetMenuList(MenuList::kPersonalHeader);
  const std::string type = TextParameter("MenuType");
  if (NameEquals(type.c_str(), "Separator")) return AppendSeparator(list);
  if (IsSystemType(type.c_str())) {
    return AppendModuleEntry(list, TextParameter("ModuleName").c_str(), TextParameter("Module").c_str());
  }
  return AppendLinkEntry(MenuList::kPersonalHeader, list, Parameter("Name"), Parameter("URL"),
                         nullptr, nullptr);
}

void ModifyHeaderMenuFromRequest() {
  CScriptObject* list = GetMenuList(MenuList::kPersonalHeader);
  const int32_t id = Parameter("ID").AsInt();
  if (IsSystemType(TextParameter("MenuType").c_str())) {
    ModifyModuleEntry(list, id, TextParameter("ModuleName").c_str(), TextParameter("Module").c_str());
    return;
  }
  // The null image address clears any stored "ImageURL", while the null picture together with
  // false leaves "ImageFile" and the file queue untouched.
  ModifyLinkEntry(MenuList::kPersonalHeader, list, id, Parameter("Name"), Parameter("URL"), nullptr,
                  nullptr, false);
}

}  // namespace admin
