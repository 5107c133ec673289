/*
 * Answers the "System" commands of templates: Invoke looks a name up in a static table and calls
 * its handler, which reads its input from the request's parameters and uploads or from the call's
 * arguments. Handlers that change office settings check the administrator first and then leave the
 * work to functions of the admin namespace. Errors leave as exceptions, and so does the redirect
 * to the login page. Answers go out by reference, many through the shared CValue::Result, so a
 * caller has to take what it needs before the next command runs. An upload is just queued here,
 * and the link import runs that queue before it reads its file.
 */
#include "modules/admin/system_commands.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "framework/groupware/csv_import.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/access.h"
#include "framework/office/admin_access.h"
#include "framework/request/cgi_application.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/admin_support.h"
#include "modules/admin/maintenance_file.h"
#include "modules/admin/menus.h"
#include "modules/admin/office_settings.h"
#include "modules/admin/user_data_import.h"
#include "platform/net/socket.h"
#include "platform/process/scope_exit.h"
#include "store/objects/date_time.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"

using namespace admin;

namespace {

// Registers the class under "System" when its constructor runs during static initialization; no
// other line of this file refers to the object.
TCommandFactory<CSystemCommands> commands_factory("System");

// ImportLinkCSV reads the file "Link" of this directory, so a page that stores the CSV with
// "Upload" has to name the same directory and file.
constexpr const char* kOfficeDirectory = "Office";
constexpr int32_t kScratchGrowthUnit = 524288;

// The changing commands are for whoever may enter administration.
void RequireAdministrator() { Root().CheckAdmin(); }

// A read-only view for handlers that just look; SetParameter goes to GetRequestParameters() itself
// because it changes the list.
const CNameValueList& Parameters() { return GetRequestParameters(); }


// SetMaintenanceTime and InitMaintenanceTime both take the path from here, so what one writes is
// what the other reads back.
std::string MaintenanceFilePath() {
  return Root().GetFilePaths().GetDataDirectoryPath() + "/maint";
}

// Overwrites the value of a parameter that is already there and adds a pair just for a new name,
// so a form filled by InitMaintenanceTime does not end up with the name twice.
void SetParameter(const char* name, const CValue& value) {
  CNameValueList& parameters = GetRequestParameters();
  CNameValuePair* pair = parameters.Find(name);
  if (pair == nullptr) pair = parameters.AddNamed(name);
  pair->value.Assign(value);
}

// Argument 0 (and the time of argument 1 for a date) as a date-time in the
// server zone; null fields when the arguments give none.
CDateTime DateTimeArgument(CValueCollection* arguments) {
  CDateTime result;
  if (ArgumentCount(arguments) < 1) return result;
  const CValue& value = arguments->Item(0);
  switch (value.GetType()) {
    case CValue::kText:
    case CValue::kUString:
      // A text is read as a decimal time stamp; atol stops at the first character that is no
      // digit, so "12x" gives 12 and a text without a leading number gives 0.
      result.SetTimeStamp(static_cast<int32_t>(std::atol(value.AsText())));
      break;
    case CValue::kTimeStamp:
      result.SetTimeStamp(value.AsTimeStamp());
      break;
    case CValue::kDate:
      // A date alone names no moment that could be moved between zones, so without a time in
      // argument 1, or with an invalid date, the result keeps its null fields.
      if (ArgumentCount(arguments) >= 2 && value.AsDate().IsValid()) {
        result.date = value.AsDate();
        result.time = arguments->Item(1).AsTime();
      }
      break;
    case CValue::kDateTime:
      result.SetFrom(value.AsDateTime());
      break;
    default:
      break;
  }
  return result;
}

// Copies the date-time into the shared result, because the callers' CDateTime is a local that ends
// with their return.
const CValue& DateTimeResult(CDateTime& date_time) {
  CValue::Result.SetDateTime(date_time);
  return CValue::Result;
}

}  // namespace

// The names templates call. A new command needs three things: the declaration in the class, its
// handler and a row here; without the row the name answers null like an unknown one.
const CSystemCommands::Command CSystemCommands::kCommandList[] = {
    {"SetCompanyInformation", &CSystemCommands::SetCompanyInformation},
    {"SetAdminUser", &CSystemCommands::SetAdminUser},
    {"SetAdminPassword", &CSystemCommands::SetAdminPassword},
    {"SetMaintenanceTime", &CSystemCommands::SetMaintenanceTime},
    {"InitMaintenanceTime", &CSystemCommands::InitMaintenanceTime},
    {"SetSupportUser", &CSystemCommands::SetSupportUser},
    {"SetSupportInformation", &CSystemCommands::SetSupportInformation},
    {"SetOfficeTimeZone", &CSystemCommands::SetOfficeTimeZone},
    {"SetInternetConnection", &CSystemCommands::SetInternetConnection},
    {"TouchPersonalDatabase", &CSystemCommands::TouchPersonalDatabase},
    {"AddLink", &CSystemCommands::AddLink},
    {"ModifyLink", &CSystemCommands::ModifyLink},
    {"ImportLinkCSV", &CSystemCommands::ImportLinkCSV},
    {"InitStartMenu", &CSystemCommands::InitStartMenu},
    {"AddStartMenu", &CSystemCommands::AddStartMenu},
    {"ModifyStartMenu", &CSystemCommands::ModifyStartMenu},
    {"DeleteStartMenu", &CSystemCommands::DeleteStartMenu},
    {"SwitchPersonal", &CSystemCommands::SwitchPersonal},
    {"ImportUserData", &CSystemCommands::ImportUserData},
    {"GetLocalDateTime", &CSystemCommands::GetLocalDateTime},
    {"GetServerDateTime", &CSystemCommands::GetServerDateTime},
    {"GetSystemIps", &CSystemCommands::GetSystemIps},
    {"GetSessionTimeZone", &CSystemCommands::GetSessionTimeZone},
    {"GetServerTimeZone", &CSystemCommands::GetServerTimeZone},
    {"GetOsName", &CSystemCommands::GetOsName},
    {"Upload", &CSystemCommands::Upload},
    {"CloseDatabase", &CSystemCommands::CloseDatabase},
};
// Has to stay below kCommandList: static members of one file are initialized in the order of their
// definitions, and the table is built from that list.
const TCommandTable<CSystemCommands::Command> CSystemCommands::kCommands(kCommandList);

const CValue& CSystemCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

// --- office settings ------------------------------------------------------------------

const CValue& CSystemCommands::SetCompanyInformation(CValueCollection*) {
  RequireAdministrator();
  // FindByName gives null when the form brought no "ImageFile", which is how a change without a
  // new logo arrives. The admin:: is needed although the namespace is imported: inside the class
  // the bare name finds the member of the same name and hides the function.
  admin::SetCompanyInformation(Parameters(), GetRequestUploads().FindByName("ImageFile"));
  return CValue::Null;
}

const CValue& CSystemCommands::SetSupportUser(CValueCollection*) {
  RequireAdministrator();
  std::vector<int32_t> ids;
  // The ids are the names of the parameters, not their values: "12=on" and "7=on" give 12 and 7 in
  // that order, while "8=" and "x9=on" are passed over. A form with nothing ticked gives an empty
  // list, which clears the support users.
  CollectNumberedParams(Parameters(), ids);
  admin::SetSupportUsers(ids);
  return CValue::Null;
}

const CValue& CSystemCommands::SetSupportInformation(CValueCollection*) {
  RequireAdministrator();
  admin::SetSupportInformation(Parameters());
  return CValue::Null;
}

const CValue& CSystemCommands::SetOfficeTimeZone(CValueCollection*) {
  RequireAdministrator();
  // The text is judged in the called function: a blank one ends in 10204 and one that is no zone
  // in 8193 or 8194, and the zone stored before stays.
  admin::SetOfficeTimeZone(Parameter("OfficeZone"));
  return CValue::Null;
}

const CValue& CSystemCommands::SetInternetConnection(CValueCollection*) { return CValue::Null; }

const CValue& CSystemCommands::AddLink(CValueCollection*) {
  RequireAdministrator();
  // Answers the new link's id, which ModifyLink later expects as "ID". There is no writable check
  // in this handler, yet a request without a writable Office still ends in 403, raised further
  // down.
  return IntResult(admin::AddLink(Parameter("Name"), Parameter("URL"), Parameter("Memo")));
}

const CValue& CSystemCommands::ModifyLink(CValueCollection*) {
  RequireAdministrator();
  admin::ModifyLink(Parameter("ID").AsInt(), Parameter("Name"), Parameter("URL"), Parameter("Memo"));
  return CValue::Null;
}

const CValue& CSystemCommands::ImportLinkCSV(CValueCollection*) {
  RequireAdministrator();
  admin::RequireOfficeWritable();
  // A page stores the uploaded file ("Upload") in the same request: the
  // queued write must be done before the file is read.
  Root().GetFileOperations().Run();
  // A nonzero "ItemName" says that the first row holds column titles; with 1 the row
  // "Name,URL,Memo" is passed over instead of being read as a link.
  const int32_t header_row = Parameter("ItemName").AsInt() != 0 ? 1 : 0;
  return IntResult(ImportCSV(nullptr, kOfficeDirectory, "Link", header_row, &admin::ImportLinkRow,
                             nullptr));
}

// --- the office's start menu ---------------------------------------------------------------

const CValue& CSystemCommands::InitStartMenu(CValueCollection*) {
  RequireAdministrator();
  admin::RequireOfficeWritable();
  admin::InitSystemStartMenus();
  return CValue::Null;
}

const CValue& CSystemCommands::AddStartMenu(CValueCollection*) {
  RequireAdministrator();
  admin::RequireOfficeWritable();
  // The same request functions take the list to work on as an argument; kSystemStart picks the
  // office's start menu here and in the two handlers below.
  return IntResult(admin::AddStartMenuFromRequest(admin::MenuList::kSystemStart));
}

const CValue& CSystemCommands::ModifyStartMenu(CValueCollection*) {
  RequireAdministrator();
  admin::RequireOfficeWritable();
  admin::ModifyStartMenuFromRequest(admin::MenuList::kSystemStart);
  return CValue::Null;
}

const CValue& CSystemCommands::DeleteStartMenu(CValueCollection*) {
  RequireAdministrator();
  admin::RequireOfficeWritable();
  admin::DeleteStartMenuFromRequest(admin::MenuList::kSystemStart);
  return CValue::Null;
}

// --- administrator access ---------------------------------------------------------------

const CValue& CSystemCommands::SetAdminUser(CValueCollection*) {
  RequireAdministrator();
  std::vector<int32_t> ids;
  CollectIntParams("UID", Parameters(), ids);
  CAdminAccess& access = AdminAccess();
  // The access object holds the password digest as well as the list, so the stored state is read
  // in before Save writes the object back.
  access.Load();
  const bool all = Parameter("All").AsInt() != 0;
  COffice& root = Root();
  // The lock-out check needs a logged-in user: somebody who came in by the administrator password
  // alone has no id that could be missing from the list. With "All" set everybody is let in, so
  // there is nothing to check either.
  if (CScriptObject* user = root.GetCurrentUser(); user != nullptr && !all) {
    auto listed = [&ids](int32_t id) {
      for (int32_t each : ids) {
        if (each == id) return true;
      }
      return false;
    };
    // A user's groups are a relation, read by id as the access check reads
    // them: the list keeps the user in when one of them is listed.
    const bool kept = listed(user->GetId()) ||
                      ForEachRelatedId(user, "Groups", listed);
    // Thrown before Reset and Save, so a refused list leaves both the loaded object and the file
    // as they were.
    if (!kept) throw kErrorLockOut;
  }
  // The request carries the whole new list, not a change to it: the old entries go first, and an
  // id that was not sent again loses its access. Ids are added in the order of the request.
  access.Reset();
  if (all) access.SetAll(true);
  for (int32_t id : ids) access.AddId(id);
  access.Save();
  return CValue::Null;
}

const CValue& CSystemCommands::SetAdminPassword(CValueCollection*) {
  RequireAdministrator();
  const CValue& password = Parameter("Password");
  const CValue& retype = Parameter("Retype");
  // A field missing from the request is no text and ends here with 10201; two texts that differ
  // get past this line and are refused by SetPassword with 10203.
  if (!IsText(password) || !IsText(retype)) throw kErrorBadPassword;
  CAdminAccess& access = AdminAccess();
  access.Load();
  const std::string password_text = password.AsText();
  const std::string retype_text = retype.AsText();
  // SetPassword answers 0 when there is nothing to change, as for the fillers "***************"
  // and "---------------" that stand in an untouched form; the file is then not written.
  if (access.SetPassword(password_text.c_str(), retype_text.c_str()) != 0) access.Save();
  return CValue::Null;
}

// --- maintenance window -------------------------------------------------------------------

const CValue& CSystemCommands::SetMaintenanceTime(CValueCollection*) {
  RequireAdministrator();
  const CTimeOfDay start =
      admin::MinuteTime(Parameter("SetHour").AsInt(), Parameter("SetMinute").AsInt());
  const CTimeOfDay end =
      admin::MinuteTime(Parameter("EndHour").AsInt(), Parameter("EndMinute").AsInt());
  // The mere presence of "Cancel" counts, whatever its value, as suits a submit button. The times
  // and texts are still read and passed along with it.
  const bool cancel = Parameters().Find("Cancel") != nullptr;
  const std::string message = Parameter("Text").AsText();
  const std::string zone = Parameter("SystemTimezone").AsText();
  admin::WriteMaintenanceFile(MaintenanceFilePath(), start, end, message.c_str(), zone.c_str(),
                              cancel);
  return CValue::Null;
}

// Fills the request's parameters from the maintenance file so that the page can show them in its
// form. It changes nothing stored, and so does without the administrator check.
const CValue& CSystemCommands::InitMaintenanceTime(CValueCollection*) {
  CTimeOfDay start = CTimeOfDay::Null();
  CTimeOfDay end = CTimeOfDay::Null();
  std::string message;
  std::string zone;
  admin::ReadMaintenanceFile(MaintenanceFilePath(), start, end, message, zone);
  // Both ends have to be valid before any of the four fields is set; otherwise the hours and
  // minutes that the request brought, if any, stay as they are.
  if (start.IsValid() && end.IsValid()) {
    SetParameter("SetHour", CValue(int32_t{start.hour}));
    SetParameter("SetMinute", CValue(int32_t{start.minute}));
    SetParameter("EndHour", CValue(int32_t{end.hour}));
    SetParameter("EndMinute", CValue(int32_t{end.minute}));
  }
  CValue text;
  text.SetText(message.c_str());
  SetParameter("Text", text);
  text.SetText(zone.c_str());
  // The stored zone goes out as "TimezoneDefault", whereas SetMaintenanceTime reads the chosen one
  // from "SystemTimezone"; a page has to carry it from one name to the other.
  SetParameter("TimezoneDefault", text);
  return CValue::Null;
}

// --- request services -----------------------------------------------------------------------

const CValue& CSystemCommands::TouchPersonalDatabase(CValueCollection* arguments) {
  // Checked before the administrator, so a call without an argument answers null and does not
  // raise the login page.
  if (ArgumentCount(arguments) < 1) return CValue::Null;
  RequireAdministrator();
  const int32_t user_id = arguments->Item(0).AsInt();
  // The probe opens into a database object of its own, which leaves the entry that the request
  // uses for "Personal" alone.
  CObjectDatabase scratch(kScratchGrowthUnit);
  int32_t opened = 0;
  {
    // Closes the scratch database when the block ends, also when the open throws, so the file is
    // not held longer than the probe takes.
    platform::ScopeExit close([&scratch] { scratch.Close(); });
    // A file another request holds is that user's database in use: the
    // users' list asks for every user while it holds its own databases,
    // and waiting there could close a cycle with that user's request.
    opened = Root().OpenDatabaseFileAtOnce(scratch, "Personal", CDatabaseEntry::kReadOnly, user_id,
                                           nullptr, 1);
  }
  return IntResult(opened != 0 ? 1 : 0);
}

const CValue& CSystemCommands::SwitchPersonal(CValueCollection* arguments) {
  if (ArgumentCount(arguments) < 1) return CValue::Null;
  // Anybody who may not enter administration gets nothing, not an error.
  try {
    // The check throws an error, or the name of the login page as a string; catch (...) is needed
    // to take both.
    RequireAdministrator();
  } catch (...) {
    return CValue::Null;
  }
  // Stands outside the try block, so an error in the switch itself still reaches the caller.
  admin::SwitchPersonal(arguments->Item(0).AsInt());
  return CValue::Null;
}

const CValue& CSystemCommands::ImportUserData(CValueCollection*) {
  RequireAdministrator();
  RequireOfficeWritable();
  std::vector<std::string> unknown;
  admin::ImportUserData(IntParameter("ID"), unknown);
  // The result object is a member and lives on between calls; without the clearing, a second
  // import would list the unknown groups of the first one too.
  user_data_result_.unknown_groups.RemoveAll();
  for (const std::string& name : unknown) {
    user_data_result_.unknown_groups.AddField(CUString::FromLocal(name.c_str()));
  }
  // The answer refers to the member and not to a copy, so it is good while this command object
  // lives and shows the names of the latest import.
  CValue::Result.SetObjectRef(&user_data_result_);
  return CValue::Result;
}

CScriptObject* CSystemCommands::CUserDataResult::GetObject(const char* name) {
  return NameEquals(name, "UnknownGroups") ? &unknown_groups : nullptr;
}

// Builds the link parameter anew at each call from unknown_groups. The groups "Sales" and "R&D"
// become "Sales", a line feed and "R&D", and then "&text=Sales%0AR%26D".
const CValue& CSystemCommands::CUserDataResult::GetProperty(const char* name) {
  if (!NameEquals(name, "UnknownQuery")) return CValue::Null;
  // "&text=" and the names, one a line, every byte but letters, digits and
  // "-_.~" percent-encoded, so the page's redirect can carry them: "text"
  // is the parameter a request decodes.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string names;
  int32_t position = 0;
  for (int32_t i = 0; i < unknown_groups.GetCount(); ++i) {
    // NextArg moves position on to the following field, so the fields have to be taken in order
    // and once each; the line feed goes between names, not after the last.
    CUString text = CArgList::NextArg(unknown_groups.GetFields(), position);
    if (i > 0) names += '\n';
    names += text.ToLocal();
  }
  std::string query;
  if (!names.empty()) {
    // Set just when there are names, so that without any the page can append "" and its link stays
    // as it was. The leading "&" expects a link that already has a parameter.
    query = "&text=";
    for (const char* p = names.c_str(); *p != '\0'; ++p) {
      // Bytes above 127 may be negative as plain char, which isalnum does not accept and which
      // would index before kHex; unsigned, 0xE9 gives "%E9".
      const auto c = static_cast<unsigned char>(*p);
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        query += static_cast<char>(c);
      } else {
        query += '%';
        query += kHex[c >> 4];
        query += kHex[c & 15];
      }
    }
  }
  CValue::Result.SetText(query.c_str());
  return CValue::Result;
}

const CValue& CSystemCommands::GetLocalDateTime(CValueCollection* arguments) {
  CDateTime date_time = DateTimeArgument(arguments);
  // A null date-time is not converted but still returned, so the answer has the date-time type in
  // either case and a template can test it for validity.
  if (date_time.IsValid()) ConvertToSessionZone(&date_time, "");
  return DateTimeResult(date_time);
}

const CValue& CSystemCommands::GetServerDateTime(CValueCollection* arguments) {
  CDateTime date_time = DateTimeArgument(arguments);
  if (date_time.IsValid()) ConvertToServerZone(&date_time, "");
  return DateTimeResult(date_time);
}

const CValue& CSystemCommands::GetSystemIps(CValueCollection* arguments) {
  if (ArgumentCount(arguments) < 1) return CValue::Null;
  const CValue& separator_value = arguments->Item(0);
  const std::string separator = IsText(separator_value) ? separator_value.AsText() : "";
  const std::vector<std::string> addresses = platform::GetLocalHostAddresses();
  // No address at all answers null, not an empty text.
  if (addresses.empty()) return CValue::Null;
  std::string joined;
  for (const std::string& address : addresses) {
    // The separator goes in front of each address but the first, so none trails at the end.
    if (!joined.empty()) joined += separator;
    joined += address;
  }
  return TextResult(joined);
}

const CValue& CSystemCommands::GetSessionTimeZone(CValueCollection*) {
  // The leading :: picks the global function; the bare name would find this very member, which
  // wants an argument list. The same holds for the server's zone below.
  return TextResult(::GetSessionTimeZone());
}

const CValue& CSystemCommands::GetServerTimeZone(CValueCollection*) {
  return TextResult(::GetServerTimeZone());
}

const CValue& CSystemCommands::GetOsName(CValueCollection*) {
  return TextResult("Not Implemented Yet");
}

// Arguments: the form field of the upload, the directory, the file name and, optionally, a nonzero
// number for a file of the logged-in user. With fewer than three it answers null.
const CValue& CSystemCommands::Upload(CValueCollection* arguments) {
  const int32_t count = ArgumentCount(arguments);
  if (count < 3) return CValue::Null;
  const bool per_user = count >= 4 && arguments->Item(3).AsInt() != 0;
  const std::string part = arguments->Item(0).AsText();
  const std::string directory = arguments->Item(1).AsText();
  const std::string name = arguments->Item(2).AsText();
  COffice& root = Root();
  const int32_t user_id = root.GetCurrentUserId();
  // A per-user file is filed under the user's id, and 0 means nobody is logged in; this is settled
  // before the upload is looked for, so it is the error reported when both are missing.
  if (per_user && user_id == 0) throw kErrorNotLoggedIn;
  const CUploadedFile* upload = GetRequestUploads().FindByName(part.c_str());
  if (upload == nullptr) throw kErrorUploadMissing;
  CFileQueue& queue = root.GetFileOperations().GetFileQueue();
  if (per_user) {
    // The removal is queued ahead of the write, so the old file goes before the new one comes; the
    // other way round, the removal would hit the file just written. The branch below keeps the
    // same order.
    queue.QueueRemoveById(directory.c_str(), user_id, name.c_str());
    queue.QueueWriteById(upload, directory.c_str(), user_id, name.c_str());
  } else {
    queue.QueueRemove(directory.c_str(), name.c_str(), 0, 0);
    queue.QueueWrite(upload, directory.c_str(), name.c_str(), 0, 0);
  }
  return CValue::Null;
}

const CValue& CSystemCommands::CloseDatabase(CValueCollection* arguments) {
  if (ArgumentCount(arguments) < 1) return CValue::Null;
  const std::string name = arguments->Item(0).AsText();
  // An empty or unknown name answers 0; 1 means that the database is known, not that it was
  // closed, for a POST answers 1 as well and leaves it open.
  if (name.empty()) return IntResult(0);
  COffice& root = Root();
  CDatabaseEntry* entry = root.GetDatabaseEntry(name.c_str());
  if (entry == nullptr) return IntResult(0);
  // A POST keeps its databases to the commit: closing one now would drop
  // what the request changed in it.
  if (root.IsPost() == 0) {
    // "Office" goes through the root object because the logged-in user and "Users" depend on it:
    // after CloseOffice the request has neither.
    if (NameEquals(name.c_str(), "Office")) {
      root.CloseOffice();
    } else {
      entry->database.Close();
    }
  }
  return IntResult(1);
}
