#!/usr/bin/python3
"""Expected values of the zone table of the calendar sync, from Python's
zoneinfo and icalendar alone (none of the sync's own code).

  zone_sync_check.py server-words VIEWER CREATOR
      the synctool "change" words that enter CREATOR's events on the server
      (the session in CREATOR's zone)
  zone_sync_check.py check-files DIR VIEWER CREATOR...
      reads the desktop's files after a server-to-desktop run in VIEWER's
      zone and checks each creator's events: the same instants, a series at
      its creator's hour on every date across the summer-time changes, the
      holiday as the same dates; prints the single events' starts in
      VIEWER's zone as khal should list them ("YYYY-MM-DD HH:MM TITLE")
  zone_sync_check.py write-files DIR VIEWER CREATOR...
      writes the files a desktop in VIEWER's zone uploads: per creator an
      event and a series marked with the creator's TZID, and one UTC, one
      floating and one all-day event
  zone_sync_check.py check-records FILE VIEWER CREATOR...
      checks synctool's download (in UTC) after the desktop-to-server run:
      the uploaded events at their instants, the series in their zones, and
      what came down before back as it was

Exits 1 with one line per mismatch.
"""
import datetime as dt
import glob
import re
import sys
from zoneinfo import ZoneInfo

import icalendar
from dateutil import rrule

UTC = ZoneInfo("UTC")
TAGS = {
    "Australia/Sydney": "syd", "America/New_York": "nyc", "Europe/London": "lon",
    "Asia/Tokyo": "tyo", "Asia/Kathmandu": "ktm", "Australia/Lord_Howe": "lhi",
    "Pacific/Chatham": "cht", "America/Santiago": "scl", "UTC": "utc",
}
# A Monday series from 1 March to 26 April 2027 crosses the changes of New
# York (14 March), London (28 March), Santiago (4 April), Sydney, Lord Howe
# and Chatham (4 April).
SERIES_FIRST = dt.date(2027, 3, 1)
SERIES_LAST = dt.date(2027, 4, 26)
SERIES_START = dt.time(9, 0)
SERIES_END = dt.time(10, 0)
SINGLE_DAY = dt.date(2027, 4, 5)
SINGLE_START = dt.time(8, 30)
SINGLE_END = dt.time(9, 45)
HOLIDAY = (dt.date(2027, 5, 3), dt.date(2027, 5, 5))  # first and last day
failures = []


def fail(text):
    failures.append(text)


def at(day, time, zone):
    return dt.datetime.combine(day, time, ZoneInfo(zone))


def series_instants(zone):
    day, out = SERIES_FIRST, []
    while day <= SERIES_LAST:
        out.append((at(day, SERIES_START, zone).astimezone(UTC), at(day, SERIES_END, zone).astimezone(UTC)))
        day += dt.timedelta(days=7)
    return out


def server_words(viewer, creator):
    tag = TAGS[viewer] + "-" + TAGS[creator]
    d = lambda x: "%d.%d.%d" % (x.year, x.month, x.day)
    return [
        "new", "1", "sd=" + d(SINGLE_DAY), "ed=" + d(SINGLE_DAY), "st=8.30", "et=9.45", "d=down-%s-single" % tag,
        "new", "2", "sd=" + d(SERIES_FIRST), "ed=" + d(SERIES_LAST), "st=9.0", "et=10.0", "t=w", "n=1",
        "d=down-%s-series" % tag,
        "new", "3", "sd=" + d(HOLIDAY[0]), "ed=" + d(HOLIDAY[1]), "b=1", "d=down-%s-holiday" % tag,
    ]


def wall_and_zone(prop):
    """A DTSTART-like property as (naive wall time or date, zone name)."""
    value = prop.dt
    if isinstance(value, dt.datetime):
        tzid = prop.params.get("TZID")
        if value.tzinfo is not None and tzid is None:
            return value.astimezone(UTC).replace(tzinfo=None), "UTC"
        return value.replace(tzinfo=None), tzid
    return value, None


def read_events(directory):
    events = {}
    for path in sorted(glob.glob(directory + "/*.ics")):
        with open(path, "rb") as f:
            calendar = icalendar.Calendar.from_ical(f.read())
        for event in calendar.walk("VEVENT"):
            title = str(event.get("SUMMARY", ""))
            events[title.split(":")[-1]] = (event, calendar)
    return events


def instants_of(event, calendar):
    start, zone = wall_and_zone(event["DTSTART"])
    end, end_zone = wall_and_zone(event["DTEND"])
    if zone is None:
        fail("%s: floating DTSTART %s" % (event["SUMMARY"], event["DTSTART"].to_ical().decode()))
        return []
    tz = ZoneInfo(zone)
    if zone != "UTC" and not any(str(c.get("TZID")) == zone for c in calendar.walk("VTIMEZONE")):
        fail("%s: no VTIMEZONE for %s" % (event["SUMMARY"], zone))
    duration = end.replace(tzinfo=ZoneInfo(end_zone or zone)) - start.replace(tzinfo=tz)
    if "RRULE" not in event:
        s = start.replace(tzinfo=tz).astimezone(UTC)
        return [(s, s + duration)]
    rule = event["RRULE"].to_ical().decode()
    until = re.search(r"UNTIL=(\d{8}T\d{6})Z", rule)
    if until:
        last = dt.datetime.strptime(until.group(1), "%Y%m%dT%H%M%S").replace(tzinfo=UTC).astimezone(tz)
        rule = rule.replace(until.group(0), "UNTIL=" + last.replace(tzinfo=None).strftime("%Y%m%dT%H%M%S"))
    out = []
    for wall in rrule.rrulestr(rule, dtstart=start):
        s = wall.replace(tzinfo=tz).astimezone(UTC)
        out.append((s, wall.replace(tzinfo=tz) + duration))
    return [(s, e.astimezone(UTC)) for s, e in out]


def check_files(directory, viewer, creators):
    events = read_events(directory)
    for creator in creators:
        tag = TAGS[viewer] + "-" + TAGS[creator]
        single = events.get("down-%s-single" % tag)
        series = events.get("down-%s-series" % tag)
        holiday = events.get("down-%s-holiday" % tag)
        if not (single and series and holiday):
            fail("%s in %s: missing events of %s: %s" % (creator, viewer, tag, sorted(events)))
            continue
        first = at(SINGLE_DAY, SINGLE_START, creator).astimezone(UTC)
        want = [(first, at(SINGLE_DAY, SINGLE_END, creator).astimezone(UTC))]
        got = instants_of(*single)
        if got != want:
            fail("%s->%s single: %s, not %s" % (creator, viewer, got, want))
        got, want = instants_of(*series), series_instants(creator)
        if got != want:
            fail("%s->%s series: %s, not %s" % (creator, viewer, [s.isoformat() for s, _ in got],
                                                [s.isoformat() for s, _ in want]))
        start, end = holiday[0]["DTSTART"].dt, holiday[0]["DTEND"].dt
        if isinstance(start, dt.datetime) or (start, end) != (HOLIDAY[0], HOLIDAY[1] + dt.timedelta(days=1)):
            fail("%s->%s holiday: %s to %s" % (creator, viewer, start, end))
        local = first.astimezone(ZoneInfo(viewer))
        print("%s down-%s-single" % (local.strftime("%Y-%m-%d %H:%M"), tag))


def write_files(directory, viewer, creators):
    def event(uid, lines):
        return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//zone table//EN\r\nBEGIN:VEVENT\r\nUID:%s\r\n"
                "DTSTAMP:20270101T000000Z\r\nSUMMARY:%s\r\n%sEND:VEVENT\r\nEND:VCALENDAR\r\n"
                % (uid, uid, "".join(line + "\r\n" for line in lines)))
    files = {}
    for creator in creators:
        tag = TAGS[viewer] + "-" + TAGS[creator]
        files["up-%s-tzid" % tag] = ["DTSTART;TZID=%s:20270405T083000" % creator, "DTEND;TZID=%s:20270405T094500" % creator]
        until = at(SERIES_LAST, SERIES_START, creator).astimezone(UTC).strftime("%Y%m%dT%H%M%SZ")
        files["up-%s-series" % tag] = ["DTSTART;TZID=%s:20270301T090000" % creator, "DTEND;TZID=%s:20270301T100000" % creator,
                                       "RRULE:FREQ=WEEKLY;BYDAY=MO;UNTIL=" + until]
    tag = TAGS[viewer]
    files["up-%s-utc" % tag] = ["DTSTART:20270405T120000Z", "DTEND:20270405T130000Z"]
    files["up-%s-floating" % tag] = ["DTSTART:20270405T120000", "DTEND:20270405T130000"]
    files["up-%s-allday" % tag] = ["DTSTART;VALUE=DATE:20270503", "DTEND;VALUE=DATE:20270506"]
    for uid, lines in files.items():
        with open("%s/%s.ics" % (directory, uid), "w", newline="") as f:
            f.write(event(uid, lines))


def read_records(path):
    records = {}
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] != "record":
                continue
            values = {}
            for field in fields[1:]:
                key, _, value = field.partition("=")
                values.setdefault(key, value)
            records[values.get("d", "")] = values
    return records


def utc_fields(moment):
    moment = moment.astimezone(UTC)
    return "%d.%d.%d" % (moment.year, moment.month, moment.day), "%d.%d" % (moment.hour, moment.minute)


def check_record(records, name, want):
    record = records.get(name)
    if record is None:
        fail("no record %s among %s" % (name, sorted(records)))
        return
    for key, value in want.items():
        if record.get(key) != value:
            fail("%s: %s=%s, not %s" % (name, key, record.get(key), value))


def timed(start, end):
    sd, st = utc_fields(start)
    ed, et = utc_fields(end)
    return {"sd": sd, "st": st, "ed": ed, "et": et, "t": "", "b": "0"}


def series_fields(zone):
    return {"z": zone, "sd": "2027.3.1", "ed": "2027.4.26", "st": "9.0", "et": "10.0", "t": "w", "n": "1"}


def check_records(path, viewer, creators):
    records = read_records(path)
    holiday = {"b": "1", "sd": "2027.5.3", "ed": "2027.5.5", "st": "", "et": ""}
    for creator in creators:
        tag = TAGS[viewer] + "-" + TAGS[creator]
        single = timed(at(SINGLE_DAY, SINGLE_START, creator), at(SINGLE_DAY, SINGLE_END, creator))
        # What the server gave and the desktop sent back, and what the
        # desktop made in the creator's zone.
        check_record(records, "down-%s-single" % tag, single)
        check_record(records, "down-%s-series" % tag, series_fields(creator))
        check_record(records, "down-%s-holiday" % tag, holiday)
        check_record(records, "up-%s-tzid" % tag, single)
        check_record(records, "up-%s-series" % tag, series_fields(creator))
    noon = dt.datetime(2027, 4, 5, 12, 0, tzinfo=UTC)
    tag = TAGS[viewer]
    check_record(records, "up-%s-utc" % tag, timed(noon, noon + dt.timedelta(hours=1)))
    floating = at(SINGLE_DAY, dt.time(12, 0), viewer)
    check_record(records, "up-%s-floating" % tag, timed(floating, floating + dt.timedelta(hours=1)))
    check_record(records, "up-%s-allday" % tag, holiday)


def main(argv):
    command = argv[1]
    if command == "server-words":
        print("\n".join(server_words(argv[2], argv[3])))
    elif command == "check-files":
        check_files(argv[2], argv[3], argv[4:])
    elif command == "write-files":
        write_files(argv[2], argv[3], argv[4:])
    elif command == "check-records":
        check_records(argv[2], argv[3], argv[4:])
    else:
        sys.exit("unknown command " + command)
    for line in failures:
        print("MISMATCH " + line, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
