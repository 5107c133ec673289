// The zone conversions of a request against the C library's own reader,
// on the same moments in the same run.
//
// A day list converts between the server's zone (UTC0) and the viewer's,
// back and forth. COUNT moments spread over 2027 are each turned from the
// server's fields into the viewer's and back, for a viewer in
// Pacific/Auckland (a tz database name) and in the personal zone list's
// "NZST-12NZDT,M9.5.0,M4.1.0/3": by `CDateTime::ConvertToZone`, and by the
// C library with TZ set to each zone in turn and `tzset`, `localtime_r` and
// `mktime`, as the system did before it kept its own rules. Both must give
// the same fields for every moment (the way back from the repeated hour of
// autumn may take either of its two instants); prints both times and the
// ratio (the library's time / ours).
//
//   zone_conversion_bench [COUNT]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "store/objects/date_time.h"
#include "store/objects/locale.h"

namespace {

using bench::Check;
using bench::Seconds;

struct Fields {
  int year, month, day, hour, minute;
  bool operator==(const Fields&) const = default;
};

Fields FieldsOf(const CDateTime& moment) {
  return {moment.date.year, moment.date.month, moment.date.day, moment.time.hour,
          moment.time.minute};
}

void UseLibraryZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

// The viewer's fields of a UTC moment and the UTC fields they map back to,
// through the C library.
void LibraryRoundTrip(const char* zone, const Fields& utc, Fields* local, Fields* back) {
  std::tm fields{};
  fields.tm_year = utc.year - 1900;
  fields.tm_mon = utc.month - 1;
  fields.tm_mday = utc.day;
  fields.tm_hour = utc.hour;
  fields.tm_min = utc.minute;
  UseLibraryZone("UTC0");
  fields.tm_isdst = -1;
  time_t t = mktime(&fields);
  UseLibraryZone(zone);
  localtime_r(&t, &fields);
  *local = {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min};
  fields.tm_isdst = -1;
  t = mktime(&fields);
  UseLibraryZone("UTC0");
  localtime_r(&t, &fields);
  *back = {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min};
}

void Run(int count) {
  SetServerTimeZone("UTC0");
  std::vector<Fields> moments;
  for (int i = 0; i < count; ++i) {
    // Every 37 minutes from 2027-01-01, so that both changes and every
    // hour of the day are met.
    const time_t t = 1798761600 + static_cast<time_t>(i) * 37 * 60 % (365 * 86400);
    std::tm utc{};
    gmtime_r(&t, &utc);
    moments.push_back({utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min});
  }
  for (const char* zone : {"Pacific/Auckland", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
    std::vector<Fields> ours_local(moments.size());
    std::vector<Fields> ours_back(moments.size());
    const double ours = Seconds([&] {
      for (size_t i = 0; i < moments.size(); ++i) {
        const Fields& m = moments[i];
        CDateTime moment;
        moment.Set(m.year, m.month, m.day, m.hour, m.minute, 0, 0);
        moment.SetZone("UTC0");
        moment.ConvertToZone(zone);
        ours_local[i] = FieldsOf(moment);
        moment.ConvertToZone("UTC0");
        ours_back[i] = FieldsOf(moment);
      }
    });
    std::vector<Fields> library_local(moments.size());
    std::vector<Fields> library_back(moments.size());
    const char* before = std::getenv("TZ");
    const std::string saved = before != nullptr ? before : "";
    const double library = Seconds([&] {
      for (size_t i = 0; i < moments.size(); ++i) {
        LibraryRoundTrip(zone, moments[i], &library_local[i], &library_back[i]);
      }
    });
    if (before != nullptr) {
      UseLibraryZone(saved.c_str());
    } else {
      unsetenv("TZ");
      tzset();
    }
    for (size_t i = 0; i < moments.size(); ++i) {
      Check(ours_local[i] == library_local[i], "the viewer's fields differ from the library's");
      // A wall time of the repeated hour of autumn has two instants: ours
      // is the first (as Python's zoneinfo), the library's whichever its
      // search meets. Every other moment comes back to itself on both sides.
      for (const Fields& b : {ours_back[i], library_back[i]}) {
        if (b == moments[i]) continue;
        CDateTime other;
        other.Set(b.year, b.month, b.day, b.hour, b.minute, 0, 0);
        other.SetZone("UTC0");
        other.ConvertToZone(zone);
        Check(FieldsOf(other) == ours_local[i], "a round trip moved the moment");
      }
    }
    std::printf("%-30s  %d round trips   rules %.4f s   C library %.4f s   ratio %.1f\n", zone,
                count, ours, library, ours > 0 ? library / ours : 0.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  return bench::RunReportingFailure("zone_conversion_bench", [count] { Run(count > 0 ? count : 1); });
}
