// The line of HTML with which the calendar pages list an occurrence of the
// office calendar, written straight into the response body: a link into
// the "CalendarView" page, or, for another person's private event that the
// viewer may not see, only its time and "(Private)".
//
// The page's arguments 0 to 6 land inside the link's address: they are
// written with "&", "<", ">" and the double quote as entities, which
// leaves integers and dates as they are, and not URL-encoded, since the
// program reads query values undecoded. Argument 8 and the conflict marker
// are markup the page itself supplies and are written as they are; a page
// never puts a request value there.
#include <string>
#include <string_view>

#include "framework/office/access.h"
#include "framework/office/office.h"
#include "modules/schedule/base/event_privacy.h"
#include "modules/schedule/maps/calendar_event_view.h"
#include "modules/schedule/office_calendar/shared_calendar_map.h"
#include "platform/files/standard_output.h"
#include "store/objects/locale.h"
#include "store/objects/persistent_object.h"
#include "store/values/value_collection.h"

namespace {

enum LinkArgument : int32_t {
  kShownId = 0,
  kGroupId = 1,
  kDate = 2,
  kReturnDate = 3,
  kTopPage = 4,
  kBackPage = 5,
  kStartPage = 6,
  kLineBreak = 7,
  kFont = 8,
  kNoTime = 9,
  kLongTitle = 10,
};

const CValue& Argument(CValueCollection& arguments, int32_t position) {
  return position < arguments.GetCount() ? arguments.GetAt(position) : CValue::Null;
}

bool Given(CValueCollection& arguments, int32_t position) {
  return !Argument(arguments, position).IsEmpty();
}

// The text with each of the listed characters replaced by its entity.
std::string Escaped(std::string_view text, bool ampersand) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += ampersand ? "&amp;" : "&";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "(Private)" in the words of the page's catalog, already in its encoding.
void WritePrivateMarker(platform::OutputWriter& out) {
  const CLocale* locale = GetCurrentLocale();
  out.Write(Escaped(locale ? locale->GetMessage(kPrivateEventMarker, nullptr)
                           : std::string(kPrivateEventMarker),
                    true));
}

void WriteArgument(platform::OutputWriter& out, const char* name, const CValue& value) {
  out.Write("&");
  out.Write(name);
  out.Write("=");
  out.Write(Escaped(value.AsText(), true));
}

void WriteTimeText(platform::OutputWriter& out, CCalendarEventView& view) {
  CUString text;
  view.FormatTimeText(text);
  out.Write(text.ToLocal());
}

void WriteFontOpening(platform::OutputWriter& out, CValueCollection& arguments) {
  if (!Given(arguments, kFont)) return;
  out.Write("<font ");
  out.Write(Argument(arguments, kFont).AsText());
  out.Write(">");
}

void WriteFontClosing(platform::OutputWriter& out, CValueCollection& arguments) {
  if (Given(arguments, kFont)) out.Write("</font>");
}

void WriteLineBreak(platform::OutputWriter& out, CValueCollection& arguments) {
  if (Argument(arguments, kLineBreak).AsInt() != 0) out.Write("<br>");
}

}  // namespace

const CValue& CSharedCalendarMap::WriteEventLink(CSpotEntry* entry, CCalendarEventView* view,
                                                 CValueCollection* arguments) {
  if (!entry || !view || !arguments || arguments->GetCount() < 4) return CValue::Null;
  CPersistentObject* record = view->GetRecord();
  if (!record) return CValue::Null;
  platform::OutputWriter& out = platform::StandardOutput();
  if (entry->conflict != 0) {
    // The mark is seen; the words are what a screen reader says instead.
    out.Write("<span class=\"conflict\"><span aria-hidden=\"true\">");
    out.Write(conflict_marker_.ToLocal());
    out.Write("</span><span class=\"visually-hidden\">");
    CUString text(conflict_text_);
    const char* local = text.ToLocal();
    out.Write(Escaped(local != nullptr ? local : "", true));
    out.Write("</span></span>");
  }
  const bool is_private = IsPrivateEvent(*record);
  if (!MayReadEvent(*record)) {
    WriteHiddenLine(*view, *arguments);
  } else {
    WriteLinkLine(*view, *record, *arguments, is_private);
  }
  return CValue::Null;
}

void CSharedCalendarMap::WriteHiddenLine(CCalendarEventView& view, CValueCollection& arguments) {
  const CSpotEntry* entry = view.GetEntry();
  if (!entry->start.time.IsValid()) return;
  platform::OutputWriter& out = platform::StandardOutput();
  if (Given(arguments, kNoTime)) {
    WriteLineBreak(out, arguments);
    return;
  }
  WriteFontOpening(out, arguments);
  WriteTimeText(out, view);
  out.Write("  ");
  WritePrivateMarker(out);
  WriteFontClosing(out, arguments);
  WriteLineBreak(out, arguments);
}

void CSharedCalendarMap::WriteLinkLine(CCalendarEventView& view, CPersistentObject& record,
                                       CValueCollection& arguments, bool is_private) {
  const CSpotEntry* entry = view.GetEntry();
  const bool timed = entry->start.time.IsValid();
  platform::OutputWriter& out = platform::StandardOutput();
  if (!timed) out.Write("<li>");
  out.Write("<a href=\"qrv4.exe?page=CalendarView");
  WriteArgument(out, "id", Argument(arguments, kShownId));
  WriteArgument(out, "gid", Argument(arguments, kGroupId));
  WriteArgument(out, "date", Argument(arguments, kDate));
  out.Printf("&eid=%d", record.GetId());
  static constexpr struct {
    LinkArgument position;
    const char* name;
  } kPages[] = {{kTopPage, "tp"}, {kBackPage, "bp"}, {kStartPage, "sp"}};
  for (const auto& page : kPages) {
    if (Given(arguments, page.position)) {
      WriteArgument(out, page.name, Argument(arguments, page.position));
    }
  }
  WriteArgument(out, "bdate", Argument(arguments, kReturnDate));
  out.Write("\">");
  WriteFontOpening(out, arguments);
  if (timed && !Given(arguments, kNoTime)) {
    WriteTimeText(out, view);
    out.Write(" ");
  }
  const char* title = Given(arguments, kLongTitle) ? "LongTitle" : "Title";
  out.Write(Escaped(record.GetProperty(title).AsText(), false));
  if (entry->IsRepeating()) out.Write("*");
  out.Write(record.GetProperty("Shared").AsText());
  if (is_private) {
    out.Write(" ");
    WritePrivateMarker(out);
  }
  WriteFontClosing(out, arguments);
  out.Write("</a>");
  WriteLineBreak(out, arguments);
}
