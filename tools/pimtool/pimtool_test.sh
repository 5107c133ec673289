#!/bin/sh
# The stand-in's vCard and iCalendar directories as khard, khal and
# vdirsyncer read and write them, driven through pimtool.
# Usage: pimtool_test.sh PIMTOOL
set -eu
pimtool=$1
for tool in khard khal vdirsyncer; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool is missing"; exit 77; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export TZ=UTC HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
mkdir -p "$dir/contacts" "$dir/calendar" "$dir/copy" "$dir/status"
pim() { "$pimtool" --contacts "$dir/contacts" --calendar "$dir/calendar" "$@"; }
fail() { echo "FAIL: $*"; exit 1; }

cat > "$dir/khard.conf" <<CONF
[addressbooks]
[[pim]]
path = $dir/contacts
[general]
editor = /bin/true
merge_editor = /bin/true
[vcard]
preferred_version = 3.0
CONF
# Times that khal writes carry the zone Asia/Tokyo, which the item keeps.
cat > "$dir/khal.conf" <<CONF
[calendars]
[[pim]]
path = $dir/calendar
type = calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
local_timezone = UTC
default_timezone = Asia/Tokyo
[sqlite]
path = $dir/khal.db
CONF
khard() { command khard -c "$dir/khard.conf" "$@"; }
khal() { command khal -c "$dir/khal.conf" "$@"; }

# A contact made here, as khard shows it.
taro=$(pim add-contact FirstName=太郎 LastName=山田 'Body=line one\nline two' user:VelkarRecordID=17)
khard list --parsable | grep -q "^$taro	.*太郎" || fail "khard does not list the contact"
khard show --format yaml 山田 | grep '^Note:' | grep 'line one' | grep -q 'line two' ||
  fail "khard does not show the two lines of the body"
pim dump "$taro" | grep -qx 'user:VelkarRecordID=17' || fail "the user property is not dumped"
pim dump "$taro" | grep -qx 'Body=line one\\nline two' || fail "the body is not dumped"

# A weekly series of four, one deleted and one moved, as khal lists it.
weekly=$(pim add-appointment Subject=Weekly Start=2027-01-04T09:00 End=2027-01-04T09:30)
pim recur "$weekly" RecurrenceType=1 DayOfWeekMask=2 PatternEndDate=2027-01-25
pim delete-occurrence "$weekly" 2027-01-11
pim modify-occurrence "$weekly" 2027-01-18 Start=2027-01-18T10:00
listed=$(khal list --format '{start} {title}' 2027-01-01 2027-02-01 | grep Weekly)
[ "$(echo "$listed" | wc -l)" -eq 3 ] || fail "khal lists $(echo "$listed" | wc -l) occurrences"
echo "$listed" | grep -q '^2027-01-18 10:00 Weekly' || fail "the moved occurrence is not at 10:00"
echo "$listed" | grep -q '2027-01-11' && fail "the deleted occurrence is listed"
pim dump "$weekly" | grep -qx 'exception:2027-01-11 deleted' || fail "the deleted exception is not dumped"

# Items that khard and khal made read with their names, mail, times and texts.
cat > "$dir/new.yaml" <<YAML
First name: Hanako
Last name: Suzuki
Email:
    work: hanako@example.com
Note: first note
YAML
khard new -a pim -i "$dir/new.yaml" >/dev/null
hanako=$(pim list contacts | awk -F'\t' '$4 == "Hanako Suzuki" { print $2 }')
[ -n "$hanako" ] || fail "the contact from khard is not listed"
dump=$(pim dump "$hanako")
echo "$dump" | grep -qx 'kind=contact' || fail "the contact from khard is no contact"
echo "$dump" | grep -qx 'Email1Address=hanako@example.com' || fail "the mail of the khard contact"
echo "$dump" | grep -qx 'Body=first note' || fail "the note of the khard contact"
khal new -a pim -l Hall 2027-02-01 14:00 15:30 Review :: notes here >/dev/null
review=$(pim list calendar | awk -F'\t' '$4 == "Review" { print $2 }')
[ -n "$review" ] || fail "the event from khal is not listed"
dump=$(pim dump "$review")
for line in TimeZone=Asia/Tokyo Start=2027-02-01T14:00 End=2027-02-01T15:30 'Body=notes here' Location=Hall IsRecurring=0; do
  echo "$dump" | grep -qx "$line" || fail "the khal event lacks $line"
done

# An edit by khard keeps the user property and counts as a change.
pim set "$hanako" user:VelkarRecordID=5
before=$(pim dump "$hanako" | sed -n 's/^LastModificationTime=//p')
sleep 1
sed 's/first note/edited note/' "$dir/new.yaml" > "$dir/edit.yaml"
echo y | khard edit -i "$dir/edit.yaml" Hanako >/dev/null
dump=$(pim dump "$hanako")
echo "$dump" | grep -qx 'Body=edited note' || fail "the edit by khard is not read"
echo "$dump" | grep -qx 'user:VelkarRecordID=5' || fail "the user property did not survive khard's edit"
after=$(echo "$dump" | sed -n 's/^LastModificationTime=//p')
[ "$after" \> "$before" ] || fail "the modification time did not move ($before, $after)"

# vdirsyncer copies the contacts to a second directory and brings a change
# made there back.
cat > "$dir/vdirsyncer.conf" <<CONF
[general]
status_path = "$dir/status"
[pair contacts]
a = "pim"
b = "copy"
collections = null
[storage pim]
type = "filesystem"
path = "$dir/contacts"
fileext = ".vcf"
[storage copy]
type = "filesystem"
path = "$dir/copy"
fileext = ".vcf"
CONF
export VDIRSYNCER_CONFIG="$dir/vdirsyncer.conf"
vdirsyncer discover >/dev/null 2>&1
vdirsyncer sync >/dev/null 2>&1 || fail "the first sync"
[ -f "$dir/copy/$taro.vcf" ] || fail "the contact was not copied"
sed -i 's/^NOTE:.*/NOTE:changed in the copy/' "$dir/copy/$hanako.vcf"
vdirsyncer sync >/dev/null 2>&1 || fail "the second sync"
pim dump "$hanako" | grep -qx 'Body=changed in the copy' || fail "the change in the copy did not come back"
pim dump "$hanako" | grep -qx 'user:VelkarRecordID=5' || fail "the user property did not come back"

echo ok
