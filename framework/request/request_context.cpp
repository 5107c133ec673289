#include "framework/request/request_context.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/cgi/cgi_environment.h"
#include "framework/cgi/cgi_request.h"
#include "framework/cgi/content_headers.h"
#include "framework/cgi/header_writer.h"
#include "framework/cgi/request_parameters.h"
#include "framework/credentials/credentials_errors.h"
#include "framework/credentials/password_digest.h"
#include "framework/files/database_entry.h"
#include "framework/files/error_detail.h"
#include "framework/formats/file_encoding.h"
#include "framework/formats/mime_type.h"
#include "framework/output/html_output.h"
#include "framework/request/cgi_application.h"
#include "framework/templates/template.h"
#include "platform/files/byte_range.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "platform/files/standard_output.h"
#include "platform/time/http_date.h"
#include "platform/time/time_zone.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"

CRequestContext::CRequestContext() : paths_(CFilePaths::InProgramFileDirectory()) {
  SetRequestTime();
}

CRequestContext::~CRequestContext() = default;

CObjectDatabase* CRequestContext::GetDatabase(const char*) { return nullptr; }

CDatabaseEntry* CRequestContext::GetDatabaseEntry(const char*) { return nullptr; }

CScriptObject* CRequestContext::CreateDatabaseObject(const char*, const char*) { return nullptr; }

CPersistentObject* CRequestContext::GetDatabaseObject(int32_t object_id,
                                                      const char* database_name,
                                                      int32_t user_id) {
  CDatabaseEntry* entry = GetDatabaseEntry(database_name);
  if (!entry) return nullptr;
  if (!entry->database.IsOpen() && !OpenDatabase(*entry, user_id, nullptr, 1)) return nullptr;
  return entry->database.LoadObject(object_id);
}

void CRequestContext::Commit() { file_operations_.Run(); }

void CRequestContext::CloseAll() {}

int32_t CRequestContext::FormatMailLink(std::string&, const char*) { return 0; }

int32_t CRequestContext::FormatUrlLink(std::string&, const char*) { return 0; }

int32_t CRequestContext::WriteCsvLineBreak() { return 0; }

int32_t CRequestContext::CanAccess(CScriptObject*, const char*) { return 1; }

void CRequestContext::PrepareRefusedFormView() {}

int32_t CRequestContext::IsColoredHoliday(const CDate& date) {
  return holiday_ != 0 ? CTemplateRoot::IsColoredHoliday(date) : 0;
}

void CRequestContext::SetRequestTime() { SetRequestTime(platform::CurrentTimeStamp()); }

void CRequestContext::SetRequestTime(int32_t time_stamp) {
  request_time_ = time_stamp;
  request_date_time_.SetTimeStamp(request_time_);
}

int32_t CRequestContext::IsPost() const {
  const CCgiApplication* program = GetProgramObject();
  return program ? program->IsPost() : 0;
}

const CCgiRequest& CRequestContext::GetRequest() const {
  static const CCgiRequest none;
  return request_ != nullptr ? *request_ : none;
}

void CRequestContext::SetRequest(const CCgiRequest* request) { request_ = request; }

void CRequestContext::SetProgramDirectory(const std::string& directory) {
  paths_.SetProgramDirectory(directory);
}

std::string CRequestContext::BuildDatabasePath(const char* name, int32_t id,
                                                const char* extension) const {
  std::string path;
  if (!name || !paths_.BuildDatabasePath(path, name, id, extension)) return std::string();
  return path;
}

void CRequestContext::PrepareDatabaseFiles() {
  database_files_.SetPost(IsPost() != 0);
  database_files_.SetBackup(backup_ != 0);
  database_files_.SetRestore(restore_ != 0);
  // The database being opened and a refusal's cause are the error page's.
  database_files_.SetParameterList(&GetErrorDetail().values);
}

void CRequestContext::BeforeOpeningDatabase(CDatabaseEntry&) {}

bool CRequestContext::OpensOutOfOrder(const CDatabaseEntry&) { return false; }

void CRequestContext::WaitsOutOfOrder(CDatabaseEntry&) {}

void CRequestContext::ReleaseReadDatabases() {}

int32_t CRequestContext::BookkeepingOpen(const CDatabaseEntry&) { return kNoBookkeeping; }

int32_t CRequestContext::OpenDatabase(CDatabaseEntry& entry, int32_t id, const char* extension,
                                      int32_t mirror_check) {
  if (!entry.database.IsOpen()) {
    // First, so that a run that reads other users' databases before its
    // own does so before the bookkeeping open of its own below too.
    BeforeOpeningDatabase(entry);
  }
  if (!entry.database.IsOpen()) {
    switch (BookkeepingOpen(entry)) {
      case kBookkeeping: {
        // A reader's hold (a backup, another view) never makes a view wait:
        // its bookkeeping is left for a later request instead.
        PrepareDatabaseFiles();
        int32_t opened = database_files_.OpenDatabaseFile(
            entry.database, entry.name, entry.open_mode, id, extension, false, mirror_check != 0,
            true);
        if (opened != CDatabaseFiles::kHeldElsewhere) return opened;
        opened = database_files_.OpenDatabaseFile(entry.database, entry.name, kOpenReadOnly, id,
                                                  extension, false, mirror_check != 0, true);
        if (opened != CDatabaseFiles::kHeldElsewhere) return opened;
        // A writer holds it: waited for as before.
        break;
      }
      case kBookkeepingWithoutRoom:
        return OpenDatabaseFile(entry.database, entry.name, kOpenReadOnly, id, extension, 0,
                                mirror_check);
      default:
        break;
    }
    if (OpensOutOfOrder(entry)) {
      PrepareDatabaseFiles();
      const int32_t opened = database_files_.OpenDatabaseFile(
          entry.database, entry.name, entry.open_mode, id, extension, false, mirror_check != 0,
          true);
      if (opened != CDatabaseFiles::kHeldElsewhere) return opened;
      WaitsOutOfOrder(entry);
    }
  }
  return OpenDatabaseFile(entry.database, entry.name, entry.open_mode, id, extension, 0,
                          mirror_check);
}

int32_t CRequestContext::OpenDatabaseFile(CObjectDatabase& database, const char* name,
                                          int32_t open_mode, int32_t id,
                                          const char* extension, int32_t name_is_path,
                                          int32_t mirror_check) {
  PrepareDatabaseFiles();
  return database_files_.OpenDatabaseFile(database, name, open_mode, id, extension,
                                          name_is_path != 0, mirror_check != 0);
}

int32_t CRequestContext::OpenDatabaseFileAtOnce(CObjectDatabase& database, const char* name,
                                                int32_t open_mode, int32_t id,
                                                const char* extension, int32_t mirror_check) {
  PrepareDatabaseFiles();
  return database_files_.OpenDatabaseFile(database, name, open_mode, id, extension, false,
                                          mirror_check != 0, true);
}

void CRequestContext::CreateDatabaseFile(CObjectDatabase& database, const char* name, int32_t id,
                                         const char* extension) {
  PrepareDatabaseFiles();
  database_files_.CreateDatabaseFile(database, name, id, extension);
}

bool CRequestContext::RemoveDatabaseFile(const std::string& path, bool with_mirror) {
  return database_files_.RemoveDatabaseFile(path, with_mirror);
}

// --- "System" ------------------------------------------------------------------

namespace {

const CValue& TextValue(const char* text) {
  CValue::Result.SetText(text);
  return CValue::Result;
}

const CValue& IntValue(int32_t value) {
  CValue::Result.SetInt(value);
  return CValue::Result;
}

int32_t ArgumentCount(CValueCollection* arguments) {
  return arguments != nullptr ? arguments->GetCount() : 0;
}

// Bytes that would end or change a URL inside an attribute become %XX.
std::string UrlPart(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || std::strchr("\"<>&'#?%+\\", c) != nullptr) {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

const char* ProgramFileNameText() {
  const CCgiApplication* program = GetProgramObject();
  const char* name = program != nullptr ? program->GetProgramFileName() : nullptr;
  return name != nullptr ? name : "";
}

}  // namespace

std::string ByteSizeText(int64_t bytes) {
  constexpr int64_t kKiB = 1024;
  constexpr int64_t kMiB = 1024 * kKiB;
  constexpr int64_t kGiB = 1024 * kMiB;
  struct Unit {
    int64_t size;
    const char* name;
  };
  for (const Unit unit : {Unit{kGiB, "GiB"}, Unit{kMiB, "MiB"}, Unit{kKiB, "KiB"}}) {
    if (bytes < unit.size) continue;
    // Whole units as they are; otherwise one decimal, rounded down, so the
    // size named is never more than the limit.
    const int64_t tenths = bytes * 10 / unit.size;
    std::string text = std::to_string(tenths / 10);
    if (bytes % unit.size != 0 && tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " " + unit.name;
  }
  return std::to_string(bytes) + " B";
}

const CValue& CRequestContext::GetProperty(const char* name) {
  // The request time as a timestamp: what stored times ("ATime" of a
  // personal folder element) are kept as, whatever the session zone.
  if (NameEquals(name, "RequestTime")) {
    CValue::Result.SetTimeStamp(request_time_);
    return CValue::Result;
  }
  if (NameEquals(name, "TimeStamp") || NameEquals(name, "DateTime")) {
    CDateTime now = request_date_time_;
    now.ToSessionZone();
    CValue::Result.SetDateTime(now);
    return CValue::Result;
  }
  if (NameEquals(name, "Locale")) {
    CLocale* locale = GetCurrentLocale();
    return TextValue(locale != nullptr ? locale->GetName().c_str() : "");
  }
  // The HTTP charset name of the current locale, for the page's own
  // <meta charset>: it must name what the header names.
  if (NameEquals(name, "Charset")) {
    CLocale* locale = GetCurrentLocale();
    return TextValue(locale != nullptr ? locale->FindBuiltinInfo() : "");
  }
  if (NameEquals(name, "SessionTimezone")) return TextValue(GetSessionTimeZone().c_str());
  if (NameEquals(name, "ServerTimezone")) return TextValue(GetServerTimeZone().c_str());
  // The zone of a user who has none of their own: the office's, else the
  // program's default.
  if (NameEquals(name, "OfficeTimezone")) {
    CCgiApplication* program = GetProgramObject();
    return TextValue(program != nullptr ? program->UserZoneText(nullptr).c_str() : "");
  }
  // The upload cap in bytes, and as the forms and refusals name it.
  if (NameEquals(name, "UploadLimit") || NameEquals(name, "UploadLimitText")) {
    CCgiApplication* program = GetProgramObject();
    const int64_t limit =
        program != nullptr ? program->GetMaxBodyLength() : CCgiApplication::kDefaultMaxBodyLength;
    if (NameEquals(name, "UploadLimit")) return IntValue(static_cast<int32_t>(limit));
    return TextValue(ByteSizeText(limit).c_str());
  }
  if (NameEquals(name, "IsPost")) return IsPost() ? CValue::True : CValue::False;
  if (NameEquals(name, "Server")) return TextValue(ProgramFileNameText());
  if (NameEquals(name, "Error")) return IntValue(error_code_);
  if (NameEquals(name, "ErrorLine")) {
    if (error_line_ != 0) return IntValue(error_line_);
    return TextValue("[not available. error might occur in included file]");
  }
  if (NameEquals(name, "Version")) return TextValue(version_.c_str());
  if (NameEquals(name, "Build")) return TextValue(build_.c_str());
  if (NameEquals(name, "DiskFreeSpace")) {
    int32_t bytes = 0;
    if (!GetDiskFreeSpaceBytes(bytes)) return CValue::Null;
    return IntValue(bytes);
  }
  return CValue::Null;
}

void CRequestContext::SetProperty(const char* name, const CValue& value) {
  TemplateOutputModes& modes = GetTemplateOutputModes();
  // Once the answer is a page, its values stay escaped for HTML: a CSV or
  // file switch then would print stored text into the page as it stands.
  const CCgiApplication* program = GetProgramObject();
  const int32_t raw_allowed = program == nullptr || program->IsMarkupAnswer() == 0 ? 1 : 0;
  if (NameEquals(name, "Holiday")) {
    holiday_ = value.AsInt();
  } else if (NameEquals(name, "CSV")) {
    modes.csv = value.AsInt() != 0 ? raw_allowed : 0;
    SetDownloadCsv(modes.csv != 0);
  } else if (NameEquals(name, "Download")) {
    // A file for the user (an export), written whole in one encoding once
    // its header block is out; never a page.
    if (value.AsInt() != 0 && raw_allowed != 0 && program != nullptr &&
        program->IsHeaderWritten() != 0) {
      BeginDownload(modes.csv != 0 && modes.csv_sync == 0);
    }
  } else if (NameEquals(name, "CSVSync")) {
    modes.csv_sync = value.AsInt() != 0 ? raw_allowed : 0;
  } else if (NameEquals(name, "File")) {
    modes.file = value.AsInt() != 0 ? raw_allowed : 0;
  } else if (NameEquals(name, "Error")) {
    error_code_ = value.AsInt();
  } else if (NameEquals(name, "Locale")) {
    SetCurrentLocale(value.AsText());
  }
}

CScriptObject* CRequestContext::GetObject(const char* name) {
  if (NameEquals(name, "Cookie")) return &cookie_;
  if (NameEquals(name, "Env")) return &env_;
  if (NameEquals(name, "Week")) return &week_;
  if (NameEquals(name, "Month")) return &month_;
  if (NameEquals(name, "Year")) return &year_;
  return nullptr;
}

namespace {

// The markup of the tz names as options in one group per region (the part
// before the first "/"), each labelled with the rest of its name. The names
// hold only letters, digits and "_-+./", so they need no escaping.
std::string ZoneNameOptions(const std::string& chosen) {
  std::string markup;
  std::string region;
  for (const std::string& zone : platform::SystemZoneNames()) {
    const size_t slash = zone.find('/');
    const std::string own_region = zone.substr(0, slash);
    if (own_region != region) {
      if (!region.empty()) markup += "</optgroup>\n";
      region = own_region;
      markup += "<optgroup label=\"" + region + "\">\n";
    }
    std::string label = zone.substr(slash + 1);
    std::replace(label.begin(), label.end(), '_', ' ');
    markup += "<option value=\"" + zone + "\"" + (zone == chosen ? " selected" : "") + ">" +
              label + "</option>\n";
  }
  if (!region.empty()) markup += "</optgroup>\n";
  return markup;
}

}  // namespace

const CValue& CRequestContext::Invoke(const char* name, CValueCollection* arguments) {
  const int32_t count = ArgumentCount(arguments);
  CCgiApplication* program = GetProgramObject();
  if (NameEquals(name, "Redirect")) {
    if (count >= 1 && program != nullptr) program->SetRedirectTarget(arguments->Item(0).AsText());
    return CValue::Null;
  }
  if (NameEquals(name, "FileLink")) return WriteFileLink(arguments);
  // The tz names of the system's tzdata as the options of a zone list,
  // grouped by region, the one equal to argument 0 chosen; and whether a
  // text is one of them.
  if (NameEquals(name, "ZoneNameOptions")) {
    return TextValue(ZoneNameOptions(count >= 1 ? arguments->Item(0).AsText() : "").c_str());
  }
  if (NameEquals(name, "IsZoneName")) {
    const std::vector<std::string>& names = platform::SystemZoneNames();
    const std::string text = count >= 1 ? arguments->Item(0).AsText() : "";
    return std::binary_search(names.begin(), names.end(), text) ? CValue::True : CValue::False;
  }
  // An hour and a minute as the viewer's clock writes them (ClockText).
  if (NameEquals(name, "ClockText")) {
    if (count < 1 || arguments->Item(0).IsEmpty()) return CValue::Null;
    const int32_t hour = arguments->Item(0).AsInt();
    const int32_t minute = count >= 2 ? arguments->Item(1).AsInt() : 0;
    if (hour < 0 || hour > 24 || minute < 0 || minute > 59) return CValue::Null;
    return TextValue(ClockText(hour, minute).c_str());
  }
  if (NameEquals(name, "ContentType")) {
    // The type, and for a file the page sends the name it is saved under.
    if (program == nullptr) return CValue::Null;
    if (count == 0) {
      program->WriteHeader(nullptr);
    } else {
      program->WriteDeclaredHeader(arguments->Item(0).AsText(),
                                   count >= 2 ? arguments->Item(1).AsText() : "");
    }
    return CValue::Null;
  }
  if (NameEquals(name, "CreateObject")) {
    if (count != 2) return CValue::Null;
    const std::string class_name = arguments->Item(0).AsText();
    CScriptObject* object = CreateDatabaseObject(class_name.c_str(), arguments->Item(1).AsText());
    if (object == nullptr) return CValue::Null;
    CValue::Result.SetObjectRef(object);
    return CValue::Result;
  }
  if (NameEquals(name, "GetObject")) {
    if (count < 2) return CValue::Null;
    const int32_t user_id = count >= 3 ? arguments->Item(2).AsInt() : 0;
    const int32_t object_id = arguments->Item(0).AsInt();
    CPersistentObject* object =
        GetDatabaseObject(object_id, arguments->Item(1).AsText(), user_id);
    if (object == nullptr) return CValue::Null;
    CValue::Result.SetObjectRef(object);
    return CValue::Result;
  }
  if (NameEquals(name, "GetParameter")) {
    CTemplate* page = GetPageTemplate();
    if (count != 1 || page == nullptr) return CValue::Null;
    const std::string parameter = arguments->Item(0).AsText();
    return page->ResolveVariable(parameter.c_str());
  }
  // Whether a pair of the name carries the value: a refilled form ticks
  // the boxes of a list ("GID" once per group) as they were sent.
  if (NameEquals(name, "HasParameterValue")) {
    if (count != 2) return CValue::False;
    const CNameValueList& parameters = GetRequestParameters();
    const std::string parameter = arguments->Item(0).AsText();
    const std::string wanted = arguments->Item(1).AsText();
    for (int32_t at = 0; at < parameters.GetCount(); ++at) {
      const CNameValuePair* pair = parameters.GetAt(at);
      if (pair && NameEquals(pair->name.c_str(), parameter.c_str()) && wanted == pair->value.AsText()) {
        return CValue::True;
      }
    }
    return CValue::False;
  }
  if (NameEquals(name, "SetParameter")) {
    if (count != 2) return CValue::Null;
    CNameValueList& parameters = GetRequestParameters();
    const std::string parameter = arguments->Item(0).AsText();
    CNameValuePair* pair = parameters.Find(parameter.c_str());
    if (pair == nullptr) pair = parameters.AddNamed(parameter.c_str());
    pair->value = arguments->Item(1);
    return CValue::Null;
  }
  if (NameEquals(name, "TimeColor")) {
    if (count != 1) return CValue::Null;
    const int32_t hour = arguments->Item(0).AsInt();
    if (hour >= 6 && hour <= 11) return TextValue("#E0E0E0");
    if (hour >= 12 && hour <= 17) return TextValue("#D2D2D2");
    return TextValue("#BBBBBB");
  }
  if (NameEquals(name, "TimeSpan")) {
    const int32_t minutes = count >= 1 ? arguments->Item(0).AsInt() : 0;
    return IntValue(minutes > 0 ? 60 / minutes : 2);
  }
  if (NameEquals(name, "SetPassword")) {
    if (count < 3) return CValue::Null;
    CScriptObject* user = arguments->Item(0).AsObject();
    if (user == nullptr) return CValue::Null;
    if (arguments->Item(1).GetType() != CValue::kUString ||
        arguments->Item(2).GetType() != CValue::kUString) {
      throw kErrorBadPassword;
    }
    const std::string password = arguments->Item(1).AsText();
    SetPasswordDigest(user, password.c_str(), arguments->Item(2).AsText());
    return CValue::Null;
  }
  return CValue::Null;
}

const CValue& CRequestContext::WriteFileLink(CValueCollection* arguments) {
  const int32_t count = ArgumentCount(arguments);
  if (count < 2) return CValue::Null;
  CScriptObject* file = arguments->Item(0).AsObject();
  if (file == nullptr) return CValue::Null;
  const int32_t inline_image = count >= 3 ? arguments->Item(2).AsInt() : 0;
  const int32_t no_type = count >= 4 ? arguments->Item(3).AsInt() : 0;
  const std::string attachment = count >= 5 ? arguments->Item(4).AsText() : "";
  const std::string page = std::string(arguments->Item(1).AsText()) + "Download";
  const std::string file_name = file->GetProperty("FileName").AsText();
  std::string main_type = file->GetProperty("Type").AsText();
  std::string subtype = file->GetProperty("SubType").AsText();
  const std::string id = std::to_string(file->GetId());
  const std::string program = ProgramFileNameText();

  // Names and types are stored data: they reach the link only encoded, so
  // they can neither leave the attribute nor add query keys.
  const std::string name_part = UrlPart(file_name);
  const std::string query_tail = "&id=" + id + "&aid=" + UrlPart(attachment) + "&ct=1";
  std::string html;
  std::string type_text;
  auto link = [&](const std::string& type, const std::string& sub) {
    const std::string url = program + "/" + name_part + "?page=" + UrlPart(page) +
                            "&type=" + UrlPart(type) + "&subtype=" + UrlPart(sub) + query_tail +
                            "&filename=" + name_part;
    html = "<a href=\"" + MarkupText(url) + "\" target=\"_top\">" +
           IsolatedNameMarkup(file->GetProperty("FileName").AsUString(), MarkupText) + "</a>";
  };
  if (inline_image != 0 && main_type == "image" &&
      (subtype == "gif" || subtype == "jpeg" || subtype == "pjpeg")) {
    const std::string url = program + "?page=" + UrlPart(page) + "&type=" + main_type +
                            "&subtype=" + subtype + query_tail;
    html = "<img src=\"" + MarkupText(url) + "\">";
  } else if (!main_type.empty() && subtype != "richtext" && subtype != "octet-stream") {
    link(main_type, subtype);
    type_text = main_type + "/" + subtype;
  } else {
    static CMimeType guessed;
    guessed.FromFileName(file_name.c_str());
    if (guessed.set != 0 && !guessed.main_type.empty() && !guessed.subtype.empty()) {
      link(guessed.main_type, guessed.subtype);
      type_text = guessed.main_type + "/" + guessed.subtype;
    } else {
      link("application", "octet-stream");
    }
  }
  platform::OutputWriter& out = platform::StandardOutput();
  out.Write(html);
  if (no_type == 0 && !type_text.empty()) out.Write(" (" + type_text + ")");
  if (type_text.empty()) return CValue::Null;
  return TextValue(type_text.c_str());
}

void CRequestContext::SendStoredFile(const std::string& main_type, const std::string& subtype,
                                     const std::string& directory, const std::string& id,
                                     const std::string& file_name, const std::string& shown_name) {
  if (id.empty() && file_name.empty()) return;
  for (const std::string* part : {&directory, &id, &file_name}) {
    if (part->find("..") != std::string::npos) return;
  }
  for (const std::string* part : {&id, &file_name}) {
    if (part->find_first_of("/\\") != std::string::npos) return;
  }
  CPathParts parts;
  size_t start = 0;
  while (start <= directory.size()) {
    const size_t end = std::min(directory.find_first_of("/\\", start), directory.size());
    // An empty part is a doubled separator, as the file system reads it.
    if (end > start) parts.push_back(directory.substr(start, end - start));
    start = end + 1;
  }
  if (!id.empty()) parts.push_back(id);
  if (!file_name.empty()) parts.push_back(file_name);
  std::string path;
  if (!paths_.BuildFilePath(parts, path, false)) return;

  std::string type = main_type.empty() ? "text/plain" : main_type;
  if (!main_type.empty() && !subtype.empty()) type += "/" + subtype;
  platform::OutputWriter& out = platform::StandardOutput();
  CCgiApplication* program = GetProgramObject();
  // After a header of its own the page has begun an answer of another
  // kind; the file is not appended to it.
  if (program != nullptr && program->IsHeaderWritten() != 0) return;
  platform::File file;
  platform::FileOpenMode mode;
  mode.share = platform::FileShare::kDenyWrite;
  const bool opened = file.Open(path, mode);
  // The length goes out with the header, so a browser shows the progress
  // and knows a cut download from a whole one; a validator and a single
  // range let it resume one.
  CHeaderLineList lines;
  platform::ByteRange range;
  uint64_t size = 0;
  if (opened) {
    size = static_cast<uint64_t>(file.Seek(0, platform::SeekOrigin::kEnd));
    file.Seek(0, platform::SeekOrigin::kBegin);
    const platform::FileStatus status = platform::GetFileStatus(path);
    const std::string modified = platform::HttpDateText(status.modified.seconds);
    const std::string tag = "\"" + std::to_string(size) + "-" +
                            std::to_string(status.modified.seconds) + "." +
                            std::to_string(status.modified.nanoseconds) + "\"";
    // A range of a file that changed since the client's part would splice
    // two files: without a matching validator the whole file goes.
    if (!IsPost()) {
      const CCgiRequest& request = GetRequest();
      const std::string asked(request.Get("HTTP_RANGE"));
      const std::string condition(request.Get("HTTP_IF_RANGE"));
      range = platform::RequestedRange(request.Has("HTTP_RANGE") ? asked.c_str() : nullptr,
                                       request.Has("HTTP_IF_RANGE") ? condition.c_str() : nullptr,
                                       size, tag, modified);
    }
    if (range.kind == platform::ByteRange::Kind::kPartial) {
      lines.emplace_back("Status", "206 Partial Content");
      lines.emplace_back("Content-Range", platform::ContentRangeValue(range, size));
      lines.emplace_back("Content-Length", std::to_string(range.last - range.first + 1));
    } else if (range.kind == platform::ByteRange::Kind::kUnsatisfiable) {
      lines.emplace_back("Status", "416 Range Not Satisfiable");
      lines.emplace_back("Content-Range", platform::ContentRangeValue(range, size));
      lines.emplace_back("Content-Length", "0");
    } else {
      lines.emplace_back("Content-Length", std::to_string(size));
    }
    lines.emplace_back("Accept-Ranges", "bytes");
    lines.emplace_back("Last-Modified", modified);
    lines.emplace_back("ETag", tag);
  }
  out.SetDiscard(false);
  // A stored file streams: held whole, a large one would wait for its last
  // byte in a second copy before the client saw its first.
  out.ReleaseHold();
  out.SetBinary(true);
  const CContentHeader header{type, shown_name, false, ""};
  if (program != nullptr ? program->WriteContentHeader(header, lines)
                         : WriteContentHeaderBlock(header, lines)) {
    if (opened && range.kind != platform::ByteRange::Kind::kUnsatisfiable) {
      uint64_t left = size;
      if (range.kind == platform::ByteRange::Kind::kPartial) {
        file.Seek(static_cast<int64_t>(range.first), platform::SeekOrigin::kBegin);
        left = range.last - range.first + 1;
      }
      std::vector<char> block(64 * 1024);
      while (left > 0) {
        const size_t read = file.Read(block.data(), std::min<uint64_t>(left, block.size()));
        if (read == 0) break;
        out.Write(block.data(), read);
        left -= read;
      }
    }
  }
  out.Flush();
  out.SetBinary(false);
}
