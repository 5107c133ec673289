#!/usr/bin/env bash
# The address sync end to end: fenwarp-sync against qrv4.exe under zws on
# 127.0.0.1 (a temporary instance, zws started once, its first user signed
# in by the form login), with khard configured on the desktop PIM's
# contacts directory. The server side is changed and read with synctool
# under a label of its own, so that its uploads never touch the relations
# of the control's label "Fenwarp1". Every wait is bounded and every
# process started here is ended at the end.
#
# usage: address_sync_e2e_test.sh FENWARP-SYNC SYNCTOOL PIMTOOL ZWS BUILD-DIR
set -u
FS=$1
SYNCTOOL=$2
PIMTOOL=$3
ZWS=$4
BUILD=$5
command -v khard >/dev/null 2>&1 || { echo "khard is missing"; exit 77; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../tests/test_lib.sh"
begin_loopback_test
prepare_desktop
tab=$'\t'

serve_instance "$BUILD" "$ZWS"

# The desktop device type's settings: item 15 (the first mail) to Mail,
# item 38 (the notes) to Memo.
save_desktop_sync_settings 'Address=1&AddressStyle=Sync&AddressItem15=-10&AddressItem38=-11'

cat > "$T/khard.conf" <<CONF
[addressbooks]
[[pim]]
path = $T/contacts
[general]
editor = /bin/true
merge_editor = /bin/true
[vcard]
preferred_version = 3.0
CONF
# When a name matches several contacts, khard asks which one to take and
# asks again at every end of its input, without end: each run is cut off
# after a minute and its output after 1 MiB, so a sync that doubled a
# contact fails here instead of hanging and filling the disk.
khard() { timeout 60 khard -c "$T/khard.conf" "$@" | head -c 1048576; return "${PIPESTATUS[0]}"; }
pim() { "$PIMTOOL" --contacts "$T/contacts" --calendar "$T/calendar" "$@"; }
tool() { timeout 30 "$SYNCTOOL" --url "$URL" --cookie-file "$T/cookie" "$@"; }
# The server's side, changed under a label of the tool's own.
server() { tool --label Tool change SyncAddress "$@" >/dev/null || fail "synctool change $*"; }
images=(--image OutlookAddressAddedImage=OA --image OutlookAddressUpdatedImage=OU
        --image OutlookAddressDeletedImage=OD --image QuorvaneAddressAddedImage=SA
        --image QuorvaneAddressUpdatedImage=SU --image QuorvaneAddressDeletedImage=SD)
sync() {
  timeout 60 "$FS" --server-url "$URL" --cookie-file "$T/cookie" --contacts "$T/contacts" \
    --calendar "$T/calendar" "${images[@]}" address "$1" >"$T/out" 2>"$T/err"
}
# "server desktop" counts of a summary row: 1 added, 2 updated, 3 deleted.
counts() {
  sed -n "1s/.*ABSummaryLabel$1\">&nbsp;<\/SPAN><\/TD><TD CLASS=\"listcell\">\([0-9]*\)<\/TD><TD CLASS=\"listcell\">\([0-9]*\)<.*/\1 \2/p" "$T/out"
}
# The detail rows of the last run, one a line.
rows() { sed -n '2,$p' "$T/out" | sed 's/<TR>/\n<TR>/g' | grep '<TR><TD CLASS="listcell1">[A-Z][A-Z]<'; }
cards() { tool download SyncAddress | grep "^record$tab"; }
card_id() { cards | grep "$tab-1=$1\($tab\|\$\)" | sed -n "s/^record${tab}i=\([0-9]*\)$tab.*/\1/p"; }
relations() { tool download SyncAddress | grep -c "^relation$tab"; }
local_ids() { for id in $(pim list contacts | awk -F'\t' '$3 == "contact" { print $2 }'); do
  pim dump "$id" | sed -n 's/^user:VelkarRecordID=//p'; done | sort -n | tr '\n' ' '; }
# Edits wait past the whole second of the last sync's relation stamp: a
# change in that same second is not later than it.
next_second() { local now; now=$(date +%s); while [ "$(date +%s)" = "$now" ]; do sleep 0.05; done; }
yaml_edit() {  # NAME SED-EXPRESSION: the contact edited by khard
  khard show --format yaml "$1" > "$T/edit.yaml" 2>/dev/null || fail "khard cannot show $1"
  sed -i "$2" "$T/edit.yaml"
  echo y | khard edit -i "$T/edit.yaml" "$1" >/dev/null 2>&1 || fail "khard cannot edit $1"
}

# Three private cards on the server; four contacts and a list on the desktop.
server new 1 -1=Taro -2=Yamada -10=taro@example.com g=Friends
server new 2 -1=Hanako -2=Sato -10=hanako@example.com -11=first\\nnote
server new 3 -1=Jiro -2=Suzuki
for name in Alpha Bravo Charlie Delta; do pim add-contact FirstName=$name LastName=Desk "Email1Address=$name@desk" >/dev/null; done
pim add-distlist Team >/dev/null

# Server to desktop: the desktop is the server's three cards.
sync to-pim || fail "to-pim exited $?: $(cat "$T/err")"
[ "$(counts 3)" = "0 4" ] || fail "to-pim deleted '$(counts 3)' (server desktop)"
[ "$(counts 1)" = "0 3" ] || fail "to-pim added '$(counts 1)'"
listed=$(khard list --parsable 2>/dev/null | grep -v "${tab}Team$tab")
[ "$(grep -c . <<<"$listed")" = 3 ] || fail "khard lists: $listed"
for name in Taro Hanako Jiro; do grep -q "$name" <<<"$listed" || fail "khard does not list $name: $listed"; done
shown=$(khard show --format yaml Hanako 2>/dev/null)
grep -q 'hanako@example.com' <<<"$shown" || fail "Hanako's mail did not arrive: $shown"
grep -A2 '^Note:' <<<"$shown" | grep -q 'first' && grep -A2 '^Note:' <<<"$shown" | grep -q 'note' ||
  fail "Hanako's memo did not reach the notes: $shown"
pim list contacts | awk -F'\t' '$3 == "distlist"' | grep -q Team || fail "the distribution list is gone"
[ "$(relations)" = 3 ] || fail "the server holds $(relations) relations for Fenwarp1"

# Desktop to server: the server is the desktop's three contacts, the list
# is skipped, and every contact has a new id.
before=$(local_ids)
sync from-pim || fail "from-pim exited $?: $(cat "$T/err")"
after=$(local_ids)
[ "$(wc -w <<<"$after")" = 3 ] || fail "ids after from-pim: $after"
for id in $after; do grep -qw "$id" <<<"$before" && fail "id $id was kept ($before -> $after)"; done
[ "$(counts 3)" = "3 0" ] || fail "from-pim deleted '$(counts 3)'"
[ "$(counts 1)" = "3 0" ] || fail "from-pim added '$(counts 1)'"
names=$(cards | sed -n "s/.*$tab-1=\([^$tab]*\).*/\1/p" | sort | tr '\n' ' ')
[ "$names" = "Hanako Jiro Taro " ] || fail "the server's cards after from-pim: $names"
[ "$(relations)" = 3 ] || fail "relations after from-pim: $(relations)"

# Both ways: a new contact and a changed mail go up, a changed card comes down.
next_second
printf 'First name: Saburo\nLast name: Kato\nEmail:\n    work: saburo@example.com\n' > "$T/new.yaml"
khard new -a pim -i "$T/new.yaml" >/dev/null 2>&1 || fail "khard new"
yaml_edit Taro 's/taro@example.com/taro@new.example.com/'
server modify "$(card_id Jiro)" -1=Jiro -2=Suzuki -10=jiro@server.example.com
sync both || fail "both exited $?: $(cat "$T/err")"
cards | grep "$tab-1=Saburo$tab" | grep -q "saburo@example.com" || fail "Saburo did not reach the server: $(cards)"
cards | grep "$tab-1=Taro$tab" | grep -q "taro@new.example.com" || fail "Taro's new mail did not reach the server"
khard show --format yaml Jiro 2>/dev/null | grep -q 'jiro@server.example.com' || fail "Jiro's change did not arrive"
[ "$(relations)" = 4 ] || fail "relations after both: $(relations)"

# The conflicts, one row each: what the desktop and the server do to one
# contact, then what a two-way run must leave.
for name in Echo Foxtrot Golf Hotel; do pim add-contact FirstName=$name LastName=Row "Email1Address=$name@desk" >/dev/null; done
sync both || fail "both with the rows' contacts exited $?"
conflict_rows=(
  # name     desktop  server  expect
  "Echo      delete   change  back"
  "Foxtrot   change   change  server-wins"
  "Golf      change   delete  gone"
  "Hotel     none     none    quiet"
)
for row in "${conflict_rows[@]}"; do
  read -r name desktop remote expect <<<"$row"
  id=$(card_id "$name")
  next_second
  case $desktop in
    delete) pim delete "$(pim list contacts | awk -F'\t' -v n="$name Row" '$4 == n { print $2 }')" ;;
    change) yaml_edit "$name" "s/$name@desk/$name@desktop.change/" ;;
  esac
  case $remote in
    change) server modify "$id" -1=$name -2=Row -10=$name@server.change ;;
    delete) server delete "$id" ;;
  esac
  sync both || fail "$name: both exited $?: $(cat "$T/err")"
  shown=$(khard show --format yaml "$name" 2>/dev/null)
  lines=$(rows | grep ">$name&nbsp;<")
  case $expect in
    back)
      grep -q "$name@server.change" <<<"$shown" || fail "$name did not come back with the server's values: $shown"
      grep -q '^<TR><TD CLASS="listcell1">OA<' <<<"$lines" || fail "$name: no line added on the desktop: $lines"
      [ "$(grep -c "$tab-1=$name$tab" <<<"$(cards)")" = 1 ] || fail "$name: not one card on the server" ;;
    server-wins)
      grep -q "$name@server.change" <<<"$shown" || fail "$name does not hold the server's values: $shown"
      grep -q "$name@desktop.change" <<<"$(cards)" && fail "$name: the desktop's change went up"
      grep -q '^<TR><TD CLASS="listcell1">S' <<<"$lines" && fail "$name: a line on the server: $lines" ;;
    gone)
      [ -z "$shown" ] || fail "$name is still on the desktop: $shown"
      [ -z "$lines" ] || fail "$name: a line names it: $lines"
      [ -z "$(card_id "$name")" ] || fail "$name came back on the server" ;;
    quiet)
      [ -z "$(rows)" ] || fail "a run without changes wrote lines: $(rows)" ;;
  esac
done

# With zws stopped every run fails and leaves the contacts as they were.
kill "$zws_pid"
wait "$zws_pid" 2>/dev/null
wait_for 10 refuses "$port" || fail "zws did not stop"
snapshot() { (cd "$T/contacts" && find . -type f | sort | xargs -d '\n' sha256sum); }
snapshot > "$T/before"
for direction in to-pim from-pim both; do
  sync "$direction"
  code=$?
  [ "$code" = 1 ] || fail "$direction without the server exited $code"
done
snapshot | cmp -s - "$T/before" || fail "the contacts directory changed without the server"

[ "$failures" = 0 ] || exit 1
echo "all address sync checks against qrv4.exe passed"
