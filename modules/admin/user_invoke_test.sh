#!/bin/sh
# Users and groups through qrv4-invoke as an administrator of a fresh
# instance, and the sign-in of the users made: accounts, passwords, groups,
# deletion, the user CSV and the administrator check of every command.
# Usage: user_invoke_test.sh ODBTOOL QRV4_INVOKE QRV4
set -eu
odbtool=$1
invoke=$2
qrv4=$3
. "$(dirname "$0")/../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
data="$instance/qrv4v2/data"
office="$data/office.odb"
admin() { run --user "$A" --admin --post User "$@" rw=1; }
ln -s "$qrv4" "$instance/qrv4.exe"
# signin ACCOUNT PASSWORD: the response headers of the sign-in form's POST.
signin() {
  body="_System=Login&_Login=1&_Account=$1&Password=$2&page=QVIndex"
  (cd "$instance" && printf '%s' "$body" | env -i GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0 \
    REQUEST_METHOD=POST QUERY_STRING= SCRIPT_NAME=/scripts/qrv4.exe SERVER_NAME=srv \
    SERVER_PORT=8080 CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#body} \
    ./qrv4.exe | sed '/^\r*$/q')
}
cookie_of() { printf '%s\n' "$1" | sed -n 's/^Set-Cookie: Login=\([^;]*\);.*/\1/p' | tr -d '\r'; }
# portal COOKIE: the portal as the signed-in user sees it (makes the
# personal database).
portal() {
  (cd "$instance" && env -i GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0 REQUEST_METHOD=GET \
    QUERY_STRING=page=QVIndex SCRIPT_NAME=/scripts/qrv4.exe SERVER_NAME=srv SERVER_PORT=8080 \
    HTTP_COOKIE="Login=$1" ./qrv4.exe >/dev/null)
}

G=$(admin AddGroup Name=Sales)
expect "AddGroup prints the group" '[0-9]+' "$G"
D=$(admin Add 'Name=Dana Doe' Account=dana Password=pw1 Retype=pw1 "FirstGID=$G" "GID=$G")
expect "Add prints the user" '[0-9]+' "$D"
dump=$("$odbtool" dump "$office")
expect "the primary group" '1' "$(printf '%s\n' "$dump" | sed -n "/^  object $D /,/^  object/p" | \
  grep -c "relation Group -> $G")"
expect "the groups relation" '1' "$(printf '%s\n' "$dump" | sed -n "/^  object $D /,/^  object/p" | \
  grep -c 'relation Groups')"
login=$(cookie_of "$(signin dana pw1)")
expect "dana signs in" '.+' "$login"

expect "the same account again" 'ERROR 14101' "$(admin Add Name=Other Account=dana Password= Retype=)"
expect "an empty account" '[0-9]+' "$(admin Add Name=One Password=x Retype=x)"
expect "another empty account" '[0-9]+' "$(admin Add Name=Two Password=x Retype=x)"
expect "retype differs" 'ERROR 10203' "$(admin Add Name=Eli Account=eli Password=pw1 Retype=pw2)"
long=$(printf '%065d' 0 | tr 0 p)
expect "a 65-character password" 'ERROR 10201' \
  "$(admin Add Name=Eli Account=eli "Password=$long" "Retype=$long")"
expect "no retype" 'ERROR 10201' "$(admin Add Name=Eli Account=eli Password=pw1)"
expect "modify with the placeholders" '' "$(admin Modify "ID=$D" 'Name=Dana Doe' Account=dana \
  'Password=***************' 'Retype=---------------' "FirstGID=$G" "GID=$G")"
expect "pw1 still signs in" '.+' "$(cookie_of "$(signin dana pw1)")"
expect "a primary group that is no office group" 'ERROR 501' \
  "$(admin Add Name=Fay Password= Retype= FirstGID=99999)"

run --user "$A" --admin --post System SetAdminUser "UID=$A" >/dev/null
expect "a named administrator deletes themself" 'ERROR 14104' "$(admin Delete "ID=$A")"
portal "$login"
expect "dana has a personal database" 'yes' "$([ -e "$data/personal/$D.odb" ] && echo yes || echo no)"
expect "delete dana" '' "$(admin Delete "ID=$D")"
expect "dana's personal database is gone" 'no' "$([ -e "$data/personal/$D.odb" ] && echo yes || echo no)"
expect "dana no longer signs in" '' "$(cookie_of "$(signin dana pw1)")"
expect "delete the group" '' "$(admin DeleteGroup "GID=$G")"
expect "the group moved to DeleteGroups" '1' "$("$odbtool" dump "$office" | grep -A3 'child DeleteGroups' | \
  wc -l | awk '{ print ($1 > 0) }')"

# The import puts users into groups the office has.
admin AddGroup Name=Desk >/dev/null
csv=$(mktemp -d)
printf 'id,account,name,mail,url,tel,password,group\r\n,clerk,First Clerk,,,,pw,Desk\r\n,clerk,Second Clerk,,,,pw2,Desk\r\n' \
  >"$csv/users.csv"
run --user "$A" --admin --post --file "File=$csv/users.csv" System Upload File Office User >/dev/null
# The answer names the groups it made and the accounts without a password.
expect "the user import" 'object [0-9]+' "$(admin ImportCSV ItemName=1)"
# Of two new lines of an account the first is refused, the later kept.
expect "one clerk, the later row's" 'Second Clerk' \
  "$("$odbtool" dump "$office" | grep -B3 'property Account = wtext "clerk"' | sed -n 's/.*property Name = wtext "\(.*\)"/\1/p')"
expect "the file is gone" 'no' "$([ -e "$instance/qrv4v2/file/Office/User" ] && echo yes || echo no)"
C=$("$odbtool" dump "$office" | grep -B4 'property Account = wtext "clerk"' | \
  sed -n 's/^  object \([0-9]*\) .*/\1/p' | tail -n 1)
printf '%s,clerk,Second Clerk,,,,*,Desk\r\n' "$C" >"$csv/users.csv"
run --user "$A" --admin --post --file "File=$csv/users.csv" System Upload File Office User >/dev/null
admin ImportCSV >/dev/null
expect "'*' keeps the password" '.+' "$(cookie_of "$(signin clerk pw2)")"
rm -rf "$csv"

before=$(md5sum "$office" | awk '{ print $1 }')
for command in "Add Name=X Password= Retype=" "Modify ID=$A Name=X Password= Retype=" "Delete ID=$C" \
  "DeleteAll" "AddGroup Name=X" "ModifyGroup GID=1 Name=X" "DeleteGroup GID=1" "DeleteAllGroup" \
  "ImportCSV" "ImportGroupCSV"; do
  # shellcheck disable=SC2086
  expect "$command needs the administrator" 'ERROR LoginAdmin' \
    "$(run --user "$A" --post User $command rw=1)"
done
expect "office.odb is unchanged" "$before" "$(md5sum "$office" | awk '{ print $1 }')"

expect "DeleteAll empties the Login cookie" "Set-Cookie: Login=; HttpOnly; SameSite=Lax" "$(admin DeleteAll)"
expect "All in the admin file" 'All' "$(tr -d '\r' <"$data/admin" | grep -x All)"
expect "no users" '0' "$("$odbtool" dump "$office" | grep -c 'class User ')"

finish
