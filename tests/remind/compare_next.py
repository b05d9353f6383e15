#!/usr/bin/python3
"""Compares `pelmora-remind --next` with an independent expansion of the store's VALARMs.

usage: compare_next.py PELMORA_REMIND STORE

Occurrences come from recurring_ical_events, alarms are read with icalendar and placed as the
iCalendar standard says: DISPLAY and AUDIO alarms, triggers relative to the start (or, with
RELATED=END, to the end or due time) with days counted on the item's own clock and the rest
exact, absolute triggers once, REPEAT with DURATION, dates at local midnight, completed tasks
without reminders. Every line from 2020 to 2029 must agree; the result is told per month.
Exit 0 when they do; 77 when the Python modules are missing.
"""
import datetime as dt
import os
import re
import subprocess
import sys

try:
    import icalendar
    import pytz
    import recurring_ical_events
except ImportError:
    sys.exit(77)

LOCAL = pytz.timezone(os.environ.get("TZ", "Europe/Berlin"))
FIRST = dt.datetime(2020, 1, 1, tzinfo=pytz.utc)
LAST = dt.datetime(2030, 1, 1, tzinfo=pytz.utc)
DURATION = re.compile(r"^([+-])?P(?:(\d+)W)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$")


def split_duration(text):
    """(days, seconds) of a duration's text, days and weeks kept apart from the exact part."""
    m = DURATION.match(text)
    if not m:
        raise ValueError(text)
    sign = -1 if m.group(1) == "-" else 1
    weeks, days, hours, minutes, seconds = (int(g or 0) for g in m.groups()[1:])
    return sign * (weeks * 7 + days), sign * (hours * 3600 + minutes * 60 + seconds)


def as_aware(value):
    """A date or date-time as an aware date-time: dates at local midnight, floating times local."""
    if not isinstance(value, dt.datetime):
        return LOCAL.localize(dt.datetime(value.year, value.month, value.day))
    if value.tzinfo is None:
        return LOCAL.localize(value)
    return value


def add_days(value, days):
    """Nominal days: the same wall time on the value's own clock."""
    if days == 0:
        return value
    naive = value.replace(tzinfo=None) + dt.timedelta(days=days)
    zone = value.tzinfo
    return zone.localize(naive) if hasattr(zone, "localize") else naive.replace(tzinfo=zone)


def alarm_moments(occurrence, alarm):
    action = str(alarm.get("ACTION", "")).upper()
    if action not in ("DISPLAY", "AUDIO") or "TRIGGER" not in alarm:
        return []
    trigger = alarm["TRIGGER"]
    if isinstance(trigger.dt, dt.datetime):
        first, absolute = as_aware(trigger.dt), True
    else:
        days, seconds = split_duration(trigger.to_ical().decode())
        related_end = str(trigger.params.get("RELATED", "START")).upper() == "END"
        start = occurrence.get("DTSTART") or occurrence.get("DUE")
        if related_end:
            end = occurrence.get("DUE" if occurrence.name == "VTODO" else "DTEND")
            if end is None:
                if occurrence.name == "VTODO":
                    return []
                end_value = start.dt
                if not isinstance(end_value, dt.datetime):
                    end_value = end_value + dt.timedelta(days=1)
                end = icalendar.vDDDTypes(end_value)
            anchor = end.dt
        else:
            anchor = start.dt
        first, absolute = add_days(as_aware(anchor), days) + dt.timedelta(seconds=seconds), False
    moments = [first]
    if "REPEAT" in alarm and "DURATION" in alarm:
        step = alarm["DURATION"].dt
        if step > dt.timedelta(0):
            moments += [first + step * k for k in range(1, int(alarm["REPEAT"]) + 1)]
    return [(m, absolute) for m in moments]


def expected(store):
    found = []
    for folder, _, files in os.walk(store):
        for name in sorted(files):
            if not name.endswith(".ics"):
                continue
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    calendar = icalendar.Calendar.from_ical(f.read())
                occurrences = recurring_ical_events.of(calendar, components=["VEVENT", "VTODO"]).between(
                    FIRST - dt.timedelta(days=60), LAST + dt.timedelta(days=60))
            except Exception as error:  # the store skips such files too
                print(f"python: skipping {name}: {error}", file=sys.stderr)
                continue
            absolutes = set()
            for occurrence in occurrences:
                if occurrence.name == "VTODO" and (str(occurrence.get("STATUS", "")).upper() == "COMPLETED"
                                                   or "COMPLETED" in occurrence):
                    continue
                summary = " ".join(str(occurrence.get("SUMMARY", "")).replace("\t", " ").splitlines())
                for alarm in occurrence.walk("VALARM"):
                    for moment, absolute in alarm_moments(occurrence, alarm):
                        if absolute:  # fires once, whatever the number of occurrences
                            key = (moment, summary, str(occurrence.get("UID")))
                            if key in absolutes:
                                continue
                            absolutes.add(key)
                        if FIRST <= moment < LAST:
                            local = moment.astimezone(LOCAL)
                            found.append((local.strftime("%Y-%m-%dT%H:%M"), summary))
    return sorted(found)


def actual(program, store):
    out = subprocess.run([program, "--next", "100000", "--from", FIRST.astimezone(LOCAL).strftime("%Y-%m-%dT%H:%M"),
                          "--store", store], check=True, capture_output=True, text=True).stdout
    limit = LAST.astimezone(LOCAL).strftime("%Y-%m-%dT%H:%M")
    return sorted(tuple(line.split("\t", 1)) for line in out.splitlines() if line < limit)


def main():
    program, store = sys.argv[1], sys.argv[2]
    want, got = expected(store), actual(program, store)
    if not want:
        print("no reminders found in the fixtures", file=sys.stderr)
        return 1
    months = sorted({w[:7] for w, _ in want + got})
    failed = False
    for month in months:
        w = [x for x in want if x[0].startswith(month)]
        g = [x for x in got if x[0].startswith(month)]
        if w != g:
            failed = True
            print(f"{month}: expected {w}\n         got {g}", file=sys.stderr)
        else:
            print(f"{month}: {len(g)} reminders agree")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
