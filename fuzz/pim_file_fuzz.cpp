// The desktop PIM stand-in's item files, as other tools may leave them: the
// input is read as a vCard and as an iCalendar file, every value of the
// items read, patterns, occurrences and exceptions asked for, and each item
// saved and read again twice.
//
// What the stand-in writes it must read back as it wrote it: a second
// round trip that changes a value would change items at every sync.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/pim/application.h"
#include "platform/pim/pim_error.h"
#include "store/base/scratch_dir.h"

namespace pim = platform::pim;

namespace {

// Every value the model answers for the item, as one text.
std::string Describe(const std::shared_ptr<pim::Item>& item) {
  std::string out = item->EntryID() + "|";
  if (auto contact = std::dynamic_pointer_cast<pim::ContactItem>(item)) {
    for (const char* name : pim::kContactPropertyNames) out += contact->Get(name) + "|";
    pim::UserProperties properties = contact->GetUserProperties();
    for (int i = 1; i <= properties.Count(); ++i)
      out += properties.Item(i)->Name() + "=" + properties.Item(i)->ValueText() + "|";
  } else if (auto list = std::dynamic_pointer_cast<pim::DistListItem>(item)) {
    out += list->DLName();
  } else if (auto appointment = std::dynamic_pointer_cast<pim::AppointmentItem>(item)) {
    out += appointment->Subject() + "|" + appointment->Body() + "|" + appointment->Location() + "|" +
           std::to_string(appointment->Start()) + "|" + std::to_string(appointment->Duration()) + "|" +
           std::to_string(appointment->AllDayEvent()) + std::to_string(appointment->Sensitivity());
    if (appointment->IsRecurring()) {
      auto pattern = appointment->GetRecurrencePattern();
      out += "|" + std::to_string(pattern->RecurrenceType());
      if (pattern->RecurrenceType() != pim::kUnsupportedRule) {
        out += "," + std::to_string(pattern->Interval()) + "," + std::to_string(pattern->DayOfWeekMask()) + "," +
               std::to_string(pattern->PatternEndDate());
        try {
          (void)pattern->GetOccurrence(appointment->Start());
        } catch (const pim::PimError&) {
        }
      }
      pim::Exceptions exceptions = pattern->GetExceptions();
      for (int i = 1; i <= exceptions.Count(); ++i) {
        auto exception = exceptions.Item(i);
        out += "|" + std::to_string(exception->OriginalDate());
        if (!exception->Deleted()) out += "," + std::to_string(exception->AppointmentItem()->Start());
      }
    }
  }
  return out;
}

// The first item of the folder, saved; its description read afresh.
std::string SaveAndRead(const std::string& contacts, const std::string& calendar, int folder_type) {
  auto app = pim::Application::Create(contacts, calendar);
  std::string description;
  try {
    pim::Items items = app->GetNamespace("MAPI")->GetDefaultFolder(folder_type)->Items();
    if (items.Count() == 1) {
      auto item = items.Item(1);
      description = Describe(item);
      if (item->Kind() != pim::ItemKind::kOther) item->Save();
    }
  } catch (const pim::PimError&) {
    description = "failed";
  }
  app->Quit();
  return description;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchDir root;
  static bool ready = [] {
    ::setenv("TZ", "UTC", 1);
    std::filesystem::create_directory(root.Path("c"));
    std::filesystem::create_directory(root.Path("k"));
    return true;
  }();
  (void)ready;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string contacts = root.Path("c"), calendar = root.Path("k");
  for (int folder_type : {pim::kContactsFolder, pim::kCalendarFolder}) {
    const std::string file = folder_type == pim::kContactsFolder ? contacts + "/x.vcf" : calendar + "/x.ics";
    ScratchDir::WriteAll(file, bytes);
    SaveAndRead(contacts, calendar, folder_type);
    const std::string once = SaveAndRead(contacts, calendar, folder_type);
    const std::string twice = SaveAndRead(contacts, calendar, folder_type);
    if (once != twice) std::abort();
    std::filesystem::remove(file);
  }
  return 0;
}
