#include "modules/schedule/maps/occurrence_times.h"

#include <unordered_map>

#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/maps/spot_entry.h"
#include "store/locale.h"
#include "store/persistent_object.h"
#include "store/time_zone.h"
#include "store/value.h"

namespace {

// Past this many remembered answers the memory starts afresh.
constexpr size_t kMaxRemembered = 8192;

// The fields of a moment read in one zone as local time of another (an
// empty text: the machine's own zone).
CDateTime ConvertNow(const CDate& date, const CTimeOfDay& time, const std::string& from,
                     const std::string& to) {
  CDateTime moment(date, time, to);
  if (from == to || !moment.IsValid()) return moment;
  const int32_t seconds = CDateTime(date, time, from).GetTimeStampInZone(from);
  if (seconds >= 0) {
    CDateTime converted;
    if (converted.SetTimeStampInZone(seconds, to)) return converted;
  }
  return moment;
}

// Every conversion switches the process's zone twice (and restoring the
// own zone reads its file again), while a day view asks the same few
// conversions of every series: answers are remembered per zone pair.
CDateTime Convert(const CDate& date, const CTimeOfDay& time, const std::string& from,
                  const std::string& to) {
  if (from == to) return CDateTime(date, time, to);
  using Answers = std::unordered_map<uint64_t, CDateTime>;
  static std::unordered_map<std::string, Answers> memory;
  static size_t remembered = 0;
  // The pair asked last, found again without hashing the zone names: a
  // series is converted between the same two zones several times in a row.
  static std::string last_from;
  static std::string last_to;
  static Answers* last_answers = nullptr;
  if (remembered >= kMaxRemembered) {
    memory.clear();
    remembered = 0;
    last_answers = nullptr;
  }
  if (last_answers == nullptr || last_from != from || last_to != to) {
    last_answers = &memory[from + '\n' + to];
    last_from = from;
    last_to = to;
  }
  const uint64_t key = DateTimeKey(date, time);
  auto found = last_answers->find(key);
  if (found != last_answers->end()) return found->second;
  CDateTime moment = ConvertNow(date, time, from, to);
  last_answers->emplace(key, moment);
  ++remembered;
  return moment;
}

}  // namespace

std::string COccurrenceTimes::CreatorZoneOf(CPersistentObject* event) {
  if (!event) return GetSessionTimeZone();
  return event->GetProperty("CreatorLocalZone").GetTrimmedText();
}

COccurrenceTimes COccurrenceTimes::FromRegularEntry(CRegularEntry& entry,
                                                    CObjectDatabase* database) {
  COccurrenceTimes times;
  times.Compute(entry, CreatorZoneOf(entry.GetObject(database)));
  return times;
}

void COccurrenceTimes::Compute(const CRegularEntry& entry, const std::string& creator_zone) {
  server_zone_ = GetServerTimeZone();
  session_zone_ = GetSessionTimeZone().empty() ? server_zone_ : GetSessionTimeZone();
  // A series saved without its creator's zone was entered in the server
  // zone, as an unset session zone is; taken as an empty zone text it would
  // be read in the machine's own zone, and its days would move with the
  // machine.
  creator_zone_ = creator_zone.empty() ? server_zone_ : creator_zone;
  start_time_ = entry.start.time.IsValid() ? entry.start.time : CTimeOfDay::Midnight();
  creator_start_ = Convert(entry.first, start_time_, server_zone_, creator_zone_);
  session_start_ = Convert(creator_start_.date, creator_start_.time, creator_zone_, session_zone_);
}

CDate COccurrenceTimes::PatternDate(const CDate& day) const {
  if (CreatorZoneIsSessionZone()) return day;
  return Convert(day, session_start_.time, session_zone_, creator_zone_).date;
}

CDate COccurrenceTimes::CreatorDateOf(const CDate& server_date) const {
  return Convert(server_date, start_time_, server_zone_, creator_zone_).date;
}
