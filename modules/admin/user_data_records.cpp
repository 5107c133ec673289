// The user-data records that administration keeps: view and colour
// settings, the menus, the personal links, the mail send settings and the
// to-do categories.
#include <string>

#include "framework/formats/arg_list.h"
#include "framework/module_api/module_services.h"
#include "framework/module_api/user_data_records.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/link_url.h"
#include "modules/admin/menus.h"
#include "modules/admin/personal_data.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace admin {

namespace {

// Each column from `first` on, in order, integer-or-remove.
template <size_t N>
void SetIntColumns(CScriptObject* target, const CArgList& row, const char* const (&names)[N],
                   int32_t first = 2) {
  // The position of a name in the array fixes its column: with first at 2, names[0] reads column 2
  // and names[8] reads column 10. Inserting or reordering names therefore shifts what existing
  // files mean; a new field belongs at the end.
  for (size_t i = 0; i < N; ++i) SetIntOrRemove(target, names[i], row, first + int32_t(i));
}

// The same position-to-column mapping as SetIntColumns, for fields kept as text.
template <size_t N>
void SetTextColumns(CScriptObject* target, const CArgList& row, const char* const (&names)[N],
                    int32_t first = 2) {
  for (size_t i = 0; i < N; ++i) SetTextOrRemove(target, names[i], row, first + int32_t(i));
}

// Wraps a column as a value, the form in which the link and category calls below take their text.
CValue ColumnValueText(const CArgList& row, int32_t column) {
  CValue value;
  value.SetUString(UserDataColumn(row, column));
  return value;
}

// Guards the handlers that work directly on the personal database object; without one the throw
// ends the import instead of a null pointer being followed.
CScriptObject* Personal(CUserDataImport& import) {
  if (import.personal == nullptr) throw kErrorObjectNotFound;
  return import.personal;
}

void ViewSet(const CArgList& row, CUserDataImport& import) {
  static const char* const kNames[] = {"ListRows",   "FollowRows", "SubjectCols",
                                       "AbstractCols", "SenderCols", "TextCols",
                                       "TextRows",   "BrowserMail", "NoInline"};
  // These settings go to the "Config" child of the user's own record, so this handler needs no
  // personal database object. The nine names take columns 2 to 10.
  SetIntColumns(GetChildObject(import.user, "Config", 0, "Object"), row, kNames);
}

void TopPage(const CArgList& row, CUserDataImport&) {
  static const char* const kNames[] = {"CabinetRows", "MailRows",  "ReportRows",
                                       "ForumRows",   "NewsRows", "WeeklyCalendar"};
  SetIntColumns(GetPersonalTopPage(), row, kNames);
}

// Writes to the same object as TopPage. The two name lists share no entry, so neither record
// overwrites the other's fields, whichever comes first in the file.
void Color(const CArgList& row, CUserDataImport&) {
  static const char* const kNames[] = {"ColorLabel", "BColor",  "HBColor", "TBColor",
                                       "MBColor",    "FBColor", "TFColor"};
  SetTextColumns(GetPersonalTopPage(), row, kNames);
}

void MenuAdmin(const CArgList& row, CUserDataImport&) {
  static const char* const kNames[] = {"HideSystemStartMenus", "StartMenuAlign",
                                       "StartMenuSmall"};
  SetIntColumns(GetPersonalConfig(), row, kNames);
}

// A module entry: the module in column 3, the caption in column 4 unless
// it is empty (10204 for a blank module).
void AppendModule(CScriptObject* list, const CArgList& row) {
  const std::string module = UserDataText(row, 3);
  const std::string caption = UserDataText(row, 4);
  // An empty caption is passed as null, so that the entry is made without a caption of its own
  // rather than with an empty one.
  AppendModuleEntry(list, caption.empty() ? nullptr : caption.c_str(), module.c_str());
}

// Each row appends one entry, so the order of the rows becomes the order of the menu. Column 2
// picks the kind, and whatever is neither "System" nor "Separator" is taken as a link with its
// name in column 4 and its address in column 5.
void HeaderMenu(const CArgList& row, CUserDataImport&) {
  CScriptObject* list = GetMenuList(MenuList::kPersonalHeader);
  const std::string type = UserDataText(row, 2);
  if (NameEquals(type.c_str(), "System")) {
    AppendModule(list, row);
  } else if (NameEquals(type.c_str(), "Separator")) {
    AppendSeparator(list);
  } else {
    // A blank name or address, or one outside the link rule, is 10204.
    AppendLinkEntry(MenuList::kPersonalHeader, list, ColumnValueText(row, 4),
                    ColumnValueText(row, 5), nullptr, nullptr);
  }
}

// Has no separator kind: each row that is not "System" is treated as a link, so a "Separator" row
// with an empty name adds nothing.
void StartMenu(const CArgList& row, CUserDataImport&) {
  CScriptObject* list = GetMenuList(MenuList::kPersonalStart);
  if (NameEquals(UserDataText(row, 2).c_str(), "System")) {
    AppendModule(list, row);
    return;
  }
  const std::string name = UserDataText(row, 4);
  const std::string url = UserDataText(row, 5);
  // Checked before the append, so that an unusable link costs only its own row. In HeaderMenu the
  // same row would raise an error and end the import.
  if (name.empty() || !IsAllowedLinkUrl(url)) return;
  const CValue image = ColumnValueText(row, 6);
  AppendLinkEntry(MenuList::kPersonalStart, list, ColumnValueText(row, 4),
                  ColumnValueText(row, 5), &image, nullptr);
}

CScriptObject* Bookmark(CUserDataImport& import) {
  return GetChildObject(Personal(import), "Bookmark", 0, "Object");
}

void LinkAdmin(const CArgList& row, CUserDataImport& import) {
  SetIntOrRemove(Bookmark(import), "HideSystemLink", row, 2);
}

// Adds a new link for each row without comparing it to those already there, so two equal rows give
// two links.
void Link(const CArgList& row, CUserDataImport& import) {
  CScriptObject* links =
      GetChildObject(Bookmark(import), "Links", kInterfaceObjectCollection, "List");
  CScriptObject* link = CreateObjectIn("Object", links);
  // The new object must join the collection before its fields are filled; a refused add ends the
  // import.
  if (!GetObjectCollection(links)->Add(link)) throw kErrorObjectNotCreated;
  SetTextOrRemove(link, "Name", row, 2);
  // The portal links it: an address outside the link rule is not kept.
  if (IsAllowedLinkUrl(UserDataText(row, 3))) SetTextOrRemove(link, "URL", row, 3);
  SetTextOrRemove(link, "Memo", row, 4);
}

// Column 2 is text and columns 3 and 4 are integers, so the single-type column helpers do not fit
// here.
void MailSendSet(const CArgList& row, CUserDataImport&) {
  CScriptObject* mail = GetPersonalMailObject();
  SetTextOrRemove(mail, "Title", row, 2);
  SetIntOrRemove(mail, "SaveFiles", row, 3);
  SetIntOrRemove(mail, "SendCard", row, 4);
}

void ToDoCategory(const CArgList& row, CUserDataImport& import) {
  CScriptObject* todo = GetChildObject(Personal(import), "ToDo", 0, "Object");
  CValueCollection* categories =
      GetValueCollection(GetChildObject(todo, "Categories", kInterfaceValueCollection, "Items"));
  const CValue text = ColumnValueText(row, 2);
  if (UserDataColumn(row, 2).IsEmpty()) return;
  // Keeps each category once: a second row with "Work", or one the user already has, changes
  // nothing.
  if (!categories->Contains(text)) categories->Add(text);
}

// Maps the name in column 1 of a row to its handler. The names are part of the file format: after
// a rename, rows of existing files would match no handler and be skipped without an error.
const TUserDataRecord kRecords[] = {
    {"PersonalViewSet", &ViewSet},         {"PersonalTopPage", &TopPage},
    {"PersonalColor", &Color},             {"PersonalMenuAdmin", &MenuAdmin},
    {"PersonalHeaderMenu", &HeaderMenu},   {"PersonalStartMenu", &StartMenu},
    {"PersonalLinkAdmin", &LinkAdmin},     {"PersonalLink", &Link},
    {"PersonalMailSendSet", &MailSendSet}, {"ToDoCategory", &ToDoCategory},
};

}  // namespace

}  // namespace admin
