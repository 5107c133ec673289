# Shared by the calendar's qrv4-invoke script tests, sourced after
# tests/invoke_lib.sh: requests at one fixed time and readers of the
# calendar database's dump.
now=2030-05-01T09:00:00
data="$instance/qrv4v2/data"

# A "Calendar" command at the request time, in the server's zone unless
# the caller names another.
cal() { run --post --now "$now" --stz UTC0 "$@"; }
calendar_db() { ls "$data"/* | grep -i '/calendar\.odb$'; }
dump() { "$odbtool" dump "$(calendar_db)"; }
# The values of an object's child list (an event's "Users", say),
# blank-separated.
values() {
  id=$(child "$1" "$2")
  if [ "$id" = inside ]; then
    # Kept inside the event's record: the values follow the child's line.
    object "$1" | awk -v name="$2" '$1 == "child" { show = ($2 == name); next }
      $1 != "value" { show = 0 } show { gsub("\"", "", $3); print $3 }'
  else
    object "$id" | awk '$1 == "value" { gsub("\"", "", $3); print $3 }'
  fi | paste -sd' '
}
# "Type/FIELD" of each notice in the list of user ID: notices_by FIELD ID.
notices_by() {
  list=$(dump | awk -v uid="\"$2\"" '$1 == "object" { id = $2 }
    $1 == "property" && $2 == "UID" && $5 == uid { mine = id }
    $1 == "relation" && $2 == "NotifyEvents" && id == mine { print $4 }')
  [ -n "$list" ] || return 0
  for notice in $(list_members "$list"); do
    echo "$(property "$notice" Type)/$(property "$notice" "$1")"
  done | paste -sd' '
}
# The spot entry line of event ID ("start .. end").
spot_key() { dump | awk -v id="$1" '$1 == "member" && $2 == id && $3 == "key" {
  sub(/.*key "/, ""); sub(/"$/, ""); print }'; }
