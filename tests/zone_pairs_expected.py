#!/usr/bin/env python3
"""Expected days and times of the zone pairs test, computed with zoneinfo.

Prints one tab-separated line per expectation; the test reads them:
  ZONE index name
  PAIR creator viewer
  MIDNIGHT creator viewer set_date set_time end_date end_time
      the creator's fields of 23:15 to 24:00 on the viewer's 3 May 2027
  SERIES creator viewer series phase creator_date viewer_date viewer_start
      an occurrence of a weekly Monday series entered by the creator at
      09:00-10:00 on 22 March 2027 until 12 April; phase "entered" (and
      after an untouched save), "one" (5 April moved to 11:00-12:00),
      "all" (the whole series moved to 14:00-15:00), "after" (5 April and
      later moved to 09:30-10:30, across the server's midnight for some)
"""
from datetime import date, datetime, time, timedelta
from zoneinfo import ZoneInfo

ZONES = ["Australia/Sydney", "America/New_York", "Europe/London", "Asia/Tokyo",
         "Asia/Kathmandu", "Australia/Lord_Howe", "Pacific/Chatham", "America/Santiago", "UTC"]
# Each zone as the creator, seen by itself and by two others.
PAIRS = [(c, v) for c in range(len(ZONES)) for v in (c, (c + 1) % len(ZONES), (c + 4) % len(ZONES))]
MONDAYS = [date(2027, 3, 22), date(2027, 3, 29), date(2027, 4, 5), date(2027, 4, 12)]


def clock(moment):
    return moment.strftime("%I:%M %p")


def fields(moment):
    return f"{moment.year}-{moment.month}-{moment.day}", f"{moment.hour}:{moment.minute}"


def occurrences(creator, viewer, start_of):
    cz, vz = ZoneInfo(ZONES[creator]), ZoneInfo(ZONES[viewer])
    for day in MONDAYS:
        start = datetime.combine(day, start_of(day), cz).astimezone(vz)
        yield day, start


def main():
    for i, name in enumerate(ZONES):
        print("ZONE", i, name, sep="\t")
    for creator, viewer in PAIRS:
        print("PAIR", creator, viewer, sep="\t")
        cz, vz = ZoneInfo(ZONES[creator]), ZoneInfo(ZONES[viewer])
        end = datetime(2027, 5, 4, 0, 0, tzinfo=vz)
        start = (end.astimezone(ZoneInfo("UTC")) - timedelta(minutes=45)).astimezone(cz)
        print("MIDNIGHT", creator, viewer, *fields(start), *fields(end.astimezone(cz)), sep="\t")
        phases = {
            ("a", "entered"): lambda d: time(9, 0),
            ("a", "one"): lambda d: time(11, 0) if d == date(2027, 4, 5) else time(9, 0),
            ("b", "entered"): lambda d: time(9, 0),
            ("b", "all"): lambda d: time(14, 0),
            ("c", "entered"): lambda d: time(9, 0),
            ("c", "after"): lambda d: time(9, 30) if d >= date(2027, 4, 5) else time(9, 0),
        }
        for (series, phase), start_of in phases.items():
            for day, moment in occurrences(creator, viewer, start_of):
                print("SERIES", creator, viewer, series, phase, f"da.{day.year}.{day.month}.{day.day}",
                      f"da.{moment.year}.{moment.month}.{moment.day}", clock(moment), sep="\t")


if __name__ == "__main__":
    main()
