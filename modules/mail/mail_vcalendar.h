// The vCalendar commands of web mail: a schedule event saved as a
// "schedule.vcs" draft file, and the text/calendar part of a received
// mail turned into the query text or the request parameters of the
// schedule's entry page (vformats/).
//
// Every operation needs a logged-in user (10102). A mail is the current
// user's personal folder element of that id, a stored "Mail" record; mail
// id 0 or anything else is 501, and so is a part that is not
// text/calendar. The entry page's parameters are values only: the page
// writes them escaped.
#ifndef MODULES_MAIL_MAIL_VCALENDAR_H_
#define MODULES_MAIL_MAIL_VCALENDAR_H_

#include <cstdint>
#include <optional>
#include <string>

class CNameValueList;
class CValue;

namespace mail {

// The draft file id of the event's vCalendar text (0 when the file could
// not be written); 501 no such event, 14309 an event without members.
int32_t SaveVCalendarDraft(int32_t event_id, const CValue& key);
// The entry page's query text of the mail's part; none when the part does
// not parse or has no start date.
std::optional<std::string> GetVCalEntryUrl(int32_t mail_id, int32_t part_id);
// Sets the entry page's parameters from the mail's part; false when the
// part does not parse.
bool OutputVCalendarValues(int32_t mail_id, int32_t part_id, CNameValueList& parameters);

}  // namespace mail

#endif  // MODULES_MAIL_MAIL_VCALENDAR_H_
