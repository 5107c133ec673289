// calmap: the calendar sync's conversions between the desktop PIM's
// appointments and the server's calendar records, for scripts and tests.
//
//   calmap --calendar DIR [--contacts DIR] COMMAND ...
//     to-pim WORD...      a new appointment filled from a record given in
//                         synctool's key=value words ("e" may repeat), as a
//                         server-to-desktop sync makes one; prints its id
//     from-pim ID         the record made from the appointment, printed as
//                         `synctool download` prints one
//     log ID              the four texts of the appointment's log line
//     log-record WORD...  the four texts of a record's log line
//
// Ids are the appointments' entry ids, as pimtool shows them. The four
// texts (kind, title, start, end) are tab-separated, escaped as synctool
// escapes texts. Local ids are drawn from the control's registry store
// (FENWARP_REGISTRY_DIR), dates and times of log lines follow the
// control's locale settings. Without --contacts an empty contacts folder
// of its own is used and removed. Exits 0 on success, 1 when a conversion
// failed (the failure is on standard error), 2 for a command line it
// cannot run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/scope_exit.h"
#include "syncclient/sync_calendar_page.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/schedule/schedule_sync_coordinator.h"
#include "tools/synctool_pages.h"
#include "qrv_version.h"

namespace {

namespace pim = platform::pim;
using synccontrol::Appointment;
using synccontrol::CScheduleSyncCoordinatorImp;

struct UsageError {
  std::string message;
};

const char kUsage[] =
    "usage: calmap --calendar DIR [--contacts DIR] (to-pim WORD... | from-pim ID | log ID | log-record WORD...)\n"
    "       calmap --version\n";

// An empty contacts directory for the run, removed at its end.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/calmap.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw UsageError{"cannot make a temporary contacts folder"};
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

Appointment FindByEntryId(CScheduleSyncCoordinatorImp& coordinator, const std::string& id) {
  std::optional<pim::Items> items;
  if (!synccontrol::Succeeded(coordinator.GetOutlookStore()->GetCalendarItems(&items))) return nullptr;
  for (int index = items->Count(); index >= 1; --index) {
    Appointment appointment = std::dynamic_pointer_cast<pim::AppointmentItem>(items->Item(index));
    if (appointment && appointment->EntryID() == id) return appointment;
  }
  throw UsageError{"no appointment " + id};
}

syncclient::SyncCalendarRecord ReadRecord(const std::vector<std::string>& words) {
  syncclient::SyncCalendarRecord record;
  std::string message;
  if (!synctool::ReadCalendarRecordWords(words, &record, &message)) throw UsageError{message};
  return record;
}

void PrintLog(const std::unique_ptr<synccontrol::CLogReportScheduleNode>& node) {
  if (!node) return;
  std::cout << synctool::EscapeFieldText(node->kind_text) << "\t" << synctool::EscapeFieldText(node->title) << "\t"
            << synctool::EscapeFieldText(node->start_text) << "\t" << synctool::EscapeFieldText(node->end_text)
            << "\n";
}

// As a server-to-desktop sync makes an appointment of a record.
int ToPim(CScheduleSyncCoordinatorImp& coordinator, const syncclient::SyncCalendarRecord& record) {
  synccontrol::COutlookScheduleImp* store = coordinator.GetOutlookStore();
  Appointment appointment;
  int32_t local_id = -1;
  store->CreateAppointmentOfKind(&appointment, &local_id,
                                 synccontrol::GetRecordEventKind(record));
  if (!appointment) return 1;
  bool filled = synccontrol::Succeeded(coordinator.FillAppointmentFromRecord(record, appointment));
  if (filled) {
    try {
      store->SetEventKind(appointment, synccontrol::GetOutlookEventKind(appointment));
      appointment->Save();
    } catch (...) {
      synccontrol::CActivexErrorHandler::GetInstance().HandleCurrentException();
      filled = false;
    }
  }
  if (!filled) {
    // A half-filled appointment is not left behind.
    try {
      appointment->Delete();
    } catch (...) {
      synccontrol::CActivexErrorHandler::GetInstance().HandleCurrentException();
    }
    return 1;
  }
  std::cout << appointment->EntryID() << "\n";
  return 0;
}

int FromPim(CScheduleSyncCoordinatorImp& coordinator, const std::string& id) {
  Appointment appointment = FindByEntryId(coordinator, id);
  if (!appointment) return 1;
  if (appointment->IsRecurring() && coordinator.GetOutlookStore()->IsUnsupportedRecurrence(appointment)) {
    std::cerr << "calmap: the server cannot hold the recurrence of " << id << "\n";
    return 1;
  }
  syncclient::SyncCalendarRecord record;
  if (!synccontrol::Succeeded(coordinator.FillRecordFromAppointment(appointment, &record))) return 1;
  std::cout << synctool::PrintCalendarRecord(record) << "\n";
  return 0;
}

int Run(const std::string& command, const std::vector<std::string>& words) {
  CScheduleSyncCoordinatorImp coordinator;
  if (command == "log-record") {
    auto node = CScheduleSyncCoordinatorImp::MakeServerScheduleLogNode(-1, synccontrol::kServerSide,
                                                                       ReadRecord(words));
    PrintLog(node);
    return node ? 0 : 1;
  }
  if (command == "to-pim") {
    const syncclient::SyncCalendarRecord record = ReadRecord(words);
    if (!synccontrol::Succeeded(coordinator.GetOutlookStore()->Open())) return 1;
    const int result = ToPim(coordinator, record);
    coordinator.GetOutlookStore()->Close();
    return result;
  }
  if ((command == "from-pim" || command == "log") && words.size() == 1) {
    if (!synccontrol::Succeeded(coordinator.GetOutlookStore()->Open())) return 1;
    platform::ScopeExit close([&coordinator] { coordinator.GetOutlookStore()->Close(); });
    if (command == "from-pim") return FromPim(coordinator, words[0]);
    if (Appointment appointment = FindByEntryId(coordinator, words[0])) {
      auto node = CScheduleSyncCoordinatorImp::MakeOutlookScheduleLogNode(-1, -1, synccontrol::kOutlookSide,
                                                                          appointment);
      PrintLog(node);
      return node ? 0 : 1;
    }
    return 1;
  }
  throw UsageError{"unknown command or wrong arguments"};
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "calmap")) return 0;
  std::string calendar, contacts;
  int at = 1;
  try {
    for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
      const std::string option = argv[at];
      if (option == "--calendar") calendar = argv[at + 1];
      else if (option == "--contacts") contacts = argv[at + 1];
      else throw UsageError{"unknown option " + option};
    }
    if (calendar.empty() || at >= argc) throw UsageError{"a calendar folder and a command are needed"};
    if (!std::filesystem::is_directory(calendar)) throw UsageError{"no folder " + calendar};
    std::optional<TemporaryDirectory> own_contacts;
    if (contacts.empty()) {
      own_contacts.emplace();
      contacts = own_contacts->path();
    }
    synccontrol::CConnection::GetInstance().SetPimDirectories(contacts, calendar);
    const std::string command = argv[at];
    const std::vector<std::string> words(argv + at + 1, argv + argc);
    const int result = Run(command, words);
    std::cout.flush();
    return result;
  } catch (const UsageError& error) {
    std::cerr << "calmap: " << error.message << "\n" << kUsage;
    return 2;
  }
}
