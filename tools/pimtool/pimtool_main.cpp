// pimtool: makes and inspects the desktop PIM stand-in's contacts and
// appointments through its object model, as fixtures for the sync tests.
//
//   pimtool --contacts DIR --calendar DIR COMMAND ...
//     list contacts|calendar      index, id, kind and name, tab-separated
//     dump ID                     NAME=VALUE, user:, pattern: and exception: lines
//     add-contact NAME=VALUE...   prints the new id
//     add-distlist NAME
//     add-appointment NAME=VALUE...
//     set ID NAME=VALUE...
//     recur ID NAME=VALUE...      pattern values (the default pattern first)
//     delete ID
//     delete-occurrence ID DATE
//     modify-occurrence ID DATE NAME=VALUE...
//
// Names are the model's; "user:NAME" is a user property (a number when the
// value is one). Dates are YYYY-MM-DD, date-times YYYY-MM-DDTHH:MM, and "\n"
// in a value is a line break ("\\" a backslash); dumps escape the same way.
// An appointment's "TimeZone" (a tz database name, dumped when it has one)
// is the zone its times are wall-clock times of; set it before the times.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pim/application.h"
#include "platform/pim/pim_error.h"
#include "qrv_version.h"

namespace pim = platform::pim;

namespace {

// Turns one command line into calls on the PIM object model. The main function splits off the two
// store directories, creates the application over them and hands the remaining words to Run, which
// picks the command. Commands that change items find or create one, let the Apply functions turn
// NAME=VALUE words into setter calls, and then save; dump walks an item the other way and prints
// it as such lines. Input the tool itself rejects is thrown as this type and ends with status 2,
// while an error of the object model ends with status 1.
struct UsageError {
  std::string message;
};

// Reads left to right and consumes both characters of an escape, so an escaped backslash followed
// by n gives a backslash and the letter n, not a line break. A backslash before another character,
// or at the end, stays as it is.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[++i] == 'n' ? '\n' : '\\';
      continue;
    }
    out += text[i];
  }
  return out;
}

// Reverses Unescape for dumps, except that carriage returns are dropped: a CR LF pair in a value
// is printed as a single \n.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

// Splits at the first equals sign, so "Body=a=b" gives the name Body and the value "a=b". An empty
// value is allowed, an empty name is not. Only the value is unescaped.
std::pair<std::string, std::string> SplitAssignment(std::string_view word) {
  const size_t eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0) throw UsageError{"expected NAME=VALUE, not " + std::string(word)};
  return {std::string(word.substr(0, eq)), Unescape(word.substr(eq + 1))};
}

// The name serves only the error message, as in ToNumber and ToBool.
pim::LocalTime ToTime(const std::string& name, const std::string& value) {
  const auto t = pim::ParseDateTime(value);
  if (!t) throw UsageError{name + " takes YYYY-MM-DD or YYYY-MM-DDTHH:MM, not " + value};
  return *t;
}

long ToNumber(const std::string& name, const std::string& value) {
  char* end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  // The end pointer must have reached the terminator, so "12x" is refused. The empty text needs
  // its own test because strtol leaves the pointer at its terminator too.
  if (value.empty() || *end != '\0') throw UsageError{name + " takes a number, not " + value};
  return number;
}

// Accepts just these four spellings; "True" or "yes" is an error rather than false.
bool ToBool(const std::string& name, const std::string& value) {
  if (value == "1" || value == "true") return true;
  if (value == "0" || value == "false") return false;
  throw UsageError{name + " takes 1 or 0, not " + value};
}

// Returns false, with nothing changed, when the name lacks the "user:" prefix, so that the caller
// goes on to treat it as one of the model's own names.
bool SetUserProperty(pim::UserProperties properties, const std::string& name, const std::string& value) {
  if (name.rfind("user:", 0) != 0) return false;
  char* end = nullptr;
  // The parsed number is thrown away; only whether strtod consumed the whole text matters. "42"
  // and "1e3" become number properties, "12 km" and an empty value text properties. SetValue gets
  // the text in both cases.
  std::strtod(value.c_str(), &end);
  const bool number = !value.empty() && *end == '\0';
  auto property = properties.Add(name.substr(5), number ? pim::kNumberProperty : pim::kTextProperty);
  property->SetValue(value);
  return true;
}

// Names without the prefix go to the model unchecked, so a wrong one is for Set to reject, unlike
// in ApplyAppointment, which knows its names. Saving is left to the caller, so a malformed word
// throws before Save is reached.
void ApplyContact(pim::ContactItem& contact, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    const auto [name, value] = SplitAssignment(word);
    if (!SetUserProperty(contact.GetUserProperties(), name, value)) contact.Set(name, value);
  }
}

// Words take effect in the order given. This matters for TimeZone, which has to precede the times
// read in that zone. The function serves whole appointments and single occurrences alike, and
// leaves Save to the caller.
void ApplyAppointment(pim::AppointmentItem& item, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    const auto [name, value] = SplitAssignment(word);
    if (SetUserProperty(item.GetUserProperties(), name, value)) continue;
    if (name == "TimeZone") item.SetTimeZoneName(value);
    else if (name == "Subject") item.SetSubject(value);
    else if (name == "Body") item.SetBody(value);
    else if (name == "Location") item.SetLocation(value);
    else if (name == "Start") item.SetStart(ToTime(name, value));
    else if (name == "End") item.SetEnd(ToTime(name, value));
    else if (name == "Duration") item.SetDuration(ToNumber(name, value));
    else if (name == "AllDayEvent") item.SetAllDayEvent(ToBool(name, value));
    else if (name == "Sensitivity") item.SetSensitivity(static_cast<int>(ToNumber(name, value)));
    else throw UsageError{"an appointment has no value " + name};
  }
}

// Applies the words in the order given to the pattern it is handed; the caller saves the
// appointment that owns it.
void ApplyPattern(pim::RecurrencePattern& pattern, const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    const auto [name, value] = SplitAssignment(word);
    // StartTime and EndTime are given as HH:MM, but ToTime needs a date, so one is put in front:
    // "09:30" is parsed as "1970-01-01T09:30". The numeric values are not checked for range here.
    if (name == "RecurrenceType") pattern.SetRecurrenceType(static_cast<int>(ToNumber(name, value)));
    else if (name == "Interval") pattern.SetInterval(static_cast<int>(ToNumber(name, value)));
    else if (name == "DayOfWeekMask") pattern.SetDayOfWeekMask(static_cast<int>(ToNumber(name, value)));
    else if (name == "DayOfMonth") pattern.SetDayOfMonth(static_cast<int>(ToNumber(name, value)));
    else if (name == "MonthOfYear") pattern.SetMonthOfYear(static_cast<int>(ToNumber(name, value)));
    else if (name == "Instance") pattern.SetInstance(static_cast<int>(ToNumber(name, value)));
    else if (name == "PatternStartDate") pattern.SetPatternStartDate(ToTime(name, value));
    else if (name == "PatternEndDate") pattern.SetPatternEndDate(ToTime(name, value));
    else if (name == "NoEndDate") pattern.SetNoEndDate(ToBool(name, value));
    else if (name == "StartTime") pattern.SetStartTime(ToTime(name, "1970-01-01T" + value));
    else if (name == "EndTime") pattern.SetEndTime(ToTime(name, "1970-01-01T" + value));
    else if (name == "Duration") pattern.SetDuration(ToNumber(name, value));
    else throw UsageError{"a pattern has no value " + name};
  }
}

const char* KindName(const pim::Item& item) {
  switch (item.Kind()) {
    case pim::ItemKind::kContact: return "contact";
    case pim::ItemKind::kDistList: return "distlist";
    case pim::ItemKind::kAppointment: return "appointment";
    default: return "other";
  }
}

// Tries the item's real type step by step, and falls back on FileName for a kind the tool does not
// know.
std::string DisplayName(const std::shared_ptr<pim::Item>& item) {
  if (auto contact = std::dynamic_pointer_cast<pim::ContactItem>(item)) {
    std::string name = contact->Get("FirstName");
    // The space is added only when a first name precedes it, so a contact with just a last name
    // gets no leading blank. The company is used only if both names are empty.
    if (!contact->Get("LastName").empty()) name += (name.empty() ? "" : " ") + contact->Get("LastName");
    return name.empty() ? contact->Get("CompanyName") : name;
  }
  if (auto list = std::dynamic_pointer_cast<pim::DistListItem>(item)) return list->DLName();
  if (auto appointment = std::dynamic_pointer_cast<pim::AppointmentItem>(item)) return appointment->Subject();
  return item->FileName();
}

// Escaping the value keeps it on one output line, so a reader can split a dump at its line feeds.
void PrintLine(const std::string& name, const std::string& value) {
  std::printf("%s=%s\n", name.c_str(), Escape(value).c_str());
}

void DumpUserProperties(pim::UserProperties properties) {
  // The model's collections count from 1, so the loop includes Count() itself.
  for (int i = 1; i <= properties.Count(); ++i) {
    auto property = properties.Item(i);
    PrintLine("user:" + property->Name(), property->ValueText());
  }
}

// Skips the ten characters of the date and the T: "2024-03-05T09:30" becomes "09:30".
std::string TimeOfDay(pim::LocalTime t) { return pim::FormatDateTime(t).substr(11); }

void DumpAppointment(const std::shared_ptr<pim::AppointmentItem>& item) {
  PrintLine("Subject", item->Subject());
  PrintLine("Body", item->Body());
  PrintLine("Location", item->Location());
  // Printed ahead of Start and End, the order in which ApplyAppointment needs them.
  if (!item->TimeZoneName().empty()) PrintLine("TimeZone", item->TimeZoneName());
  PrintLine("Start", pim::FormatDateTime(item->Start()));
  PrintLine("End", pim::FormatDateTime(item->End()));
  PrintLine("Duration", std::to_string(item->Duration()));
  PrintLine("AllDayEvent", item->AllDayEvent() ? "1" : "0");
  PrintLine("Sensitivity", std::to_string(item->Sensitivity()));
  PrintLine("IsRecurring", item->IsRecurring() ? "1" : "0");
  DumpUserProperties(item->GetUserProperties());
  // GetRecurrencePattern must not be reached for a single appointment: the recur command uses that
  // same call to give such an item its default pattern, and a dump should only read.
  if (!item->IsRecurring()) return;
  auto pattern = item->GetRecurrencePattern();
  PrintLine("pattern:RecurrenceType", std::to_string(pattern->RecurrenceType()));
  // For a rule the model does not support only the type is printed, but its exceptions are still
  // listed below.
  if (pattern->RecurrenceType() != pim::kUnsupportedRule) {
    PrintLine("pattern:Interval", std::to_string(pattern->Interval()));
    PrintLine("pattern:DayOfWeekMask", std::to_string(pattern->DayOfWeekMask()));
    PrintLine("pattern:DayOfMonth", std::to_string(pattern->DayOfMonth()));
    PrintLine("pattern:MonthOfYear", std::to_string(pattern->MonthOfYear()));
    PrintLine("pattern:Instance", std::to_string(pattern->Instance()));
    PrintLine("pattern:PatternStartDate", pim::FormatDate(pattern->PatternStartDate()));
    PrintLine("pattern:NoEndDate", pattern->NoEndDate() ? "1" : "0");
    if (!pattern->NoEndDate()) PrintLine("pattern:PatternEndDate", pim::FormatDate(pattern->PatternEndDate()));
    PrintLine("pattern:StartTime", TimeOfDay(pattern->StartTime()));
    PrintLine("pattern:EndTime", TimeOfDay(pattern->EndTime()));
  }
  pim::Exceptions exceptions = pattern->GetExceptions();
  for (int i = 1; i <= exceptions.Count(); ++i) {
    auto exception = exceptions.Item(i);
    // The original date names the occurrence within the pattern, even when its changed start falls
    // on another day.
    const std::string date = pim::FormatDate(exception->OriginalDate());
    // A deleted occurrence is reported by its date alone; the appointment behind an exception is
    // asked for only when it still exists.
    if (exception->Deleted()) {
      std::printf("exception:%s deleted\n", date.c_str());
    } else {
      auto occurrence = exception->AppointmentItem();
      std::printf("exception:%s %s %s\n", date.c_str(), pim::FormatDateTime(occurrence->Start()).c_str(),
                  pim::FormatDateTime(occurrence->End()).c_str());
    }
  }
}

void Dump(const std::shared_ptr<pim::Item>& item) {
  PrintLine("EntryID", item->EntryID());
  std::printf("kind=%s\n", KindName(*item));
  if (auto contact = std::dynamic_pointer_cast<pim::ContactItem>(item)) {
    // Contacts leave out empty values, whereas an appointment's fixed fields are printed even when
    // empty.
    for (const char* name : pim::kContactPropertyNames)
      if (!contact->Get(name).empty()) PrintLine(name, contact->Get(name));
    DumpUserProperties(contact->GetUserProperties());
  } else if (auto list = std::dynamic_pointer_cast<pim::DistListItem>(item)) {
    PrintLine("DLName", list->DLName());
  } else if (auto appointment = std::dynamic_pointer_cast<pim::AppointmentItem>(item)) {
    DumpAppointment(appointment);
  }
  PrintLine("LastModificationTime", pim::FormatDateTimeSeconds(item->LastModificationTime()));
}

// Walks the contacts folder, then the calendar, comparing ids exactly. It throws when nothing
// matches, so callers use the result without a null check.
std::shared_ptr<pim::Item> FindItem(pim::Application& app, const std::string& id) {
  auto ns = app.GetNamespace("MAPI");
  ns->Logon();
  for (int folder_type : {pim::kContactsFolder, pim::kCalendarFolder}) {
    pim::Items items = ns->GetDefaultFolder(folder_type)->Items();
    for (int i = 1; i <= items.Count(); ++i) {
      auto item = items.Item(i);
      if (item->EntryID() == id) return item;
    }
  }
  throw UsageError{"no item has the id " + id};
}

// The cast gives null for a contact or a list, which is turned into an error here so that callers
// get a usable appointment.
std::shared_ptr<pim::AppointmentItem> FindAppointment(pim::Application& app, const std::string& id) {
  auto item = std::dynamic_pointer_cast<pim::AppointmentItem>(FindItem(app, id));
  if (!item) throw UsageError{id + " is no appointment"};
  return item;
}

std::shared_ptr<pim::AppointmentItem> FindOccurrence(pim::Application& app, const std::string& id,
                                                     const std::string& date) {
  auto item = FindAppointment(app, id);
  if (!item->IsRecurring()) throw UsageError{id + " is not recurring"};
  auto pattern = item->GetRecurrencePattern();
  const pim::LocalTime day = ToTime("DATE", date);
  // DayOf drops any time given with the date, and the pattern's own start time is added in
  // seconds. Day 20000 with a start of 09:30 gives 20000 * 86400 + 34200 = 1728034200.
  return pattern->GetOccurrence(pim::DayOf(day) * pim::kSecondsPerDay + pattern->StartTime());
}

// Needs at least the command word in args, which main ensures before the call.
int Run(pim::Application& app, const std::vector<std::string>& args) {
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Has to run before rest is indexed, since the vector's operator does not check its range.
  auto need = [&](size_t count) {
    if (rest.size() < count) throw UsageError{command + " needs more arguments"};
  };
  if (command == "list") {
    need(1);
    if (rest[0] != "contacts" && rest[0] != "calendar") throw UsageError{"list contacts or list calendar"};
    auto ns = app.GetNamespace("MAPI");
    ns->Logon();
    pim::Items items = ns->GetDefaultFolder(rest[0] == "contacts" ? pim::kContactsFolder : pim::kCalendarFolder)->Items();
    for (int i = 1; i <= items.Count(); ++i) {
      auto item = items.Item(i);
      std::printf("%d\t%s\t%s\t%s\n", i, item->EntryID().c_str(), KindName(*item), Escape(DisplayName(item)).c_str());
    }
  } else if (command == "dump") {
    need(1);
    Dump(FindItem(app, rest[0]));
  } else if (command == "add-contact") {
    auto contact = std::dynamic_pointer_cast<pim::ContactItem>(app.CreateItem(pim::kContactItemType));
    ApplyContact(*contact, rest);
    // Saved before the id is printed, so the id a script receives belongs to a stored contact.
    // Without any words an empty contact is made.
    contact->Save();
    std::printf("%s\n", contact->EntryID().c_str());
  } else if (command == "add-distlist") {
    need(1);
    auto list = std::dynamic_pointer_cast<pim::DistListItem>(app.CreateItem(pim::kDistListItemType));
    // The name stands alone without an equals sign, so it does not pass through SplitAssignment
    // and is unescaped here.
    list->SetDLName(Unescape(rest[0]));
    list->Save();
    std::printf("%s\n", list->EntryID().c_str());
  } else if (command == "add-appointment") {
    auto item = std::dynamic_pointer_cast<pim::AppointmentItem>(app.CreateItem(pim::kAppointmentItemType));
    ApplyAppointment(*item, rest);
    item->Save();
    std::printf("%s\n", item->EntryID().c_str());
  } else if (command == "set") {
    need(1);
    auto item = FindItem(app, rest[0]);
    const std::vector<std::string> words(rest.begin() + 1, rest.end());
    // A distribution list can be added, dumped and deleted, but set refuses it.
    if (auto contact = std::dynamic_pointer_cast<pim::ContactItem>(item)) ApplyContact(*contact, words);
    else if (auto appointment = std::dynamic_pointer_cast<pim::AppointmentItem>(item)) ApplyAppointment(*appointment, words);
    else throw UsageError{rest[0] + " is neither a contact nor an appointment"};
    item->Save();
  } else if (command == "recur") {
    need(1);
    auto item = FindAppointment(app, rest[0]);
    auto pattern = item->GetRecurrencePattern();
    ApplyPattern(*pattern, std::vector<std::string>(rest.begin() + 1, rest.end()));
    // The pattern is changed in place and stored by saving the appointment it belongs to.
    item->Save();
  } else if (command == "delete") {
    need(1);
    FindItem(app, rest[0])->Delete();
  } else if (command == "delete-occurrence") {
    need(2);
    FindOccurrence(app, rest[0], rest[1])->Delete();
  } else if (command == "modify-occurrence") {
    need(2);
    auto occurrence = FindOccurrence(app, rest[0], rest[1]);
    ApplyAppointment(*occurrence, std::vector<std::string>(rest.begin() + 2, rest.end()));
    // Saves the occurrence itself, not the series it was taken from, so the new values apply to
    // that one date.
    occurrence->Save();
  } else {
    throw UsageError{"unknown command " + command};
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "pimtool")) return 0;
  std::string contacts, calendar;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The two options may stand anywhere, even after the command, and a repeated one replaces the
    // earlier value. Given as the last word, without a value, it is kept as an ordinary argument.
    if ((arg == "--contacts" || arg == "--calendar") && i + 1 < argc) {
      (arg == "--contacts" ? contacts : calendar) = argv[++i];
    } else {
      args.push_back(arg);
    }
  }
  // An empty args must stop here, because Run reads its first element at once.
  if (contacts.empty() || calendar.empty() || args.empty()) {
    std::fprintf(stderr, "usage: pimtool --contacts DIR --calendar DIR COMMAND ...\n");
    return 2;
  }
  try {
    auto app = pim::Application::Create(contacts, calendar);
    const int status = Run(*app, args);
    app->Quit();
    return status;
  } catch (const UsageError& error) {
    std::fprintf(stderr, "pimtool: %s\n", error.message.c_str());
    return 2;
  } catch (const pim::PimError& error) {
    // The result code is cast to unsigned to print as eight hex digits: -2147467259 appears as
    // 0x80004005.
    std::fprintf(stderr, "pimtool: %s (0x%08X)\n", error.description().c_str(),
                 static_cast<unsigned>(error.hresult()));
    return 1;
  }
}
