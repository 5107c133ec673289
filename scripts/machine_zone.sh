#!/usr/bin/env bash
# Prints the machine's time zone (the TZ of the environment, else
# /etc/localtime, else /etc/timezone) as a zone text the system reads with
# its rule: a tz database name ("Australia/Sydney", "Etc/UTC"), or the TZ
# text itself when it is a POSIX text ("NZST-12NZDT,M9.5.0,M4.1.0/3").
#   scripts/machine_zone.sh
# A machine whose zone has no name is printed as its standard offset at
# UTC ("UTC0" for UTC), which is all that can be told of it.
set -euo pipefail
zoneinfo=${TZDIR:-/usr/share/zoneinfo}

# The name of a zone file below the zone directory ("posix/" and "right/"
# are copies of the same zones), or nothing. A link is followed one step,
# so /etc/localtime gives the name it was set to, not the one the database
# links that name to.
name_of_file() {
  local path=$1 target
  if [ -L "$path" ]; then
    target=$(readlink "$path")
    case $target in
      /*) path=$target ;;
      *) path=$(dirname "$path")/$target ;;
    esac
  fi
  path=$(realpath -sm "$path")
  case $path in
    "$zoneinfo"/*) path=${path#"$zoneinfo"/} ;;
    */zoneinfo/*) path=${path##*/zoneinfo/} ;;
    *) return 0 ;;
  esac
  path=${path#posix/}
  path=${path#right/}
  [ -f "$zoneinfo/$path" ] && echo "$path"
  return 0
}

if [ -n "${TZ:-}" ]; then
  tz=${TZ#:}
  case $tz in
    /*) name=$(name_of_file "$tz") ;;
    *) if [ -f "$zoneinfo/$tz" ]; then name=$(name_of_file "$zoneinfo/$tz"); name=${name:-$tz}; else name=""; fi ;;
  esac
  # A POSIX text is printed as it is: the system reads it with its rule.
  echo "${name:-$tz}"
  exit 0
fi

name=""
[ -e /etc/localtime ] && name=$(name_of_file /etc/localtime)
if [ -z "$name" ] && [ -r /etc/timezone ]; then
  read -r candidate < /etc/timezone || true
  [ -n "${candidate:-}" ] && [ -f "$zoneinfo/$candidate" ] && name=$candidate
fi
if [ -n "$name" ]; then
  echo "$name"
  exit 0
fi

# No name: the standard offset of January and July, at UTC.
offset=$(date -d "$(date +%Y)-01-15 12:00" +%z)
west=$(( -(10#${offset:1:2} * 60 + 10#${offset:3:2}) ))
[ "${offset:0:1}" = "-" ] && west=$((-west))
sign=""
if [ "$west" -lt 0 ]; then sign="-"; west=$((-west)); fi
text="UTC$sign$((west / 60))"
[ $((west % 60)) -ne 0 ] && text="$text:$(printf '%02d' $((west % 60)))"
echo "$text"
