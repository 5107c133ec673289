// synctool's page commands: "download PAGE" and "change PAGE WORD...",
// run through the session's own page requests as the desktop control runs
// them (see synctool_main.cpp for the output forms).
#ifndef TOOLS_SYNCTOOL_PAGES_H_
#define TOOLS_SYNCTOOL_PAGES_H_

#include <ostream>
#include <string>
#include <vector>

#include "syncclient/sync_calendar_page.h"
#include "syncclient/sync_http_session.h"

namespace synctool {

// 2 for a page the tool does not know or words it cannot read (with a
// message on `errors`), else 0 when the library's result was 1 and 1 when
// it was 0 or a change failed.
int RunPageCommand(syncclient::CSyncHttpSession* session, const std::string& command,
                   const std::string& page, const std::vector<std::string>& words,
                   std::ostream& out, std::ostream& errors);

// A text as the tool's lines show it: tab, line feed and backslash as
// \t, \n and \\.
std::string EscapeFieldText(const std::string& text);
// The "record" line `download` prints of a calendar record.
std::string PrintCalendarRecord(const syncclient::SyncCalendarRecord& record);
// Applies key=value words, as `change` takes them, to a calendar record;
// false, with a message, at the first word it cannot read.
bool ReadCalendarRecordWords(const std::vector<std::string>& words, syncclient::SyncCalendarRecord* record,
                             std::string* message);

}  // namespace synctool

#endif  // TOOLS_SYNCTOOL_PAGES_H_
