#!/bin/sh
# The System commands through qrv4-invoke as an administrator of a fresh
# instance: the maintenance window file, the access list and password, the
# company information and logo, the link import, the office's zone, the
# request services, and the administrator check of every changing command.
# Usage: system_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
data="$instance/qrv4v2/data"
office="$data/office.odb"
maint="$data/maint"
# As from the maintenance page, so that a window in force stops no later call.
admin() { run --user "$A" --admin --post System "$@" rw=1 page=SystemMaintenanceTime; }
cr=$(printf '\r')

expect "a window" '' "$(admin SetMaintenanceTime SetHour=22 SetMinute=0 EndHour=23 EndMinute=30 \
  'Text=Back soon' SystemTimezone=UTC0)"
expect "the window file" "Maintenance : File$cr,sh=22sm=00eh=23em=30$cr,Back soon$cr,UTC0$cr" \
  "$(paste -sd, "$maint")"
admin SetMaintenanceTime SetHour=20 SetMinute=0 EndHour=24 EndMinute=0 Text= SystemTimezone=UTC0 >/dev/null
expect "an end of 24:00" "sh=20sm=00eh=24em=00$cr" "$(sed -n 2p "$maint")"
kept=$(cat "$maint")
expect "a window over midnight" 'ERROR 10414' "$(admin SetMaintenanceTime SetHour=23 SetMinute=59 \
  EndHour=0 EndMinute=30 SystemTimezone=UTC0)"
expect "the refused window keeps the file" "$kept" "$(cat "$maint")"
expect "cancel" '' "$(admin SetMaintenanceTime Cancel=1 SetHour=99)"
expect "the file is gone" 'gone' "$([ -e "$maint" ] && echo there || echo gone)"
expect "cancel without a file" '' "$(admin SetMaintenanceTime Cancel=1 SetHour=99)"

access=$(cat "$data/admin")
expect "an access list without the user" 'ERROR 14103' "$(admin SetAdminUser "UID=$B")"
expect "the access file is kept" "$access" "$(cat "$data/admin")"
expect "All passes" '' "$(admin SetAdminUser "UID=$B" All=1)"
access=$(cat "$data/admin")
expect "the placeholders" '' \
  "$(admin SetAdminPassword 'Password=***************' 'Retype=---------------')"
expect "the placeholders keep the file" "$access" "$(cat "$data/admin")"
expect "differing passwords" 'ERROR 10203' "$(admin SetAdminPassword Password=one Retype=two)"

expect "company name of blanks" '' "$(admin SetCompanyInformation 'Name=   ' Yomi=abc)"
expect "the reading becomes the name" 'abc' "$("$odbtool" get "$office" 2 Name)"
logo=$(mktemp -d)
printf 'PNG' >"$logo/logo.png"
printf 'TXT' >"$logo/logo.txt"
expect "a logo" '' "$(run --user "$A" --admin --post --file "ImageFile=$logo/logo.png" System \
  SetCompanyInformation Name=Acme rw=1)"
expect "the logo is stored under the office's id" 'PNG' "$(cat "$instance/qrv4v2/file/Office/2")"
expect "a logo that is no image" 'ERROR 14002' "$(run --user "$A" --admin --post \
  --file "ImageFile=$logo/logo.txt" System SetCompanyInformation Name=Acme rw=1)"
expect "without rw=1 Office would not be written" 'ERROR 403' \
  "$(run --user "$A" --admin --post System SetCompanyInformation Name=Other)"

printf 'Wiki,http://wiki/,first\r\nWiki,http://wiki/,later\r\nWiki,http://other/,second\r\n ,http://x/,blank\r\n' \
  >"$logo/links.csv"
expect "the link file is stored" '' \
  "$(run --user "$A" --admin --post --file "File=$logo/links.csv" System Upload File Office Link)"
expect "one row refused" '1' "$(admin ImportLinkCSV)"
links=$("$odbtool" dump "$office")
expect "two links" '2' "$(printf '%s\n' "$links" | grep -c 'property URL = ')"
expect "the later memo" '1' "$(printf '%s\n' "$links" | grep -c 'property Memo = wtext "later"')"
rm -rf "$logo"

expect "a zone text for the office" '' "$(admin SetOfficeTimeZone OfficeZone=JST-9)"
expect "a zone name for the office" '' "$(admin SetOfficeTimeZone OfficeZone=Asia/Tokyo)"
expect "a text that is no zone" 'ERROR 8193' "$(admin SetOfficeTimeZone OfficeZone=9)"
expect "a name no rule is known for" 'ERROR 8193' "$(admin SetOfficeTimeZone OfficeZone=Europe/Berln)"
config=$("$odbtool" dump "$office" | sed -n 's/^ *child Config -> \([0-9]*\)$/\1/p' | head -n 1)
expect "the office keeps the zone it took" 'Asia/Tokyo' "$("$odbtool" get "$office" "$config" TimeZone)"

expect "GetOsName" 'Not Implemented Yet' "$(run --user "$A" System GetOsName)"
expect "GetLocalDateTime" 'dt.2024.1.1.9.0.0' \
  "$(TZ=UTC0 run --user "$A" --stz JST-9 System GetLocalDateTime dt.2024.1.1.0.0.0)"
expect "GetServerDateTime" 'dt.2024.1.1.0.0.0' \
  "$(TZ=UTC0 run --user "$A" --stz JST-9 System GetServerDateTime dt.2024.1.1.9.0.0)"
expect "CloseDatabase Office" '1' "$(admin CloseDatabase Office)"
expect "CloseDatabase Nope" '0' "$(admin CloseDatabase Nope)"

# Without the administrator password nothing changes.
before=$(md5sum "$office" "$data/admin" | awk '{ print $1 }')
for command in "SetCompanyInformation Name=X" "SetAdminUser All=1" \
  "SetAdminPassword Password=a Retype=a" "SetMaintenanceTime SetHour=1 EndHour=2" \
  "SetSupportUser 5=on" "SetSupportInformation Name=X" "AddLink Name=X URL=http://x/" \
  "ModifyLink ID=1 Name=X URL=http://x/" "ImportLinkCSV" "SetOfficeTimeZone OfficeZone=UTC0"; do
  # shellcheck disable=SC2086
  expect "$command needs the administrator" 'ERROR LoginAdmin' \
    "$(run --user "$A" --post System $command rw=1 page=SystemMaintenanceTime)"
done
expect "nothing changed" "$before" "$(md5sum "$office" "$data/admin" | awk '{ print $1 }')"
expect "no window was written" 'gone' "$([ -e "$maint" ] && echo there || echo gone)"

finish
