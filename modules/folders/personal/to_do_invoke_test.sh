#!/bin/sh
# The to-do commands through qrv4-invoke as a user of a fresh instance:
# entries with and without a limit and their refusals, finishing and
# reopening as the dump of the user's database shows them, the category
# list, the refusal of a GET (every command changes the list), and a page
# run through qrv4.exe that lists the open items.
# Usage: to_do_invoke_test.sh ODBTOOL QRV4_INVOKE QRV4
set -eu
odbtool=$1
invoke=$2
qrv4=$3
. "$(dirname "$0")/../../../tests/invoke_lib.sh"
printf 'todo-pass\n' >"$instance/password"
A=$("$odbtool" adduser "$instance" ann Ann --password-file "$instance/password" |
  awk '$1 == "user" { print $2 }')
personal="$instance/qrv4v2/data/personal/$A.odb"

T=$(run --user "$A" --post ToDo Entry Name=Pay Category=Home Priority=1 LimitDate=da.2030.5.1)
expect "Entry prints the new item's id" '[0-9]+' "$T"
expect "Entry without a limit" 'ERROR 10401' "$(run --user "$A" --post ToDo Entry Name=x)"
expect "Entry with NoLimit" '[0-9]+' "$(run --user "$A" --post ToDo Entry Name=x NoLimit=1)"
expect "a blank name" 'ERROR 10204' "$(run --user "$A" --post ToDo Entry 'Name=  ' NoLimit=1)"
expect "a day that is not in the month" 'ERROR 10401' \
  "$(run --user "$A" --post ToDo Entry Name=x LimitDate=da.2030.2.30)"

# prop ID NAME: the line of the property NAME of object ID in the dump of
# A's personal database (empty when it has none).
prop() {
  "$odbtool" dump "$personal" |
    awk -v id="$1" -v name="$2" '$1 == "object" { here = ($2 == id) }
      here && $1 == "property" && $2 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
# A user without a zone of their own sees the office's default zone.
today=$(TZ=PST8PDT date +%Y.%-m.%-d)
expect "Finish" '' "$(run --user "$A" --post ToDo Finish "ID=$T")"
expect "the item is finished" '= int "1"' "$(prop "$T" Finish)"
expect "it ended today" "= date \"da\\.$today\"" "$(prop "$T" EndDate)"
expect "CancelFinished" '' "$(run --user "$A" --post ToDo CancelFinished "ID=$T")"
expect "Finish is gone" '' "$(prop "$T" Finish)"
expect "EndDate is gone" '' "$(prop "$T" EndDate)"

expect "Modify of an id that is no item" 'ERROR 501' \
  "$(run --user "$A" --post ToDo Modify ID=99999 Name=x NoLimit=1)"
expect "a command name in lower case" '[0-9]+' "$(run --user "$A" --post ToDo entry Name=y NoLimit=1)"
expect "an unknown command prints nothing" '' "$(run --user "$A" --post ToDo NoSuchCommand)"
expect "nobody logged in" 'ERROR 10102' "$(run --post ToDo Entry Name=x NoLimit=1)"
expect "a GET changes nothing" 'ERROR 10106' "$(run --user "$A" ToDo Entry Name=x NoLimit=1)"

lines=$(printf 'Work\n\nHome')
expect "SetUserCategory" '' "$(run --user "$A" --post ToDo SetUserCategory "Category=$lines")"
run --user "$A" --post ToDo Entry Name=Report Category=Work NoLimit=1 >/dev/null
run --user "$A" --post ToDo Entry "Name=<Late>" Category=Work LimitDate=da.2020.1.1 >/dev/null

# A page lists the categories and the open items sorted by name, as the
# user sees them once logged in: Work's before Home's, none last.
mkdir -p "$instance/qrv4v2/page"
cat >"$instance/qrv4v2/page/ToDoCheck.html" <<'PAGE'
<!DOCTYPE html>
<html lang="en"><head><title>To-do</title></head><body>
'for each $category in $Personal.ToDo.Categories
<p>category $category</p>
'next
'set $open = $Personal.ToDo.Current
'$open.Sort = name
'for each $item in $open
<p>$item.Category $_item.BSet $item.Name $_item.BEnd</p>
'next
</body></html>
PAGE
listed=$(page_paragraphs "$qrv4" ToDoCheck "_System=Login&_Login=1&_ID=$A&Password=todo-pass")
expect "two categories are stored" 'category Work;category Home;.*' "$listed"
items='Work <b> &lt;Late&gt; </b>;Work  Report ;Home  Pay ;  x ;  y ;'
expect "the page lists Work's items before Home's" "category Work;category Home;$items" "$listed"

finish
