#!/bin/sh
# The "Calendar" commands through qrv4-invoke on a fresh instance, as user A
# (B is another user): month steps, limit dates, times, anniversaries, the
# holiday import and the access list, with the administrator checks.
# Usage: calendar_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
calendar_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/calendar\.odb$')

# Every command here runs as A.
run() {
  "$invoke" --instance "$instance" --user "$A" "$@" || true
}
dump() { "$odbtool" dump "$calendar_db"; }

expect "NextMonthDate of 15 January" 'da\.2024\.2\.14' \
  "$(run Calendar NextMonthDate --arg da.2024.1.15)"
expect "NextMonthDate of 31 January" 'da\.2024\.2\.29' \
  "$(run Calendar NextMonthDate --arg da.2024.1.31)"
expect "PrevMonthDate of 31 March" 'da\.2024\.2\.29' \
  "$(run Calendar PrevMonthDate --arg da.2024.3.31)"
expect "GetDefaultLimitDate of 31 January" 'da\.2024\.4\.30' \
  "$(run Calendar GetDefaultLimitDate --arg da.2024.1.31 --arg 0)"
expect "nextmonthdate of a text" '' "$(run Calendar nextmonthdate --arg abc)"
expect "GetTimeFromInt 24:30" 'ERROR 301' "$(run Calendar GetTimeFromInt --arg 24 --arg 30)"
expect "GetTimeFromInt 24:00" 'dt\.[0-9]+\.[0-9]+\.[0-9]+\.24\.0\.0' \
  "$(run Calendar GetTimeFromInt --arg 24)"
expect "an unknown command" '' "$(run Calendar NoSuchCommand)"

expect "SetUserAnniversary" '' \
  "$(run --post Calendar SetUserAnniversary Name=Wedding Month=2 Day=29)"
expect "the same day again" 'ERROR 10412' \
  "$(run --post Calendar SetUserAnniversary Name=Wedding Month=2 Day=29)"
expect "30 February" 'ERROR 10401' \
  "$(run --post Calendar SetUserAnniversary Name=Wedding Month=2 Day=30)"
expect "an anniversary import needs a user" 'ERROR 10102' \
  "$("$invoke" --instance "$instance" --post Calendar ImportUserAnniversaryCSV ItemName=0 || true)"

holiday_dir="$instance/qrv4v2/file/Calendar"
mkdir -p "$holiday_dir"
printf '12/25,Christmas\r\n2025/1/1,New Year\r\n12/26,  \r\n' >"$holiday_dir/Holiday"
expect "ImportHolidayCSV without the administrator" 'ERROR 10104' \
  "$(run --post Calendar ImportHolidayCSV Date=dt.2024.1.1.0.0.0 ItemName=0)"
expect "nothing stored" '0' "$(dump | grep -c 'class BannerNode' || true)"
[ -f "$holiday_dir/Holiday" ] || { echo "FAILED: the refused import removed the file"; failures=$((failures + 1)); }
expect "ImportHolidayCSV as the administrator: one row refused" '1' \
  "$(run --post --admin Calendar ImportHolidayCSV Date=dt.2024.1.1.0.0.0 ItemName=0)"
expect "holidays on 2024-12-25 and 2025-01-01 only" \
  'key "2024-12-25 \.\. 2024-12-25" key "2025-01-01 \.\. 2025-01-01"' \
  "$(dump | grep -o 'key "[0-9-]* \.\. [0-9-]*"' | sort | tr '\n' ' ' | sed 's/ $//')"
[ ! -e "$holiday_dir/Holiday" ] || { echo "FAILED: the imported file is still there"; failures=$((failures + 1)); }
expect "SetHoliday without the administrator" 'ERROR 10104' \
  "$(run --post Calendar SetHoliday Name=Other HDate=da.2024.5.1)"

expect "SetAccess for another user" 'ERROR 10104' "$(run --post Calendar SetAccess "ID=$B" All=100)"
expect "SetAccess for oneself" '' "$(run --post Calendar SetAccess "ID=$A" All=100)"
expect "one access list stored" '1' "$(dump | grep -c 'class Access' || true)"
expect "in A's calendar record" '1' \
  "$(dump | grep -A1 "property UID = int \"$A\"" | grep -c 'child Access' || true)"

finish
