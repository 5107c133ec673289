#!/bin/sh
# Projects, themes, tasks and a document through qrv4-invoke as the users
# of a fresh instance: M creates and leads, A and B are members, X stands
# outside. B then reads the notifications on a page run by qrv4.exe.
# Usage: project_invoke_test.sh ODBTOOL QRV4_INVOKE QRV4
set -eu
odbtool=$1
invoke=$2
qrv4=$3
. "$(dirname "$0")/../../tests/invoke_lib.sh"
M=$(adduser mia Mia)
A=$(adduser ann Ann)
printf 'secret\n' >"$instance/password"
B=$("$odbtool" adduser "$instance" ben Ben --password-file "$instance/password" |
  awk 'tolower($1) == "user" { print $2 }')
X=$(adduser xen Xen)
project_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/project\.odb$')

# Entry and Delete change the office's project list: "rw=1".
P=$(run --user "$M" --post Project Entry Name=Apollo "UID=$M" SetDate=da.2024.1.1 \
  EndDate=da.2030.12.31 "$M=1" "$A=1" "$B=1" rw=1)
expect "Entry prints the project" '[0-9]+' "$P"
expect "an end before the start" 'ERROR 10401' \
  "$(run --user "$M" --post Project Entry Name=Apollo "UID=$M" SetDate=da.2024.1.1 \
     EndDate=da.2023.12.31 rw=1)"
expect "a leader who is nobody" 'ERROR 501' \
  "$(run --user "$M" --post Project Entry Name=Apollo UID=99999 SetDate=da.2024.1.1 \
     EndDate=da.2030.12.31 rw=1)"
expect "a request that does not write the office" 'ERROR 403' \
  "$(run --user "$M" --post Project Entry Name=Apollo "UID=$M" SetDate=da.2024.1.1 \
     EndDate=da.2030.12.31)"
R=$("$odbtool" dump "$project_db" | awk '$1 == "object" && $6 == "Project" { print $2 }')
expect "one project record" '[0-9]+' "$R"

TH=$(run --user "$M" --post Project EntryTheme "PID=$P" Name=Design "Pos=$R" "LID=$M" \
  SetDate=da.2024.2.1 EndDate=da.2029.12.31)
expect "EntryTheme prints the theme" '[0-9]+' "$TH"
expect "a theme that starts before its project" 'ERROR 16203' \
  "$(run --user "$M" --post Project EntryTheme "PID=$P" Name=Design "Pos=$R" "LID=$M" \
     SetDate=da.2023.12.31 EndDate=da.2029.12.31)"
T=$(run --user "$M" --post Project EntryTask "PID=$P" Name=Draw "Pos=$TH" \
  SetDate=da.2024.3.1 EndDate=da.2029.3.31 "$A=1" "$B=1")
expect "EntryTask prints the task" '[0-9]+' "$T"
expect "a theme that would end before its task" 'ERROR 16203' \
  "$(run --user "$M" --post Project ModifyTheme "PID=$P" "AID=$TH" Name=Design "Pos=$R" \
     "LID=$M" SetDate=da.2024.2.1 EndDate=da.2029.1.31)"
expect "a theme below itself" 'ERROR 501' \
  "$(run --user "$M" --post Project ModifyTheme "PID=$P" "AID=$TH" Name=Design "Pos=$TH" \
     "LID=$M" SetDate=da.2024.2.1 EndDate=da.2029.12.31)"

expect "A starts the task" '' "$(run --user "$A" --post Project StartTask "PID=$P" "TID=$T")"
expect "A finishes it" '' "$(run --user "$A" --post Project FinishTask "PID=$P" "TID=$T")"
expect "a finish without a start" 'ERROR 16202' \
  "$(run --user "$A" --post Project ModifyTask "PID=$P" "TID=$T" Name=Draw "Pos=$TH" \
     SetDate=da.2024.3.1 EndDate=da.2029.3.31 "$A=1" "$B=1" Finish=da.2024.4.1)"

printf 'The floor plan.\n' >"$instance/plan.txt"
expect "A's InitDraft" '' "$(run --user "$A" --post Project InitDraft)"
expect "SetDraft with a file" '' \
  "$(run --user "$A" --post --file "File=$instance/plan.txt" Project SetDraft Name=Plan \
     Contents=Hello Add=1 "Master=$B")"
D=$(run --user "$A" --post Project AddDocument "PID=$P" "Pos=$T")
expect "AddDocument prints the document" '[0-9]+' "$D"
expect "the file lies under Project as the document" 'The floor plan.' \
  "$(cat "$instance/qrv4v2/file/Project/$D" 2>/dev/null || true)"

# B signs in and reads the project's notifications on a page.
ln -s "$qrv4" "$instance/qrv4.exe"
mkdir -p "$instance/qrv4v2/page"
cat >"$instance/qrv4v2/page/ProjectNotes.html" <<'PAGE'
<!DOCTYPE html>
<html lang="en"><head><title>Notes</title></head><body>
'for each $task in $Project.Projects.$pid.TaskNotified
<p>task $task.Name</p>
'next
'for each $document in $Project.Projects.$pid.DocNotified
<p>document $document.Name</p>
'next
</body></html>
PAGE
body="_System=Login&_Login=1&_Account=ben&Password=secret&page=QVIndex"
login=$(cd "$instance" && printf '%s' "$body" | env -i GATEWAY_INTERFACE=CGI/1.1 \
  SERVER_PROTOCOL=HTTP/1.0 REQUEST_METHOD=POST QUERY_STRING= SCRIPT_NAME=/scripts/qrv4.exe \
  SERVER_NAME=srv SERVER_PORT=8080 CONTENT_TYPE=application/x-www-form-urlencoded \
  CONTENT_LENGTH=${#body} ./qrv4.exe | sed -n 's/^Set-Cookie: Login=\([^;]*\);.*/\1/p' |
  tr -d '\r')
notes=$(cd "$instance" && env -i GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0 \
  REQUEST_METHOD=GET "QUERY_STRING=page=ProjectNotes&pid=$P" SCRIPT_NAME=/scripts/qrv4.exe \
  SERVER_NAME=srv SERVER_PORT=8080 HTTP_COOKIE="Login=$login" ./qrv4.exe | tr -d '\r' |
  sed -n 's/^<p>\(.*\)<\/p>$/\1/p' | tr '\n' ';')
expect "B is told of the task and the document" 'task Draw;document Plan;' "$notes"

expect "X may not add a task" 'ERROR 16201' \
  "$(run --user "$X" --post Project EntryTask "PID=$P" Name=Other "Pos=$R" \
     SetDate=da.2024.3.1 EndDate=da.2024.3.2)"
expect "X may not delete the project" 'ERROR 16201' \
  "$(run --user "$X" --post Project Delete "PID=$P" rw=1)"
expect "A may not delete it" 'ERROR 16201' "$(run --user "$A" --post Project Delete "PID=$P" rw=1)"
expect "A may not finish it" 'ERROR 16201' "$(run --user "$A" --post Project Finish "PID=$P")"
expect "the project stays" "$R" \
  "$("$odbtool" dump "$project_db" | awk '$1 == "object" && $6 == "Project" { print $2 }')"
expect "M finishes it" '' "$(run --user "$M" --post Project Finish "PID=$P")"
expect "A may not add a task to a finished project" 'ERROR 16201' \
  "$(run --user "$A" --post Project EntryTask "PID=$P" Name=Other "Pos=$R" \
     SetDate=da.2024.3.1 EndDate=da.2024.3.2)"
expect "Delete of a project that is not there" '' \
  "$(run --user "$M" --post Project Delete PID=99999 rw=1)"
expect "nobody logged in" 'ERROR 10102' "$(run --post Project InitDraft)"

finish
