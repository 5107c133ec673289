/*
 * Asks the server for a device's settings and for its version, and turns the comma-separated reply
 * lines into records held by the two request objects. BuildDownloadUrl forms the page address, for
 * the settings from the device type chosen beforehand. ReadReply then takes the reply line by line
 * and gives up with 0 at an error line, while values stored from earlier lines stay. Fields are
 * read strictly in order, so every read also moves on to the next field.
 */
#include "syncclient/sync_setting_pages.h"

#include <strings.h>

#include <charconv>
#include <string_view>

#include "syncclient/csv_field_list.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_fields.h"
#include "syncclient/sync_http_session.h"

namespace syncclient {

namespace {

constexpr SyncDeviceType kDeviceTypes[kSyncDeviceTypeCount] = {
    {"None", 0}, {"Palm", 20}, {"PocketPC", 38}, {"Zaurus", 5}, {"QuorvaneOutlook", 38}};

bool SameNoCase(const std::string& text, const char* word) {
  return strcasecmp(text.c_str(), word) == 0;
}

// "Down" 1, "Sync" 3, anything else off.
int32_t ReadMode(const std::string& text) {
  if (SameNoCase(text, "Down")) return 1;
  if (SameNoCase(text, "Sync")) return 3;
  return 0;
}

// An unsigned decimal within [low, high], else `fallback`.
int32_t ReadBounded(const std::string& text, int32_t low, int32_t high, int32_t fallback) {
  // A number out of range is not clamped: 13 for a limit of 12 gives the fallback.
  int32_t number = 0;
  if (!ReadUnsignedNumber(text, &number) || number < low || number > high) return fallback;
  return number;
}

bool IsNonZeroNumber(const std::string& text) {
  int32_t number = 0;
  return ReadUnsignedNumber(text, &number) && number != 0;
}

}  // namespace

const SyncDeviceType& GetSyncDeviceType(int index) {
  if (index < 0 || index >= kSyncDeviceTypeCount) return kDeviceTypes[0];
  return kDeviceTypes[index];
}

void CSyncSettingRequest::Reset() {
  // The whole record is overwritten next, so the device type has to be carried across.
  int32_t device_type = settings_.device_type;
  settings_ = SyncSettingRecord();
  settings_.device_type = device_type;
  CSyncRequest::Reset();
}

int CSyncSettingRequest::SetDeviceType(int32_t index) {
  if (index < 0 || index >= kSyncDeviceTypeCount) {
    SyncSetLastError(kSyncBadArgument);
    return 0;
  }
  settings_.device_type = index;
  return 1;
}

void CSyncSettingRequest::BuildDownloadUrl(std::string* url) {
  const SyncDeviceType& type = GetSyncDeviceType(settings_.device_type);
  *url = GetSession()->GetObjectPath() + "page=SyncSetting&dtype=" + type.dtype +
         "&max=" + std::to_string(type.max);
}

void CSyncSettingRequest::ReadSettingLine(const std::string& line) {
  CCsvFieldList fields(line);
  const std::string key = fields.NextField();
  // Taken before the key is tested, so each branch below starts at the line's third field.
  const int32_t mode = ReadMode(fields.NextField());
  SyncSettingRecord& s = settings_;
  if (SameNoCase(key, "s")) {
    // "Down" is stored as 5 and "Sync" stays 3; a plain 1 never gets into this mode.
    s.schedule_mode = mode == 1 ? 5 : mode;
    // The fallback is the value already held, so an unusable field leaves it unchanged.
    s.months_before = ReadBounded(fields.NextField(), 0, 12, s.months_before);
    s.months_after = ReadBounded(fields.NextField(), 1, 12, s.months_after);
  } else if (SameNoCase(key, "t")) {
    s.todo_mode = mode == 1 ? 5 : mode;
  } else if (SameNoCase(key, "a")) {
    const bool refresh = IsNonZeroNumber(fields.NextField());
    // The refresh number counts only with "Down": that gives 5, or 1 when it is zero, while "Sync"
    // stays 3.
    s.address_mode = mode == 1 && refresh ? 5 : mode;
    s.address_count = ReadLeadingNumber(fields.NextField());
    s.address_flags = 0;
    if (ReadLeadingNumber(fields.NextField()) != 0) s.address_flags |= 2;
    if (ReadLeadingNumber(fields.NextField()) != 0) s.address_flags |= 1;
    s.address_timestamp = ParseTimestamp(fields.NextField());
    // Every slot is written, so no id of an earlier "a" line survives.
    for (int32_t& id : s.address_item_ids) {
      const std::string field = fields.NextField();
      id = IsNumberText(field, true) ? ReadLeadingNumber(field) : 0;
    }
  } else if (SameNoCase(key, "w")) {
    // Here a refresh adds to any mode: "Down" gives 5, "Sync" 7, off 4.
    s.mail_mode = mode + (IsNonZeroNumber(fields.NextField()) ? 4 : 0);
    s.mail_first_number = ReadBounded(fields.NextField(), 0, INT32_MAX, s.mail_first_number);
    s.mail_second_number = ReadBounded(fields.NextField(), 0, INT32_MAX, s.mail_second_number);
  } else if (SameNoCase(key, "m")) {
    s.memo_mode = mode == 1 ? 5 : mode;
    s.memo_number = ReadBounded(fields.NextField(), 0, INT32_MAX, s.memo_number);
  }
}

int CSyncSettingRequest::ReadReply(CSyncReply& reply) {
  std::string line;
  while (reply.NextLine(&line)) {
    if (CheckErrorLine(line)) return 0;
    ReadSettingLine(line);
  }
  return 1;
}

void CSyncQVVersionRequest::Reset() {
  version_ = SyncVersion();
  CSyncRequest::Reset();
}

void CSyncQVVersionRequest::BuildDownloadUrl(std::string* url) {
  *url = GetSession()->GetObjectPath() + "page=SyncQVVersion&_Logout=1&_System=Login";
}

namespace {

// A decimal fraction ("2.5") times ten, cut to an integer; 0 for a field
// that is none.
int32_t ReadTenths(const std::string& text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return 0;
  // The nudge away from zero keeps a product just under a whole number from losing one in the
  // cast; 2.57 still gives 25.
  double tenths = value * 10 + (value >= 0 ? 1e-9 : -1e-9);
  // Written as a negation so that NaN, which from_chars accepts, also gives 0.
  if (!(tenths > INT32_MIN && tenths < INT32_MAX)) return 0;
  return static_cast<int32_t>(tenths);
}

}  // namespace

int CSyncQVVersionRequest::ReadReply(CSyncReply& reply) {
  std::string line;
  while (reply.NextLine(&line)) {
    if (CheckErrorLine(line)) return 0;
    CCsvFieldList fields(line);
    // Other lines are skipped; "version,2.5,3" stores 25 and 30.
    if (!SameNoCase(fields.NextField(), "version")) continue;
    version_.major = ReadTenths(fields.NextField());
    version_.minor = ReadTenths(fields.NextField());
  }
  return 1;
}

}  // namespace syncclient
