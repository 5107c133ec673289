/*
 * Carries out one page command: it finds the page's row in a static table, downloads the page
 * through the session, and then either prints it or applies change words, uploads and prints what
 * the page holds afterwards. The table's function pointers hold what differs between pages, namely
 * how a record is printed, created and given a field. The words of a change are read left to right
 * through one shared index, which each reader moves past what it took. A word that cannot be read
 * is thrown as WordError, while a change the library refuses comes back as false with the
 * library's last error set.
 */
#include "tools/synctool_pages.h"

#include <strings.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "syncclient/sync_address_pages.h"
#include "syncclient/sync_calendar_page.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_fields.h"
#include "syncclient/sync_mail_relation_pages.h"
#include "syncclient/sync_personal_pages.h"
#include "syncclient/sync_setting_pages.h"

namespace synctool {

namespace {

using namespace syncclient;

// A word the tool cannot read.
struct WordError {
  // Without the program's name: RunPageCommand puts "synctool: " in front, while
  // ReadCalendarRecordWords hands the text to its caller as it stands.
  std::string message;
};

// Looks at each character of the source once, so the backslashes it adds are not escaped again.
// The walk ends at the terminating zero. Unescape turns the result back into the same text.
std::string Escape(const char* text) {
  std::string out;
  for (const char* at = text; *at != 0; ++at) {
    if (*at == '\t') {
      out += "\\t";
    } else if (*at == '\n') {
      out += "\\n";
    } else if (*at == '\\') {
      out += "\\\\";
    } else {
      out += *at;
    }
  }
  return out;
}

// Must read pairs from the left: in the four characters a, backslash, backslash, t, the two
// backslashes make one backslash and the t stays a letter, where replacing "\t" across the whole
// text would wrongly find a tab.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash at the very end gets 0 here, matches none of the three letters and so ends in
    // the throw below instead of a read past the text.
    char next = i + 1 < text.size() ? text[i + 1] : 0;
    if (next == 't') {
      out += '\t';
    } else if (next == 'n') {
      out += '\n';
    } else if (next == '\\') {
      out += '\\';
    } else {
      throw WordError{"a backslash must begin \\t, \\n or \\\\ in '" + std::string(text) + "'"};
    }
    // Steps over the second character of the pair; the loop's own increment steps over the
    // backslash.
    ++i;
  }
  return out;
}

// Parts are not padded, so the fifth of February 2004 prints as "2004.2.5". An invalid date prints
// as empty text, which ReadDate accepts as no date, so a printed field can be given back to a
// change.
std::string Date(const SyncDate& date) {
  if (!IsValidDate(date.year, date.month, date.day)) return "";
  return std::to_string(date.year) + "." + std::to_string(date.month) + "." +
         std::to_string(date.day);
}

// Not padded either: five past nine prints as "9.5", which means minute 5 and not 50. An invalid
// time gives empty text, which ReadTime accepts.
std::string Time(const SyncTime& time) {
  if (!IsValidTime(time.hour, time.minute)) return "";
  return std::to_string(time.hour) + "." + std::to_string(time.minute);
}

std::string Flag(bool flag) { return flag ? "1" : "0"; }

int32_t Number(std::string_view text, const std::string& key) {
  if (IsNumberText(text, true)) {
    int32_t value = ReadLeadingNumber(text);
    // A result of zero counts only when the text is exactly "0" or "-0". Other text that reads as
    // zero, such as "00", goes on to the error.
    if (value != 0 || text == "0" || text == "-0") return value;
  }
  throw WordError{"'" + key + "' needs a number, not '" + std::string(text) + "'"};
}

// Strict on purpose of the format: empty text, "01" or "true" is an error and not silently read as
// false.
bool ReadFlag(std::string_view text, const std::string& key) {
  if (text == "0") return false;
  if (text == "1") return true;
  throw WordError{"'" + key + "' needs 0 or 1, not '" + std::string(text) + "'"};
}

// "Y.M.D" of a valid date, or empty for no date.
SyncDate ReadDate(std::string_view text, const std::string& key) {
  SyncDate date;
  if (text.empty()) return date;
  size_t first = text.find('.');
  // With no first dot, `second` becomes npos as well, so the one test below covers a missing first
  // or second dot before any substr uses the positions.
  size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second != std::string_view::npos &&
      ReadUnsignedNumber(text.substr(0, first), &date.year) &&
      ReadUnsignedNumber(text.substr(first + 1, second - first - 1), &date.month) &&
      ReadUnsignedNumber(text.substr(second + 1), &date.day) &&
      IsValidDate(date.year, date.month, date.day)) {
    // For "2004.2.30" the dots are at 4 and 6 and the parts read as 2004, 2 and 30, but
    // IsValidDate refuses the day, so the text is reported as an error and no date is returned.
    return date;
  }
  throw WordError{"'" + key + "' needs a date Y.M.D, not '" + std::string(text) + "'"};
}

SyncTime ReadTime(std::string_view text, const std::string& key) {
  SyncTime time;
  // Empty text is no error: the time is returned just as it was constructed, so "st=" takes a
  // start time away.
  if (text.empty()) return time;
  size_t dot = text.find('.');
  if (dot != std::string_view::npos && ReadUnsignedNumber(text.substr(0, dot), &time.hour) &&
      ReadUnsignedNumber(text.substr(dot + 1), &time.minute) &&
      IsValidTime(time.hour, time.minute)) {
    return time;
  }
  throw WordError{"'" + key + "' needs a time H.M, not '" + std::string(text) + "'"};
}

// Builds one output line as a chain of tab-separated key=value fields behind a first word. The
// call operator writes its value unescaped, so it is meant for numbers, dates, flags and fixed
// names; text that may hold a tab or line feed must go through Text, or it would break the line
// into wrong fields.
class Line {
 public:
  explicit Line(const char* first) : text_(first) {}
  Line& operator()(const std::string& key, const std::string& value) {
    text_ += "\t" + key + "=" + value;
    return *this;
  }
  Line& Text(const std::string& key, const SyncText& text) { return (*this)(key, Escape(text.c_str())); }
  // Refers to the builder's own string. The print functions return std::string by value, so the
  // text is copied before a temporary Line is destroyed; do not keep the reference beyond that.
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// What the tool knows of one page: how its records print and take values.
struct Page {
  const char* name;
  bool records;  // a record page, with relations and a timestamp
  // Null for the pages that PrintPage writes out itself: SyncSetting, SyncRelation and
  // SyncQVVersion.
  std::string (*print)(const SyncRecord&);
  // Gives a new record that the caller owns. Null makes ApplyWord refuse "new" and "modify" for
  // the page.
  SyncRecord* (*make)();
  // Stores one field by key, still escaped in the value, and throws WordError for a key it does
  // not know. The last argument lives as long as one run of ApplyFields; SetCalendar uses it to
  // tell the first "e" from later ones.
  void (*set)(CSyncHttpSession*, SyncRecord*, const std::string&, std::string_view, bool*);
};

// The downcast is unchecked here and in the other print and set functions. It holds because the
// table row ties each function to the page whose records it is given.
std::string PrintToDo(const SyncRecord& record) {
  const auto& r = static_cast<const SyncToDoRecord&>(record);
  return Line("record")("i", std::to_string(r.id))("ts", std::to_string(r.timestamp))(
             "l", Date(r.limit_date))("p", std::to_string(r.priority))("f", Flag(r.finished))(
             "e", Date(r.end_date))
      .Text("n", r.name)
      .Text("c", r.category)
      .Text("m", r.memo)
      .str();
}

// Takes the keys that PrintToDo writes, except "i", which ApplyFields turns away before it gets
// here. A printed line can thus serve as the words of a change once its "i" field is left out.
void SetToDo(CSyncHttpSession*, SyncRecord* record, const std::string& key, std::string_view v,
             bool*) {
  auto* r = static_cast<SyncToDoRecord*>(record);
  if (key == "ts") r->timestamp = Number(v, key);
  else if (key == "l") r->limit_date = ReadDate(v, key);
  else if (key == "p") r->priority = Number(v, key);
  else if (key == "f") r->finished = ReadFlag(v, key);
  else if (key == "e") r->end_date = ReadDate(v, key);
  else if (key == "n") r->name.Set(Unescape(v).c_str());
  else if (key == "c") r->category.Set(Unescape(v).c_str());
  else if (key == "m") r->memo.Set(Unescape(v).c_str());
  else throw WordError{"a to-do item has no field '" + key + "'"};
}

std::string PrintMemo(const SyncRecord& record) {
  const auto& r = static_cast<const SyncMemoRecord&>(record);
  return Line("record")("i", std::to_string(r.id))("ts", std::to_string(r.timestamp))
      .Text("n", r.title)
      .Text("d", r.text)
      .str();
}

void SetMemo(CSyncHttpSession*, SyncRecord* record, const std::string& key, std::string_view v,
             bool*) {
  auto* r = static_cast<SyncMemoRecord*>(record);
  if (key == "ts") r->timestamp = Number(v, key);
  else if (key == "n") r->title.Set(Unescape(v).c_str());
  else if (key == "d") r->text.Set(Unescape(v).c_str());
  else throw WordError{"a memo has no field '" + key + "'"};
}

std::string PrintCalendar(const SyncRecord& record) {
  const auto& r = static_cast<const SyncCalendarRecord&>(record);
  // The lookup may find no name for the stored code; the line then shows "?" so that the record is
  // still printed.
  const char* kind = LookupNameByCode(r.repeat_kind, kSyncRepeatKindNames);
  Line line("record");
  line("i", std::to_string(r.id))("ts", std::to_string(r.timestamp))("pd", Date(r.occurrence_date))(
      "sd", Date(r.start_date))("ed", Date(r.end_date))("st", Time(r.start_time))(
      "et", Time(r.end_time))("t", kind == nullptr ? "?" : kind)(
      "n", std::to_string(r.repeat_parameter))("p", Flag(r.private_flag))("b", Flag(r.banner_flag))
      .Text("c", r.event)
      .Text("d", r.detail)
      .Text("m", r.memo);
  // A series in its own zone names it; the others are in the session's.
  if (!r.zone.empty()) line.Text("z", r.zone);
  // A series with several exception dates repeats the key, one "e" field for each date, which is
  // also the form SetCalendar reads.
  for (const SyncDate& date : r.exception_dates) line("e", Date(date));
  return line.str();
}

// Accepts the keys of PrintCalendar other than "i" and "pd": the occurrence date is printed but
// cannot be set. The session is not used, which lets ReadCalendarRecordWords pass null for it.
void SetCalendar(CSyncHttpSession*, SyncRecord* record, const std::string& key,
                 std::string_view v, bool* exceptions_given) {
  auto* r = static_cast<SyncCalendarRecord*>(record);
  if (key == "ts") {
    r->timestamp = Number(v, key);
  } else if (key == "sd") {
    r->start_date = ReadDate(v, key);
  } else if (key == "ed") {
    r->end_date = ReadDate(v, key);
  } else if (key == "st") {
    r->start_time = ReadTime(v, key);
  } else if (key == "et") {
    r->end_time = ReadTime(v, key);
  } else if (key == "t") {
    // The fallback code -1 marks a name that was not found, so the kind is stored only after the
    // test and a bad name leaves the record's kind as it was.
    int32_t kind = LookupCodeByName(std::string(v).c_str(), kSyncRepeatKindNames, true, -1);
    if (kind < 0) throw WordError{"no repeat kind '" + std::string(v) + "'"};
    r->repeat_kind = kind;
  } else if (key == "n") {
    r->repeat_parameter = Number(v, key);
  } else if (key == "p") {
    r->private_flag = ReadFlag(v, key);
  } else if (key == "b") {
    r->banner_flag = ReadFlag(v, key);
  } else if (key == "c") {
    r->event.Set(Unescape(v).c_str());
  } else if (key == "d") {
    r->detail.Set(Unescape(v).c_str());
  } else if (key == "m") {
    r->memo.Set(Unescape(v).c_str());
  } else if (key == "z") {
    r->zone.Set(Unescape(v).c_str());
  } else if (key == "e") {
    // The first "e" of a word replaces the dates; an empty one leaves none.
    if (!*exceptions_given) r->exception_dates.clear();
    *exceptions_given = true;
    // An empty value must not reach ReadDate here, as that would add an empty date to the list.
    // With "e=2004.3.1 e=2004.3.8" the list ends up with those two dates; with no "e" at all, a
    // modified record keeps the dates copied from the stored one.
    if (!v.empty()) r->exception_dates.push_back(ReadDate(v, key));
  } else {
    throw WordError{"a calendar record has no field '" + key + "'"};
  }
}

std::string PrintAddress(const SyncRecord& record) {
  const auto& r = static_cast<const SyncAddressRecord&>(record);
  Line line("record");
  line("i", std::to_string(r.id))("ts", std::to_string(r.timestamp))("t", std::to_string(r.type))
      .Text("g", r.group);
  // The key of a card's value is the number of its address item, so a value of item 12 prints as
  // "12=" and its text.
  for (const SyncAddressValue& value : r.values) line.Text(std::to_string(value.item.id), value.text);
  return line.str();
}

void SetAddress(CSyncHttpSession* session, SyncRecord* record, const std::string& key,
                std::string_view v, bool*) {
  auto* r = static_cast<SyncAddressRecord*>(record);
  if (key == "ts") {
    r->timestamp = Number(v, key);
  } else if (key == "t") {
    r->type = Number(v, key);
  } else if (key == "g") {
    r->group.Set(Unescape(v).c_str());
  } else if (IsNumberText(key, true)) {
    // The item is looked up in the session's address item page, so that page must have been
    // downloaded before; RunPageCommand sees to it for SyncAddress. The key is passed twice
    // because it is both the number to read and the name to show in an error.
    const SyncAddressItem* item = session->GetAddressItemRequest()->FindItem(Number(key, key));
    if (item == nullptr) throw WordError{"no address item " + key};
    // A value the card already has for this item is overwritten in place. This keeps one value for
    // each item when a field is set, and when a key is given twice the later text wins.
    for (SyncAddressValue& value : r->values) {
      if (value.item.id == item->id) {
        value.text.Set(Unescape(v).c_str());
        return;
      }
    }
    SyncAddressValue value;
    value.item = *item;
    value.text.Set(Unescape(v).c_str());
    r->values.push_back(std::move(value));
  } else {
    throw WordError{"an address card has no field '" + key + "'"};
  }
}

std::string PrintItem(const SyncRecord& record) {
  const auto& r = static_cast<const SyncAddressItem&>(record);
  return Line("record")("i", std::to_string(r.id))("kind", std::to_string(r.kind))(
             "first", Flag(r.first_flag))("second", Flag(r.second_flag))
      .Text("n", r.name)
      .str();
}

std::string PrintCategory(const SyncRecord& record) {
  return Line("record").Text("c", static_cast<const SyncCategoryRecord&>(record).name).str();
}

std::string PrintUser(const SyncRecord& record) {
  const auto& r = static_cast<const SyncUserRecord&>(record);
  return Line("record")("i", std::to_string(r.id)).Text("n", r.name).str();
}

std::string PrintMail(const SyncRecord& record) {
  const auto& r = static_cast<const SyncMailRecord&>(record);
  return Line("record")("i", std::to_string(r.id))("ts", std::to_string(r.first_timestamp))(
             "ts2", std::to_string(r.second_timestamp))
      .Text("s", r.subject)("u", Flag(r.flag))
      .Text("from", r.second_text)
      .Text("t", r.to)
      .Text("c", r.cc)
      .Text("b", r.bcc)
      .Text("a", r.sixth_text)
      .Text("x", r.seventh_text)
      .Text("d", r.body)
      .str();
}

// Only the fields of a mail to be sent can be set. Others that PrintMail shows, such as "from",
// "u" or the timestamps, are refused.
void SetMail(CSyncHttpSession*, SyncRecord* record, const std::string& key, std::string_view v,
             bool*) {
  auto* r = static_cast<SyncMailRecord*>(record);
  // Both the choice of field and the check of the key: a key that matches none leaves the pointer
  // null, which the next line reports.
  SyncText* text = key == "s" ? &r->subject : key == "t" ? &r->to : key == "c" ? &r->cc
                   : key == "b" ? &r->bcc : key == "d" ? &r->body : nullptr;
  if (text == nullptr) throw WordError{"a mail sent has no field '" + key + "'"};
  text->Set(Unescape(v).c_str());
}

// Gives the record types one function signature, so that the table can hold a pointer for each.
// The caller must take over the record; ApplyWord does so with a unique_ptr.
template <typename Record>
SyncRecord* Make() {
  return new Record;
}

// The `records` column decides casts: true is only right for a page whose request is a
// CSyncRecordRequest, because PrintPage and ApplyWord cast by it unchecked. A page that is false
// and has a print function must have a CSyncListRequest. A page with neither needs its own branch
// in PrintPage.
const Page kPages[] = {
    {"SyncSetting", false, nullptr, nullptr, nullptr},
    {"SyncUserList", true, PrintUser, nullptr, nullptr},
    {"SyncCalendar", true, PrintCalendar, Make<SyncCalendarRecord>, SetCalendar},
    {"SyncToDo", true, PrintToDo, Make<SyncToDoRecord>, SetToDo},
    {"SyncToDoCategory", false, PrintCategory, nullptr, nullptr},
    {"SyncAddressItem", false, PrintItem, nullptr, nullptr},
    {"SyncAddress", true, PrintAddress, Make<SyncAddressRecord>, SetAddress},
    {"SyncMail", false, PrintMail, Make<SyncMailRecord>, SetMail},
    {"SyncRelation", false, nullptr, nullptr, nullptr},
    {"SyncMemo", true, PrintMemo, Make<SyncMemoRecord>, SetMemo},
    {"SyncQVVersion", false, nullptr, nullptr, nullptr},
};

// Ignores case, so "synctodo" finds SyncToDo. Callers go on with the name from the table row and
// not with the typed one, since the later comparisons of page names are exact. Null when there is
// no such page.
const Page* FindPage(const std::string& name) {
  const Page* page = nullptr;
  for (const Page& candidate : kPages) {
    if (strcasecmp(candidate.name, name.c_str()) == 0) page = &candidate;
  }
  return page;
}

// Reads the last error and status at the moment of printing, so it is called right after the
// download or upload it reports on, before the page is printed.
void PrintResult(int result, CSyncHttpSession* session, std::ostream& out) {
  out << "result\t" << result << "\terror\t" << SyncGetLastError() << "\tstatus\t"
      << session->GetLastStatus() << "\n";
}

void PrintPage(const Page& page, CSyncHttpSession* session, std::ostream& out) {
  CSyncRequest* request = session->FindPageRequest(page.name);
  if (std::string_view(page.name) == "SyncSetting") {
    const SyncSettingRecord& s = *session->GetSettingRequest()->GetSettings();
    std::string items;
    for (int i = 0; i < kSyncAddressItemIdCount; ++i) {
      // The comma goes before every id but the first, so ids 3, 5 and 8 would give "3,5,8" with
      // none at the end.
      items += (i == 0 ? "" : ",") + std::to_string(s.address_item_ids[i]);
    }
    out << Line("setting")("schedule", std::to_string(s.schedule_mode))(
               "before", std::to_string(s.months_before))("after", std::to_string(s.months_after))(
               "todo", std::to_string(s.todo_mode))("address", std::to_string(s.address_mode))(
               "count", std::to_string(s.address_count))("flags", std::to_string(s.address_flags))(
               "ts", std::to_string(s.address_timestamp))("items", items)(
               "mail", std::to_string(s.mail_mode))("mail1", std::to_string(s.mail_first_number))(
               "mail2", std::to_string(s.mail_second_number))("memo", std::to_string(s.memo_mode))(
               "memonumber", std::to_string(s.memo_number))(
               "device", std::to_string(s.device_type))
               .str()
        << "\n";
    return;
  }
  if (std::string_view(page.name) == "SyncQVVersion") {
    const SyncVersion& version = session->GetQVVersionRequest()->GetVersion();
    out << "version\t" << version.major << "\t" << version.minor << "\n";
    return;
  }
  if (std::string_view(page.name) == "SyncRelation") {
    CSyncRelationRequest* relation = session->GetRelationRequest();
    for (const SyncRecord* record : relation->GetRecords()) {
      const auto* pair = static_cast<const SyncRelationRecord*>(record);
      out << "relation\t" << pair->server_id << "\t" << pair->local_id << "\n";
    }
    out << "timestamp\t" << relation->GetTimestamp() << "\n";
    return;
  }
  // The pages with their own output have returned by now; those left are printed through the
  // table's print function, which must not be null here.
  auto* list = static_cast<CSyncListRequest*>(request);
  for (const SyncRecord* record : list->GetRecords()) out << page.print(*record) << "\n";
  if (page.records) {
    auto* records = static_cast<CSyncRecordRequest*>(request);
    for (const SyncRelation& pair : records->GetRelations()) {
      out << "relation\t" << pair.server_id << "\t" << pair.local_id << "\n";
    }
    out << "timestamp\t" << records->GetTimestamp() << "\n";
  }
}

// Takes the next word as an id and moves the index past it, so two calls in a row read two ids.
// `what` names the change in the error text.
int32_t IdWord(const std::vector<std::string>& words, size_t* at, const char* what) {
  if (*at >= words.size()) throw WordError{std::string(what) + " needs a number"};
  const std::string& word = words[(*at)++];
  int32_t id = 0;
  if (!ReadUnsignedNumber(word, &id)) throw WordError{std::string(what) + " needs a number, not '" + word + "'"};
  return id;
}

// Applies the key=value words from `at` on to the record.
void ApplyFields(const Page& page, CSyncHttpSession* session, SyncRecord* record,
                 const std::vector<std::string>& words, size_t* at) {
  // Starts anew for each change word, so the first "e" of every record replaces that record's
  // dates, whatever an earlier record was given.
  bool exceptions_given = false;
  while (*at < words.size()) {
    const std::string& word = words[*at];
    size_t equals = word.find('=');
    // A word without "=" ends the fields and is left for the caller as the next change: in "modify
    // 12 n=Call p=2 delete 7" the loop stops at "delete". A word that begins with "=" has no key
    // and ends them too.
    if (equals == std::string::npos || equals == 0) break;
    std::string key = word.substr(0, equals);
    if (key == "i") throw WordError{"the id of a record is its word's, not a field"};
    // Only the first "=" separates, so "m=a=b" sets "m" to "a=b".
    page.set(session, record, key, std::string_view(word).substr(equals + 1), &exceptions_given);
    ++*at;
  }
}

// Applies one change word and what it takes; false when the library refused
// it (its error is then the last error).
bool ApplyWord(const Page& page, CSyncHttpSession* session, const std::vector<std::string>& words,
               size_t* at, std::string* done) {
  // The caller must make sure a word is left. Taking the verb at once means that every call moves
  // the index on, which the loop in RunPageCommand needs in order to end.
  const std::string verb = words[(*at)++];
  *done = verb;
  CSyncRequest* request = session->FindPageRequest(page.name);
  // Null on pages without relations and a timestamp; the branches below use this to tell whether a
  // verb fits the page.
  auto* records = page.records ? static_cast<CSyncRecordRequest*>(request) : nullptr;
  if ((verb == "new" || verb == "modify") && records != nullptr && page.make != nullptr) {
    int32_t id = IdWord(words, at, verb.c_str());
    *done += " " + std::to_string(id);
    std::unique_ptr<SyncRecord> record(page.make());
    if (verb == "modify") {
      const SyncRecord* stored = records->FindRecordById(id);
      // A modify starts from a copy of the stored record, so fields that are not named keep their
      // values and the stored record stays untouched until PutRecord.
      if (stored == nullptr || !records->CopyRecord(*stored, record.get())) {
        if (stored == nullptr) SyncSetLastError(kSyncNoSuchRecord);
        // The change has already failed, but its fields are still read: an unreadable one then
        // throws WordError instead of passing unnoticed behind the refusal.
        ApplyFields(page, session, record.get(), words, at);
        return false;
      }
      record->id = id;
    }
    ApplyFields(page, session, record.get(), words, at);
    // The id travels in two ways: "new 5" passes 5 as the second argument, while "modify 5" has
    // put 5 in the record and passes 0. The record made here is freed on return, whether or not
    // PutRecord accepted it.
    return records->PutRecord(record.get(), verb == "new" ? id : 0) != nullptr;
  }
  if (verb == "delete" && records != nullptr) {
    int32_t id = IdWord(words, at, "delete");
    *done += " " + std::to_string(id);
    return records->DeleteRecord(id) != 0;
  }
  if (verb == "relation" && (records != nullptr || std::string_view(page.name) == "SyncRelation")) {
    // The server's id comes first and the local one second, the same order in which PrintPage
    // writes a relation.
    int32_t server_id = IdWord(words, at, "relation");
    int32_t local_id = IdWord(words, at, "relation");
    *done += " " + std::to_string(server_id) + " " + std::to_string(local_id);
    // SyncRelation is not a record page in the table, so its pairs go to its own request.
    return records != nullptr ? records->SetRelation(server_id, local_id) != 0
                              : session->GetRelationRequest()->SetPair(server_id, local_id) != 0;
  }
  if (verb == "category" && std::string_view(page.name) == "SyncToDoCategory") {
    if (*at >= words.size()) throw WordError{"category needs a name"};
    // The name is a single word and is unescaped like a field's text, but it has no key.
    std::string name = Unescape(words[(*at)++]);
    *done += " " + name;
    return session->GetToDoCategoryRequest()->AddCategory(name.c_str()) != 0;
  }
  if (verb == "mail" && std::string_view(page.name) == "SyncMail") {
    SyncMailRecord mail;
    // A mail takes no id: its fields follow the verb directly.
    ApplyFields(page, session, &mail, words, at);
    return session->GetMailRequest()->NewMailFrom(mail) != nullptr;
  }
  // Also reached by a known verb on a page that does not take it, such as "new" on SyncUserList,
  // which has no function to make a record.
  throw WordError{"'" + verb + "' is no change of " + page.name};
}

}  // namespace

// Goes through a C string, so anything after an embedded zero character is dropped.
std::string EscapeFieldText(const std::string& text) { return Escape(text.c_str()); }

std::string PrintCalendarRecord(const SyncCalendarRecord& record) { return PrintCalendar(record); }

bool ReadCalendarRecordWords(const std::vector<std::string>& words, SyncCalendarRecord* record,
                             std::string* message) {
  size_t at = 0;
  try {
    // The row is in the table, so the result needs no null test. Fields read before a bad word
    // have already been stored, so after false the record may be partly changed.
    ApplyFields(*FindPage("SyncCalendar"), nullptr, record, words, &at);
  } catch (const WordError& error) {
    *message = error.message;
    return false;
  }
  // ApplyFields stops without an error at a word that is not key=value, because in a change the
  // next verb may follow. Here no verb can follow, so a word left over is an error.
  if (at < words.size()) {
    *message = "'" + words[at] + "' is no key=value word";
    return false;
  }
  return true;
}

int RunPageCommand(CSyncHttpSession* session, const std::string& command, const std::string& name,
                   const std::vector<std::string>& words, std::ostream& out,
                   std::ostream& errors) {
  const Page* page = FindPage(name);
  if (page == nullptr) {
    errors << "synctool: no page " << name << "\n";
    return 2;
  }
  // A page can be in the tool's table and still be absent from this session, which is reported as
  // a failure and not as a wrong word.
  CSyncRequest* request = session->FindPageRequest(page->name);
  if (request == nullptr) {
    errors << "synctool: the session has no page " << name << "\n";
    return 1;
  }
  int result = WithoutThrowing([&] {
    if (std::string_view(page->name) == "SyncSetting") {
      // Has to come before Download so that the request is made with the desktop device type.
      session->GetSettingRequest()->SetDeviceType(kSyncDesktopDeviceType);
    }
    // The cards' columns are the address items: those come first.
    if (std::string_view(page->name) == "SyncAddress" &&
        !session->GetAddressItemRequest()->Download(false)) {
      // Without the columns the cards are not requested at all; the 0 is then reported like a
      // failed download.
      return 0;
    }
    return request->Download(true);
  });
  // A change also needs the download to succeed, since it works on the downloaded records. When it
  // fails, the change words are not even read.
  if (command == "download" || result != 1) {
    PrintResult(result, session, out);
    if (result == 1) PrintPage(*page, session, out);
    return result == 1 ? 0 : 1;
  }
  try {
    for (size_t at = 0; at < words.size();) {
      std::string done;
      // The first refused change ends the command before Upload, so changes made earlier in the
      // same command are not sent either.
      if (!WithoutThrowing([&] { return ApplyWord(*page, session, words, &at, &done) ? 1 : 0; })) {
        errors << "synctool: " << done << ": error " << SyncGetLastError() << "\n";
        return 1;
      }
    }
  } catch (const WordError& error) {
    errors << "synctool: " << error.message << "\n";
    return 2;
  }
  // The control always uploads with the list timestamp -1: the server then
  // stamps the relation with the request time.
  if (page->records) static_cast<CSyncRecordRequest*>(request)->SetTimestamp(-1);
  // SyncRelation has a timestamp of its own but is not a record page, so the line above does not
  // cover it.
  if (std::string_view(page->name) == "SyncRelation") session->GetRelationRequest()->SetTimestamp(-1);
  result = request->Upload();
  PrintResult(result, session, out);
  // Unlike after a download, the page is printed whatever the result was, so the output shows its
  // state after a failed upload too.
  PrintPage(*page, session, out);
  return result == 1 ? 0 : 1;
}

}  // namespace synctool
