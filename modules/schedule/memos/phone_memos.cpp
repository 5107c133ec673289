#include "modules/schedule/memos/phone_memos.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "framework/module_api/memo_mail.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "framework/request/cgi_application.h"
#include "framework/templates/template.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

// The memo's texts, copied from the request parameters of the same names.
constexpr const char* kMemoFields[] = {"Whom", "Request", "Tel", "Memo", "Writer", "UID"};

COffice& LoggedInRoot() {
  COffice* root = GetRoot();
  if (!root || !root->GetCurrentUser()) throw kErrorNotLoggedIn;
  return *root;
}

// A date or time as the page reads "$name" (composite fields included);
// without a page, the parameter itself.
const CValue& Resolved(const CNameValueList& parameters, const char* name) {
  if (CTemplate* page = GetPageTemplate()) return page->ResolveVariable(name);
  return parameters.GetValue(name);
}

// The moment of the call in the server zone, and its timestamp: "MemoDate"
// and "MemoTime" taken in the session zone, else the request time.
int32_t CallMoment(const CNameValueList& parameters, CDateTime& call) {
  const CDate date = Resolved(parameters, "MemoDate").AsDate();
  const CTimeOfDay time = Resolved(parameters, "MemoTime").AsTime();
  if (date.IsValid() && time.IsValid()) {
    call = SessionToServer(date, time);
    call.SetZone(std::string());
    const int32_t stamp = call.IsValid() ? call.GetTimeStamp() : -1;
    if (stamp >= 0) return stamp;
  }
  const int32_t now = GetRoot()->GetRequestTime();
  call = CDateTime();
  call.SetTimeStamp(now);
  return now;
}

const CUString& Text(const CNameValueList& parameters, const char* name) {
  return parameters.GetValue(name).AsUString();
}

void AppendAscii(CUString& text, const char* ascii) {
  for (const char* c = ascii; *c; ++c) text.AppendChar(static_cast<char16_t>(*c));
}

// "label : value"
void AppendLabelled(CUString& text, const CUString& label, const CUString& value) {
  text.Append(label);
  AppendAscii(text, " : ");
  text.Append(value);
}

void EndLine(CUString& text) { AppendAscii(text, "\r\n"); }

// A header value with a control byte could add header lines of its own.
bool IsUsableAddress(const char* address) {
  for (const char* c = address; *c; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

void ForwardMemo(CScriptObject* user_calendar, int32_t recipient,
                 const CNameValueList& parameters, const CDateTime& call) {
  CScriptObject* user = GetCollectionMember(GetRoot()->GetObject("Users"), recipient, 0);
  CValue from;
  from.Assign(user->GetProperty("Mail"));
  CValue to;
  if (NameEquals(user_calendar->GetProperty("MemoForwardType").AsText(), "Other")) {
    to.Assign(user_calendar->GetProperty("MemoForwardAddress"));
  } else {
    to.Assign(from);
  }
  if (!IsUsableAddress(from.AsText()) || !IsUsableAddress(to.AsText())) return;
  // The recipient reads the mail where they are: the call's moment in
  // their zone, not the server's nor that of whoever took the call.
  CDateTime shown;
  const int32_t stamp = call.GetTimeStamp();
  CCgiApplication* program = GetProgramObject();
  const std::string zone = program != nullptr ? program->UserZoneText(user)
                                              : ZoneTextOfUser(user, GetRoot(), "");
  // The empty text (no zone anywhere, no program) is the server's.
  if (stamp < 0 || zone.empty() || !shown.SetTimeStampInZone(stamp, zone)) shown = call;
  const CUString subject = MemoMailSubject(parameters);
  const CUString body = MemoMailBody(parameters, shown);
  try {
    SendMemoMail(user, from, to, subject, body);
  } catch (...) {
    // No server, no account, a refused connection: the memo is kept
    // whatever became of its mail.
  }
}

}  // namespace

CUString MemoMailSubject(const CNameValueList& parameters) {
  CUString subject(Text(parameters, "Title"));
  AppendAscii(subject, " : ");
  const CUString& whom = Text(parameters, "Whom");
  if (whom.IsEmpty()) {
    subject.Append(Text(parameters, "TitleNone"));
  } else {
    subject.Append(whom);
    AppendAscii(subject, " ");
    subject.Append(Text(parameters, "TitleWhom"));
  }
  subject.ReplaceChar(u'\r', u' ');
  subject.ReplaceChar(u'\n', u' ');
  return subject;
}

CUString MemoMailBody(const CNameValueList& parameters, const CDateTime& call) {
  CUString body;
  CUString when;
  // The day and the time of day: two calls of one day must be told apart.
  FormatLocaleDateTime("DateTimeLongFormat", call, when);
  AppendLabelled(body, Text(parameters, "TitleTime"), when);
  EndLine(body);
  EndLine(body);
  // One item a line, so that no two run together.
  const CUString& whom = Text(parameters, "Whom");
  if (!whom.IsEmpty()) {
    body.Append(whom);
    AppendAscii(body, " ");
    body.Append(Text(parameters, "TitleWhom"));
    EndLine(body);
  }
  const CUString& request = Text(parameters, "Request");
  if (!request.IsEmpty()) {
    body.Append(request);
    EndLine(body);
  }
  const CUString& tel = Text(parameters, "Tel");
  if (!tel.IsEmpty()) {
    AppendLabelled(body, Text(parameters, "TitleTel"), tel);
    EndLine(body);
  }
  const CUString& memo = Text(parameters, "Memo");
  if (!memo.IsEmpty()) {
    AppendLabelled(body, Text(parameters, "TitleMemo"), memo);
    EndLine(body);
  }
  const CUString& writer = Text(parameters, "Writer");
  if (!writer.IsEmpty()) {
    EndLine(body);
    AppendLabelled(body, Text(parameters, "TitleWriter"), writer);
    EndLine(body);
  }
  return body;
}

int32_t AddPhoneMemo(int32_t recipient, const CNameValueList& parameters) {
  COffice& root = LoggedInRoot();
  // A memo for an id that is no user would be kept where nobody reads it.
  if (!GetObjectCollection(root.GetObject("Users")) ||
      !GetObjectCollection(root.GetObject("Users"))->Contains(recipient)) {
    throw kErrorObjectNotFound;
  }
  CScriptObject* user_calendar = GetUserCalendar(recipient);
  CScriptObject* memos =
      GetChildObject(user_calendar, "Memos", kInterfaceObjectCollection, "List");
  CScriptObject* memo = CreateObjectIn("Object", user_calendar);
  if (GetObjectCollection(memos)->Add(memo) == 0) throw kErrorObjectNotCreated;
  for (const char* name : kMemoFields) memo->SetProperty(name, parameters.GetValue(name));

  CDateTime call;
  CValue stamp;
  stamp.SetTimeStamp(CallMoment(parameters, call));
  memo->SetProperty("CTime", stamp);

  const int64_t unread = int64_t{user_calendar->GetProperty("UnreadMemos").AsInt()} + 1;
  const int64_t counted =
      unread < 0 ? 0 : std::min<int64_t>(unread, std::numeric_limits<int32_t>::max());
  user_calendar->SetProperty("UnreadMemos", CValue(static_cast<int32_t>(counted)));

  if (user_calendar->GetProperty("MemoForward").AsInt() != 0) {
    ForwardMemo(user_calendar, recipient, parameters, call);
  }
  return memo->GetId();
}

int32_t SetMemoForwarding(int32_t flag, const CValue& type, const CValue& address) {
  COffice& root = LoggedInRoot();
  CScriptObject* user_calendar = GetUserCalendar(root.GetCurrentUserId());
  CheckEditStamp(user_calendar);
  user_calendar->SetProperty("MemoForward", CValue(flag));
  user_calendar->SetPropertyText("MemoForwardType", type.AsText());
  user_calendar->SetPropertyText("MemoForwardAddress", address.AsText());
  CountChange(user_calendar);
  return 1;
}
