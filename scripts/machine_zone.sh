#!/usr/bin/env bash
# Prints the machine's time zone (the TZ of the environment, else
# /etc/localtime) as the system's zone text: three letters of standard name,
# the offset in hours west of UTC, and three letters of daylight name when
# the zone keeps summer time ("JST-9", "CET-1CEST", "EST5EDT", "UTC0").
#   scripts/machine_zone.sh [YEAR]
# A zone whose names are not letters ("+04") is named LST (and LDT).
# The summer-time rules are not part of the text: the system keeps none.
set -euo pipefail
year=${1:-$(date +%Y)}

# "NAME MINUTES" of a day of the year: the zone's name then and its offset
# east of UTC in minutes.
reading() {
  local name offset sign hours minutes
  read -r name offset < <(date -d "$year-$1 12:00" +'%Z %z')
  sign=${offset:0:1}
  hours=$((10#${offset:1:2}))
  minutes=$((10#${offset:3:2}))
  minutes=$((hours * 60 + minutes))
  [ "$sign" = "-" ] && minutes=$((-minutes))
  echo "$name $minutes"
}

# A name of three letters or more, cut to three; anything else the fallback.
letters() {
  if [[ $1 =~ ^[A-Za-z]{3,}$ ]]; then echo "${1:0:3}"; else echo "$2"; fi
}

read -r jan_name jan_offset < <(reading 01-15)
read -r jul_name jul_offset < <(reading 07-15)
# Standard time is the smaller offset, in either hemisphere.
if [ "$jan_offset" -le "$jul_offset" ]; then
  std_name=$jan_name std_offset=$jan_offset dst_name=$jul_name dst_offset=$jul_offset
else
  std_name=$jul_name std_offset=$jul_offset dst_name=$jan_name dst_offset=$jan_offset
fi

west=$((-std_offset))
sign=""
if [ "$west" -lt 0 ]; then
  sign="-"
  west=$((-west))
fi
text="$(letters "$std_name" LST)$sign$((west / 60))"
[ $((west % 60)) -ne 0 ] && text="$text:$(printf '%02d' $((west % 60)))"
[ "$dst_offset" -ne "$std_offset" ] && text="$text$(letters "$dst_name" LDT)"
echo "$text"
