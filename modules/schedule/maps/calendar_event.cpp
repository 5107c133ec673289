/*
 * Answers a schedule event's computed properties and passes every other name on to the generic
 * stored record. The answers built at read time go through the shared CValue::Result, where a
 * later one overwrites them. "Shared" and "MembersCount" both rest on one count of the participant
 * and facility lists.
 */
#include "modules/schedule/maps/calendar_event.h"

#include "modules/schedule/base/event_privacy.h"
#include "store/file/class_registry.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

TClassFactory<CCalendarEvent> factory("CalendarEvent");

// "Event", "Detail", or both joined by ":"; "--" when both are empty. Only
// the angle brackets are escaped: the title keeps every other character as
// typed, and pages print it as element content only.
void BuildTitle(const CValue& event, const CValue& detail, CUString& title) {
  if (event.IsEmpty() && detail.IsEmpty()) {
    title.AssignUTF16(u"--");
    return;
  }
  if (event.IsEmpty()) {
    title = detail.AsUString();
  } else {
    title = event.AsUString();
    if (!detail.IsEmpty()) {
      title.AppendChar(u':');
      title.Append(detail.AsUString());
    }
  }
  // The inserted "&lt;" holds no ">", so the second pass leaves the first one's output alone.
  title.ReplaceUTF16(u"<", u"&lt;");
  title.ReplaceUTF16(u">", u"&gt;");
}

}  // namespace

int32_t CCalendarEvent::CountMembers() {
  CValueCollection* users = GetValueCollection(CStoreObject::GetObject("Users"));
  if (!users) return -1;
  int32_t count = users->GetCount();
  if (CValueCollection* facilities = GetValueCollection(CStoreObject::GetObject("Facilities"))) {
    count += facilities->GetCount();
  }
  return count;
}

const CValue& CCalendarEvent::GetProperty(const char* name) {
  if (NameEquals(name, "Readable")) return MayReadEvent(*this) ? CValue::True : CValue::False;
  if (NameEquals(name, "Title")) {
    // Copies: the second read may reuse what the first answered.
    const CValue event(CStoreObject::GetProperty("Event"));
    const CValue& detail = CStoreObject::GetProperty("Detail");
    CUString title;
    BuildTitle(event, detail, title);
    CValue::Result.SetUString(title);
    return CValue::Result;
  }
  if (NameEquals(name, "LineMemo")) {
    CUString memo = CStoreObject::GetProperty("Memo").AsUString();
    // The pair goes first, so that a CRLF becomes one space; replaced singly it would leave two.
    memo.ReplaceUTF16(u"\r\n", u" ");
    memo.ReplaceChar(u'\r', u' ');
    memo.ReplaceChar(u'\n', u' ');
    CValue::Result.SetUString(memo);
    return CValue::Result;
  }
  if (NameEquals(name, "Shared")) {
    // Covers the -1 of a missing participant list as well as 0 and 1; one participant with one
    // facility is enough for the mark.
    if (CountMembers() <= 1) return CValue::Null;
    CValue::Result.SetText("+");
    return CValue::Result;
  }
  if (NameEquals(name, "MembersCount")) {
    const int32_t count = CountMembers();
    // Null keeps a missing "Users" list apart from an empty one, which can answer 0.
    if (count < 0) return CValue::Null;
    CValue::Result.SetInt(count);
    return CValue::Result;
  }
  return CStoreObject::GetProperty(name);
}
