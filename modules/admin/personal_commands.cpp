/*
 * Runs the commands of the "Personal" object: Invoke finds a handler by name in a static table,
 * and the handler takes its input from the request parameters or, in a few cases, from the call's
 * arguments. The results end up in objects under the current user, under the root object
 * "Personal", or in the menu lists that the menus module edits. The class itself holds no data, so
 * one call passes nothing to the next except through those objects. Refusals are thrown as error
 * codes, which makes the order of checks and changes within a handler part of its behaviour.
 */
#include "modules/admin/personal_commands.h"

#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "framework/module_api/module_services.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/admin_support.h"
#include "modules/admin/link_url.h"
#include "modules/admin/menus.h"
#include "modules/admin/office_settings.h"
#include "modules/admin/office_users.h"
#include "modules/admin/personal_data.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"

using namespace admin;

namespace {

// Ties the class to the name "Personal", under which callers address its commands.
TCommandFactory<CPersonalCommands> commands_factory("Personal");

// Text for display only: GetTimezone works out its own fallback and does not read it.
constexpr const char* kDefaultZoneDescription =
    " - use application default (US Pacific Standard Time PST8PDT) - ";


// Throws rather than returning null, so callers use the result unchecked. The getters at the end
// of the file ask the root directly instead, because they answer Null when nobody is logged in.
CScriptObject* LoggedInUser() {
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr) throw kErrorNotLoggedIn;
  return user;
}

// With create, the list is made on the user's first group. Without it a missing list is an error,
// so changing or deleting a group does not leave a new empty list behind.
CScriptObject* MyGroups(CScriptObject* user, bool create) {
  if (create) return GetChildObject(user, "MyGroups", kInterfaceObjectCollection, "MyGroups");
  CScriptObject* groups = user->GetObject("MyGroups");
  if (GetObjectCollection(groups) == nullptr) throw kErrorObjectNotFound;
  return groups;
}

// Adds the users ("UID") and facilities ("FID") that exist to the group,
// mutual with their "UserGroups" and "FacilityGroups".
void AddGroupMembers(CScriptObject* group) {
  // One row for each kind of member: the request parameter with the ids, the root list that knows
  // them, the group's relation and the relation back from the member.
  struct Kind {
    const char* parameter;
    const char* list;
    const char* relation;
    const char* back;
  };
  for (const Kind& kind : {Kind{"UID", "Users", "Users", "UserGroups"},
                           Kind{"FID", "Facilities", "Facilities", "FacilityGroups"}}) {
    std::vector<int32_t> ids;
    CollectIntParams(kind.parameter, GetRequestParameters(), ids);
    // Leaves before the relation is requested, so a group saved without any "UID" gets no "Users"
    // relation at all, not an empty one.
    if (ids.empty()) continue;
    CObjectCollection* pool = GetObjectCollection(Root().GetObject(kind.list));
    if (pool == nullptr) throw kErrorObjectNotFound;
    CObjectCollection* members =
        GetObjectCollection(GetRelationObject(group, kind.relation, 3, kind.back, "Relation"));
    for (int32_t id : ids) {
      // Ids that are not in the root list are dropped without an error: "UID" sent as an existing
      // user and as 99999 gives a group with one member.
      if (!pool->Contains(id)) continue;
      CScriptObject* member = pool->Get(id);
      // The result is unused; the call is made for its effect on the member. Its two relation
      // names are those of the group's call above, swapped, and must stay so for the pair to
      // match.
      GetRelationObject(member, kind.back, 3, kind.relation, "Relation");
      // The Contains test lets an id that is already a member pass, so a repeated id does not end
      // in the error for a failed Add.
      if (!members->Contains(id) && !members->Add(member)) throw kErrorUnexpected;
    }
  }
}

// Walks from "Personal" over "Bookmark" to "Links". With create the last two are made when
// missing; "Personal" itself has to exist in both cases.
CScriptObject* PersonalLinks(bool create) {
  CScriptObject* personal = Root().GetObject("Personal");
  if (personal == nullptr) throw kErrorObjectNotFound;
  if (create) {
    return GetChildObject(GetChildObject(personal, "Bookmark", 0, "Object"), "Links",
                          kInterfaceObjectCollection, "List");
  }
  CScriptObject* bookmark = personal->GetObject("Bookmark");
  CScriptObject* links = bookmark ? bookmark->GetObject("Links") : nullptr;
  if (GetObjectCollection(links) == nullptr) throw kErrorObjectNotFound;
  return links;
}

// Both checks stand before the first SetProperty, so a refused change leaves the link's old name,
// address and memo untouched.
void SetLinkFields(CScriptObject* link) {
  RequireNonBlank(Parameter("Name").AsText());
  // A refused address gives the same error code as a blank name, so a caller cannot tell the two
  // apart by the code.
  if (!admin::IsAllowedLinkUrl(Parameter("URL").AsText())) throw kErrorBlankText;
  link->SetProperty("Name", Parameter("Name"));
  link->SetProperty("URL", Parameter("URL"));
  link->SetProperty("Memo", Parameter("Memo"));
}

// The user of that id for the web mail encoding: the caller's own, or any
// user for whoever may enter administration.
CScriptObject* EncodingUser() {
  COffice& root = Root();
  const int32_t id = IntParameter("ID");
  // For user 7, "ID" 7 passes at once, while 8 goes through CheckAdmin. 0 goes there too, even if
  // the current user id is 0, so two zeros do not count as a match.
  if (id != root.GetCurrentUserId() || id == 0) root.CheckAdmin();
  return GetCollectionMember(root.GetObject("Users"), id, 0);
}

// Claims a slot and marks it as taken. Without the "FileName" the next call of GetDraftFileSlot
// would hand out the same slot again, and the "TimeStamp" starts the time for which it is held.
CScriptObject* AttachSlot(const std::string& file_name) {
  CScriptObject* slot = admin::GetDraftFileSlot();
  slot->SetPropertyText("FileName", file_name.c_str());
  CValue stamp;
  // The request's time, because GetDraftFileSlot measures a slot's age against that same clock.
  stamp.SetTimeStamp(Root().GetRequestTime());
  slot->SetProperty("TimeStamp", stamp);
  return slot;
}

}  // namespace

// A handler is reachable by name through its row here, so a new command needs a declaration in the
// class, a definition and a row.
const CPersonalCommands::Command CPersonalCommands::kCommandList[] = {
    {"Config", &CPersonalCommands::Config},
    {"PersonalConfig", &CPersonalCommands::PersonalConfig},
    {"TopPageConfig", &CPersonalCommands::TopPageConfig},
    {"GetOthersPermission", &CPersonalCommands::GetOthersPermission},
    {"ModifyUser", &CPersonalCommands::ModifyUser},
    {"AddGroup", &CPersonalCommands::AddGroup},
    {"ModifyGroup", &CPersonalCommands::ModifyGroup},
    {"DeleteGroup", &CPersonalCommands::DeleteGroup},
    {"AddLink", &CPersonalCommands::AddLink},
    {"ModifyLink", &CPersonalCommands::ModifyLink},
    {"SetLinkView", &CPersonalCommands::SetLinkView},
    {"InitMenu", &CPersonalCommands::InitMenu},
    {"AddStartMenu", &CPersonalCommands::AddStartMenu},
    {"ModifyStartMenu", &CPersonalCommands::ModifyStartMenu},
    {"DeleteStartMenu", &CPersonalCommands::DeleteStartMenu},
    {"AddHeaderMenu", &CPersonalCommands::AddHeaderMenu},
    {"ModifyHeaderMenu", &CPersonalCommands::ModifyHeaderMenu},
    {"AttachFile", &CPersonalCommands::AttachFile},
    {"ReuseFile", &CPersonalCommands::ReuseFile},
    {"GetPrivateMessages", &CPersonalCommands::GetPrivateMessages},
    {"GetPublicMessages", &CPersonalCommands::GetPublicMessages},
    {"GetMessageDraft", &CPersonalCommands::GetMessageDraft},
    {"AddWebMailEncoding", &CPersonalCommands::AddWebMailEncoding},
    {"GetWebMailEncoding", &CPersonalCommands::GetWebMailEncoding},
    {"GetLocale", &CPersonalCommands::GetLocale},
    {"GetTimezoneDescr", &CPersonalCommands::GetTimezoneDescr},
    {"GetTimezone", &CPersonalCommands::GetTimezone},
    {"GetLocalEncoding", &CPersonalCommands::GetLocalEncoding},
    {"GetTimeNotation", &CPersonalCommands::GetTimeNotation},
};
// Stands below the list it is built from, as objects of one file are initialised in the order of
// their definitions.
const TCommandTable<CPersonalCommands::Command> CPersonalCommands::kCommands(kCommandList);

const CValue& CPersonalCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

// --- objects made on first use ---------------------------------------------------------

const CValue& CPersonalCommands::Config(CValueCollection*) {
  // The returned object is dropped: the call is made so that the user's "Config" exists
  // afterwards. It throws when nobody is logged in.
  admin::GetUserConfig();
  return CValue::Null;
}

const CValue& CPersonalCommands::PersonalConfig(CValueCollection*) {
  GetPersonalConfig();
  return CValue::Null;
}

// Unlike Config, this makes its object under the root's "Personal", not under the user.
const CValue& CPersonalCommands::TopPageConfig(CValueCollection*) {
  admin::GetPersonalTopPage();
  return CValue::Null;
}

const CValue& CPersonalCommands::GetOthersPermission(CValueCollection* arguments) {
  // A missing argument becomes 0 and is refused like an explicit 0. For other ids the permission
  // object is made on first use, so asking for it can change the user's data.
  const int32_t id = ArgumentCount(arguments) >= 1 ? arguments->Item(0).AsInt() : 0;
  if (id == 0) throw kErrorObjectNotFound;
  return ObjectResult(admin::GetUserPermission(id));
}

// --- the profile and personal groups -----------------------------------------------------------

const CValue& CPersonalCommands::ModifyUser(CValueCollection*) {
  // Login is checked before write access, so a visitor gets the login error even when the request
  // is not open for writing. All checks of this handler come before the first property is set, so
  // a refusal there leaves the profile as it was.
  CScriptObject* user = LoggedInUser();
  admin::RequireOfficeWritable();
  // A zone the conversions have no rule for is refused before anything
  // changes: stored, every request would skip it without a word.
  const std::string zone = Parameter("UserTimezone").AsText();
  if (!zone.empty()) {
    // CheckZoneText gets a copy, because zone is const and is needed again below to tell whether
    // the user chose one.
    std::string checked = zone;
    CheckZoneText(checked);
  }
  // Belongs together with CountChange at the end: the first compares the form with the state it
  // was opened on, the second marks that state as changed.
  CheckEditStamp(user);
  // The user is passed along so that their own present address does not count as taken.
  admin::CheckMailUnique(admin::OfficeUsers(), user, Parameter("Mail").AsText());
  struct Field {
    const char* property;
    const char* parameter;
  };
  // Every one of the nine properties is written on each call, whether or not its parameter was
  // sent, so a form has to send all the values it wants to keep. The locale and zone parameters
  // carry a "User" prefix that the properties lack.
  for (const Field& field :
       {Field{"Yomi", "Yomi"}, Field{"Mail", "Mail"}, Field{"URL", "URL"}, Field{"Tel", "Tel"},
        Field{"Locale", "UserLocale"}, Field{"Timezone", "UserTimezone"},
        Field{"TimezoneDescr", "UserTimezoneDescr"}, Field{"LocalEncoding", "LocalEncoding"},
        Field{"TimeNotation", "TimeNotation"}}) {
    user->SetPropertyText(field.property, Parameter(field.parameter).AsText());
  }
  // No zone of one's own is the office's zone, whatever it is then: the
  // user follows it when the administrator changes it.
  if (zone.empty()) {
    user->SetProperty("Timezone", CValue::Null);
    // Cleared even if the form sent a description, so that none remains without its zone. Both
    // lines must follow the loop, which has just written the parameters' text.
    user->SetProperty("TimezoneDescr", CValue::Null);
  }
  // A "FirstGID" of 0 takes the primary group away.
  admin::SetUserGroup(user, IntParameter("FirstGID"));
  CountChange(user);
  return CValue::Null;
}

const CValue& CPersonalCommands::AddGroup(CValueCollection*) {
  CScriptObject* user = LoggedInUser();
  admin::RequireOfficeWritable();
  CScriptObject* groups = MyGroups(user, true);
  RequireNonBlank(Parameter("Name").AsText());
  CScriptObject* group = CreateObjectIn("MyGroup", groups);
  // Name and members are set after the group has joined the list, so a failed Add ends the command
  // before any member is touched.
  if (!GetObjectCollection(groups)->Add(group)) throw kErrorObjectNotCreated;
  group->SetProperty("Name", Parameter("Name"));
  AddGroupMembers(group);
  // Makes the new group the user's primary one. A "Top" of 0 leaves the present primary group
  // alone, whereas a "FirstGID" of 0 in ModifyUser removes it.
  if (IntParameter("Top") != 0) admin::SetUserGroup(user, group->GetId());
  return IntResult(group->GetId());
}

const CValue& CPersonalCommands::ModifyGroup(CValueCollection*) {
  CScriptObject* user = LoggedInUser();
  admin::RequireOfficeWritable();
  // Asks for a member that has named lists, the interface the cast below relies on.
  CScriptObject* group = GetCollectionMember(MyGroups(user, false), IntParameter("ID"), kInterfaceNamedLists);
  CheckEditStamp(group);
  RequireNonBlank(Parameter("Name").AsText());
  group->SetProperty("Name", Parameter("Name"));
  auto* generic = static_cast<CStoreObject*>(group->GetInterface(kInterfaceNamedLists));
  // Members are replaced, not merged: a group of users 5 and 7 saved with "UID" 7 keeps 7 alone.
  // The form therefore has to send the full list each time.
  generic->RemoveRelation("Users");
  generic->RemoveRelation("Facilities");
  AddGroupMembers(group);
  CountChange(group);
  return CValue::Null;
}

const CValue& CPersonalCommands::DeleteGroup(CValueCollection*) {
  CScriptObject* user = LoggedInUser();
  admin::RequireOfficeWritable();
  // The list is fetched without create, so a user who has no group list gets the not found error.
  GetObjectCollection(MyGroups(user, false))->Remove(IntParameter("ID"));
  return CValue::Null;
}

// --- links ----------------------------------------------------------------------------------------

const CValue& CPersonalCommands::AddLink(CValueCollection*) {
  // Links live under "Personal" and not in the Office database, so RequireOfficeWritable is not
  // called here as it is for groups.
  CScriptObject* links = PersonalLinks(true);
  // SetLinkFields repeats these two checks, but by then the link is already in the list. Made here
  // first, they refuse bad input before anything is added.
  RequireNonBlank(Parameter("Name").AsText());
  if (!admin::IsAllowedLinkUrl(Parameter("URL").AsText())) throw kErrorBlankText;
  CScriptObject* link = CreateObjectIn("Object", links);
  if (!GetObjectCollection(links)->AddTail(link)) throw kErrorObjectNotCreated;
  SetLinkFields(link);
  return IntResult(link->GetId());
}

const CValue& CPersonalCommands::ModifyLink(CValueCollection*) {
  // The user's browsers may hold the same link's form at once.
  CScriptObject* link = GetCollectionMember(PersonalLinks(false), IntParameter("ID"), 0);
  CheckEditStamp(link);
  SetLinkFields(link);
  CountChange(link);
  return CValue::Null;
}

// The setting is stored in reverse: a missing "HideSystemLink" means the links are shown, which is
// therefore the state of a new "Bookmark". "Show" 0 sets the property, any other number removes
// it.
const CValue& CPersonalCommands::SetLinkView(CValueCollection*) {
  CScriptObject* personal = Root().GetObject("Personal");
  if (personal == nullptr) throw kErrorObjectNotFound;
  CScriptObject* bookmark = GetChildObject(personal, "Bookmark", 0, "Object");
  if (IntParameter("Show") != 0) {
    bookmark->ResetProperty("HideSystemLink");
  } else {
    bookmark->SetProperty("HideSystemLink", CValue::True);
  }
  return CValue::Null;
}

// --- menus --------------------------------------------------------------------------------------

const CValue& CPersonalCommands::InitMenu(CValueCollection*) {
  // Puts the standard entries back, and the user's own header entries are lost with it.
  InitHeaderMenus();
  return CValue::Null;
}

const CValue& CPersonalCommands::AddStartMenu(CValueCollection*) {
  // The constant picks the user's own start menu. Adding, changing and deleting must name the same
  // list, since the id answered here is looked up there later.
  return IntResult(admin::AddStartMenuFromRequest(admin::MenuList::kPersonalStart));
}

const CValue& CPersonalCommands::ModifyStartMenu(CValueCollection*) {
  admin::ModifyStartMenuFromRequest(admin::MenuList::kPersonalStart);
  return CValue::Null;
}

const CValue& CPersonalCommands::DeleteStartMenu(CValueCollection*) {
  admin::DeleteStartMenuFromRequest(admin::MenuList::kPersonalStart);
  return CValue::Null;
}

const CValue& CPersonalCommands::AddHeaderMenu(CValueCollection*) {
  return IntResult(admin::AddHeaderMenuFromRequest());
}

const CValue& CPersonalCommands::ModifyHeaderMenu(CValueCollection*) {
  admin::ModifyHeaderMenuFromRequest();
  return CValue::Null;
}

// --- draft attachments ------------------------------------------------------------------------

const CValue& CPersonalCommands::AttachFile(CValueCollection*) {
  // Taken first, so that a request without a login fails before a slot is claimed.
  const int32_t user_id = LoggedInUser()->GetId();
  const CUploadedFile* upload = GetRequestUploads().FindByName("File");
  // Checked before AttachSlot, since a slot claimed for a missing upload would stay taken until it
  // expires.
  if (upload == nullptr) throw kErrorUploadMissing;
  CScriptObject* slot = AttachSlot(upload->value.AsText());
  // The write is queued, not done here. User id and slot id form the file's place, so the id
  // answered below is enough to find the attachment again.
  Root().GetFileOperations().GetFileQueue().QueueWrite(upload, "Personal", nullptr, user_id,
                                                       slot->GetId());
  return IntResult(slot->GetId());
}

const CValue& CPersonalCommands::ReuseFile(CValueCollection* arguments) {
  // Too few arguments are answered with Null and no error, even before the login is checked.
  if (ArgumentCount(arguments) < 3) return CValue::Null;
  const int32_t user_id = LoggedInUser()->GetId();
  const std::string file_name = arguments->Item(0).AsText();
  const std::string directory = arguments->Item(1).AsText();
  const int32_t first_id = arguments->Item(2).AsInt();
  const int32_t second_id = ArgumentCount(arguments) >= 4 ? arguments->Item(3).AsInt() : 0;
  // Another user's personal files are theirs alone.
  if (NameEquals(directory.c_str(), "Personal") && first_id != user_id) throw kErrorObjectNotFound;
  // Claimed after the ownership check, so a refused copy uses up no slot and queues nothing.
  CScriptObject* slot = AttachSlot(file_name);
  // The target is built like the one in AttachFile, so a reused file is afterwards found the same
  // way as an uploaded one.
  Root().GetFileOperations().GetFileQueue().QueueCopy(directory.c_str(), first_id, second_id,
                                                      "Personal", user_id, slot->GetId(), false);
  return IntResult(slot->GetId());
}

// --- lists and settings ----------------------------------------------------------------------

const CValue& CPersonalCommands::GetPrivateMessages(CValueCollection*) {
  return ObjectResult(GetCabinetWhatsNew());
}

const CValue& CPersonalCommands::GetPublicMessages(CValueCollection*) {
  return ObjectResult(GetForumWhatsNew());
}

const CValue& CPersonalCommands::GetMessageDraft(CValueCollection*) {
  // The draft is made on first use, so this getter can change the user's data.
  return ObjectResult(admin::GetMessageDraft());
}

const CValue& CPersonalCommands::AddWebMailEncoding(CValueCollection*) {
  admin::RequireOfficeWritable();
  CScriptObject* user = EncodingUser();
  user->SetProperty("WebMailEncoding", Parameter("WebMailEncoding"));
  return CValue::Null;
}

const CValue& CPersonalCommands::GetWebMailEncoding(CValueCollection*) {
  // Goes through the same check as the change: another user's encoding needs the administrator
  // even for reading.
  const CValue& value = EncodingUser()->GetProperty("WebMailEncoding");
  // The answer is the shared CValue::Result, so a caller has to take the value before another
  // command writes there.
  CValue::Result.Assign(value);
  return CValue::Result;
}

// Tries the user's own setting, then the name of the current locale, then answers an empty text.
const CValue& CPersonalCommands::GetLocale(CValueCollection*) {
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr) return CValue::Null;
  const std::string locale = user->GetProperty("Locale").AsText();
  if (!locale.empty()) return TextResult(locale);
  CLocale* current = GetCurrentLocale();
  return TextResult(current != nullptr ? current->GetName() : "");
}

const CValue& CPersonalCommands::GetTimezoneDescr(CValueCollection*) {
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr) return CValue::Null;
  const std::string description = user->GetProperty("TimezoneDescr").AsText();
  return TextResult(description.empty() ? kDefaultZoneDescription : description);
}

// Tries the user's zone, then the office's, then "UTC0". With no zone of their own and "JST-9" in
// the office settings, a user gets "JST-9". ModifyUser stores Null for an empty choice to keep
// this fallback open.
const CValue& CPersonalCommands::GetTimezone(CValueCollection*) {
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr) return CValue::Null;
  std::string zone = user->GetProperty("Timezone").AsText();
  if (zone.empty()) {
    CScriptObject* config = Root().GetObject("Config");
    // A missing "Config" matters just to users without a zone of their own; the others have
    // skipped this block.
    if (config == nullptr) throw kErrorObjectNotFound;
    zone = config->GetProperty("TimeZone").AsText();
  }
  return TextResult(zone.empty() ? "UTC0" : zone);
}

// Has no fallback: a user without the setting gets an empty text, and Null means that nobody is
// logged in.
const CValue& CPersonalCommands::GetLocalEncoding(CValueCollection*) {
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr) return CValue::Null;
  return TextResult(user->GetProperty("LocalEncoding").AsText());
}

// Falls back like GetLocale, but to the "TimeNotation" format of the current locale instead of its
// name.
const CValue& CPersonalCommands::GetTimeNotation(CValueCollection*) {
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr) return CValue::Null;
  const std::string notation = user->GetProperty("TimeNotation").AsText();
  if (!notation.empty()) return TextResult(notation);
  CLocale* current = GetCurrentLocale();
  return TextResult(current != nullptr ? current->GetFormat("TimeNotation") : "");
}
