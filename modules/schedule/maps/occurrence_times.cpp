#include "modules/schedule/maps/occurrence_times.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/maps/spot_entry.h"
#include "store/objects/locale.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"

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
  struct PairAnswers {
    std::string from;
    std::string to;
    Answers answers;
  };
  // A handful of pairs at most, found by comparing the names: a check
  // converts back and forth between two zones, and building and hashing
  // the pair's name at each switch cost more than the answer's lookup.
  static std::vector<std::unique_ptr<PairAnswers>> pairs;
  static size_t remembered = 0;
  if (remembered >= kMaxRemembered) {
    for (auto& pair : pairs) pair->answers.clear();
    remembered = 0;
  }
  Answers* answers = nullptr;
  for (size_t i = 0; i < pairs.size(); ++i) {
    PairAnswers& pair = *pairs[i];
    if (pair.from == from && pair.to == to) {
      answers = &pair.answers;
      // The pair asked last is found first next time.
      if (i > 0) std::swap(pairs[i], pairs[0]);
      break;
    }
  }
  if (!answers) {
    pairs.push_back(std::make_unique<PairAnswers>(PairAnswers{from, to, {}}));
    std::swap(pairs.back(), pairs[0]);
    answers = &pairs[0]->answers;
  }
  const uint64_t key = DateTimeKey(date, time);
  auto found = answers->find(key);
  if (found != answers->end()) return found->second;
  CDateTime moment = ConvertNow(date, time, from, to);
  answers->emplace(key, moment);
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
  timed_ = entry.start.time.IsValid();
  has_end_ = timed_ && entry.end.time.IsValid();
  start_time_ = timed_ ? entry.start.time : CTimeOfDay::Midnight();
  end_days_ = 0;
  creator_end_ = CDateTime();
  if (!timed_) {
    // A series without times repeats on dates, the same for every viewer.
    creator_start_ = CDateTime(entry.first, start_time_);
    session_start_ = creator_start_;
    return;
  }
  creator_start_ = Convert(entry.first, start_time_, server_zone_, creator_zone_);
  session_start_ = Convert(creator_start_.date, creator_start_.time, creator_zone_, session_zone_);
  if (has_end_) {
    // The stored end is a server time of the first occurrence's day, or of
    // the next one when it comes before the start.
    CDate end_date = entry.first;
    if (entry.end.time.Compare(entry.start.time) < 0) end_date.NextDay();
    creator_end_ = Convert(end_date, entry.end.time, server_zone_, creator_zone_);
    end_days_ = static_cast<int32_t>(DayNumberOf(creator_end_.date) -
                                     DayNumberOf(creator_start_.date));
    if (end_days_ < 0) end_days_ = 0;
  }
}

CDate COccurrenceTimes::CreatorDateStartingOn(const CDate& day, const CDate& guess,
                                              const std::string& zone) const {
  if (zone == creator_zone_ || !guess.IsValid()) return guess;
  CDate before = guess;
  CDate after = guess;
  before.PrevDay();
  after.NextDay();
  for (const CDate& candidate : {guess, before, after}) {
    if (!candidate.IsValid()) continue;
    if (Convert(candidate, creator_start_.time, creator_zone_, zone).date.Compare(day) == 0) {
      return candidate;
    }
  }
  return guess;
}

CDate COccurrenceTimes::PatternDate(const CDate& day) const {
  if (CreatorZoneIsSessionZone() || !timed_) return day;
  const CDate guess = Convert(day, session_start_.time, session_zone_, creator_zone_).date;
  return CreatorDateStartingOn(day, guess, session_zone_);
}

CDate COccurrenceTimes::CreatorDateOf(const CDate& server_date) const {
  if (!timed_) return server_date;
  const CDate guess = Convert(server_date, start_time_, server_zone_, creator_zone_).date;
  return CreatorDateStartingOn(server_date, guess, server_zone_);
}

CDateTime COccurrenceTimes::CreatorStartOn(const CDate& creator_date) const {
  return CDateTime(creator_date, creator_start_.time);
}

CDateTime COccurrenceTimes::CreatorEndOn(const CDate& creator_date) const {
  CDate date = creator_date;
  for (int32_t i = 0; i < end_days_; ++i) date.NextDay();
  return CDateTime(date, creator_end_.time);
}

CDateTime COccurrenceTimes::ServerStartOn(const CDate& creator_date) const {
  if (!timed_) return CDateTime(creator_date, CTimeOfDay::Null());
  const CDateTime start = CreatorStartOn(creator_date);
  return Convert(start.date, start.time, creator_zone_, server_zone_);
}

CDateTime COccurrenceTimes::ServerEndOn(const CDate& creator_date) const {
  if (!has_end_) return CDateTime(creator_date, CTimeOfDay::Null());
  const CDateTime end = CreatorEndOn(creator_date);
  return Convert(end.date, end.time, creator_zone_, server_zone_);
}

CDateTime COccurrenceTimes::SessionStartOn(const CDate& creator_date) const {
  if (!timed_) return CDateTime(creator_date, CTimeOfDay::Null());
  const CDateTime start = CreatorStartOn(creator_date);
  return Convert(start.date, start.time, creator_zone_, session_zone_);
}

CDateTime COccurrenceTimes::SessionEndOn(const CDate& creator_date) const {
  if (!has_end_) return CDateTime(creator_date, CTimeOfDay::Null());
  const CDateTime end = CreatorEndOn(creator_date);
  return Convert(end.date, end.time, creator_zone_, session_zone_);
}
