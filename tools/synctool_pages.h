// synctool's page commands: "download PAGE" and "change PAGE WORD...",
// run through the session's own page requests as the desktop control runs
// them (see synctool_main.cpp for the output forms).
#ifndef TOOLS_SYNCTOOL_PAGES_H_
#define TOOLS_SYNCTOOL_PAGES_H_

#include <ostream>
#include <string>
#include <vector>

#include "syncclient/sync_http_session.h"

namespace synctool {

// 2 for a page the tool does not know or words it cannot read (with a
// message on `errors`), else 0 when the library's result was 1 and 1 when
// it was 0 or a change failed.
int RunPageCommand(syncclient::CSyncHttpSession* session, const std::string& command,
                   const std::string& page, const std::vector<std::string>& words,
                   std::ostream& out, std::ostream& errors);

}  // namespace synctool

#endif  // TOOLS_SYNCTOOL_PAGES_H_
