#!/usr/bin/env bash
# fenwarp-sync from a shell: properties and members through --invoke, the
# command line's refusals, the Login cookie's sources, and the form login
# against zws serving a CGI program that records what it is sent.
#
# usage: fenwarp_sync_cli_test.sh PATH-OF-FENWARP-SYNC PATH-OF-ZWS
set -u
FS=$1
ZWS=$2
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../../tests/test_lib.sh"
begin_loopback_test
unset FENWARP_COOKIE_LOGIN FENWARP_CONTACTS_DIR FENWARP_CALENDAR_DIR
export FENWARP_REGISTRY_DIR=$T/registry

expect_exit() {  # expect_exit STATUS ARGS...
  local want=$1
  shift
  "$FS" "$@" </dev/null >"$T/out" 2>"$T/err"
  local got=$?
  [ "$got" = "$want" ] || fail "fenwarp-sync $* exited $got, not $want: $(cat "$T/err")"
}

# --invoke reads a property, a member by DISPID or by name.
[ "$("$FS" --server-url http://x/ --invoke ServerUrl)" = "http://x/" ] || fail "ServerUrl"
[ "$("$FS" --server-url http://x/ --invoke 1)" = "http://x/" ] || fail "ServerUrl by DISPID"
summary=' <TABLE CLASS="resultstable"><TR><TD CLASS="table_hd"><B><SPAN ID="ABSummaryHeader1">&nbsp;</SPAN></B></TD><TD CLASS="table_hd"><SPAN ID="ABSummaryHeader2">&nbsp;</SPAN></TD><TD CLASS="table_hd"><SPAN ID="ABSummaryHeader3">&nbsp;</SPAN></TD></TR><TR><TD CLASS="listcell1"><SPAN ID="ABSummaryLabel1">&nbsp;</SPAN></TD><TD CLASS="listcell">0</TD><TD CLASS="listcell">0</TD></TR><TR><TD CLASS="listcell1"><SPAN ID="ABSummaryLabel2">&nbsp;</SPAN></TD><TD CLASS="listcell">0</TD><TD CLASS="listcell">0</TD></TR><TR><TD CLASS="listcell1"><SPAN ID="ABSummaryLabel3">&nbsp;</SPAN></TD><TD CLASS="listcell">0</TD><TD CLASS="listcell">0</TD></TR></TABLE>'
[ "$("$FS" --invoke 31)" = "$summary" ] || fail "the empty address summary: $("$FS" --invoke 31)"
detail='<TABLE CLASS="resultstable"><TR><TD CLASS="table_hd"><B><SPAN ID="ABDetailsHeader1">&nbsp;</SPAN></B></TD><TD CLASS="table_hd"><SPAN ID="ABDetailsHeader2">&nbsp;</SPAN></TD><TD CLASS="table_hd"><SPAN ID="ABDetailsHeader3">&nbsp;</SPAN></TD><TD CLASS="table_hd"><SPAN ID="ABDetailsHeader4">&nbsp;</SPAN></TD><TD CLASS="table_hd"><SPAN ID="ABDetailsHeader5">&nbsp;</SPAN></TD></TR></TABLE>'
[ "$("$FS" --invoke GetNetxAddressDetailLogReport)" = "$detail" ] || fail "the empty detail page"
[ "$("$FS" --invoke hasnextaddressdetaillogreport)" = "0" ] || fail "has-next as a number"
[ "$("$FS" --image QuorvaneAddressAddedImage='<img src=a.png>' --invoke 17)" = "<img src=a.png>" ] || fail "--image"
expect_exit 0 --invoke UserName Ann
[ ! -s "$T/out" ] || fail "setting a property prints nothing"
[ "$("$FS" --invoke UserPassword)" = "" ] || fail "UserPassword reads back empty"
expect_exit 0 --invoke SetIterationLimit 10

# The usage on request, on standard output.
expect_exit 0 --help
grep -q '^usage: fenwarp-sync --server-url URL' "$T/out" || fail "--help printed: $(cat "$T/out")"

# Refusals: an unknown member or option, a bad number, the Login cookie.
expect_exit 2 --invoke 99
expect_exit 2 --invoke NoSuchMember
expect_exit 2 --cookie-login v
expect_exit 2 --invoke CookieLogin
expect_exit 2 --invoke CookieLogin v
expect_exit 2 --page-size 0 --invoke 31
expect_exit 2 --image ServerUrl=x --invoke 31
expect_exit 2 --cookie-file a --login b --invoke 31
expect_exit 2 address both
expect_exit 2 --server-url http://x/ address sideways
expect_exit 2 --server-url http://x/ mail both
expect_exit 1 --invoke SetIterationLimit x
grep -q '0x80020005' "$T/err" || fail "a bad number's HRESULT: $(cat "$T/err")"

# A sync without its coordinator fails: the HRESULT on standard error, the
# summary and the detail page still printed; the cookie from the
# environment or a file never shows.
FENWARP_COOKIE_LOGIN=env-cookie-4711 expect_exit 1 --server-url http://x/ --page-size 5 schedule both
grep -q '0x80004005' "$T/err" || fail "E_FAIL on standard error: $(cat "$T/err")"
[ "$(wc -l < "$T/out")" = 2 ] || fail "summary and one page: $(cat "$T/out")"
grep -q 'SCSummaryLabel4' "$T/out" || fail "the schedule summary"
printf 'file-cookie-0815\nsecond line\n' > "$T/cookie"
expect_exit 1 --server-url http://x/ --cookie-file "$T/cookie" address to-pim
grep -q 'cookie-' "$T/out" "$T/err" && fail "a Login cookie was printed"
expect_exit 2 --server-url http://x/ --cookie-file "$T/missing" address to-pim

# The form login against a recording CGI program under zws.
port=$(free_port)
mkdir -p "$T/wwwroot" "$T/logs" "$T/cgi"
printf '[General]\nPort=%s\nRoot=%s/wwwroot\nLogDir=%s/logs\nLogDaily=0\nDirs=1\n[Dir1]\nDir=%s/cgi\nAlias=/cgi\nRead=0\nExec=1\n' \
  "$port" "$T" "$T" "$T" > "$T/zws.ini"
cat > "$T/cgi/login.exe" <<EOF
#!/bin/sh
body=\$(head -c "\$CONTENT_LENGTH")
printf '%s\n' "\$body" >> '$T/bodies'
case "\$body" in
  *Password=right*) printf 'Set-Cookie: Login=granted-cookie; path=/; HttpOnly\r\nContent-Type: text/plain\r\n\r\nok\n' ;;
  *) printf 'Content-Type: text/plain\r\n\r\nrefused\n' ;;
esac
EOF
chmod +x "$T/cgi/login.exe"
ZWS_HOME=$T ZWS_ADDRESS=127.0.0.1 "$ZWS" application </dev/null >"$T/zws.out" 2>&1 &
started_pids+=($!)
wait_for 10 answers "$port" || { echo "FAIL: zws did not start"; cat "$T/zws.out"; exit 1; }
url="http://127.0.0.1:$port/cgi/login.exe"

printf 'right\n' | "$FS" --server-url "$url" --login 'ann b' --invoke ServerUrl >"$T/out" 2>"$T/err"
[ $? = 0 ] || fail "a login that gets a cookie: $(cat "$T/err")"
[ "$(cat "$T/out")" = "$url" ] || fail "the member after the login: $(cat "$T/out")"
[ "$(head -1 "$T/bodies")" = "_System=Login&_Login=1&_Account=ann%20b&Password=right&notimecard=1" ] ||
  fail "the login form: $(head -1 "$T/bodies")"
grep -q 'granted-cookie' "$T/out" "$T/err" && fail "the Login cookie was printed"
printf 'wrong\n' | "$FS" --server-url "$url" --login ann --invoke ServerUrl >"$T/out" 2>"$T/err"
[ $? = 1 ] || fail "a refused login exits 1"
grep -q 'refused the login' "$T/err" || fail "a refused login says so: $(cat "$T/err")"
expect_exit 2 --server-url "$url" --login ann --invoke ServerUrl  # no password on standard input

# A sync the server refuses: its error in plain text on standard error, no
# markup anywhere, exit 1. This system's error page at a failure's status,
# the error line of a sync answer, and another web server's own page.
cat > "$T/cgi/page500.exe" <<'EOF2'
#!/bin/sh
printf 'Status: 500 Internal Server Error\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n'
printf '<!DOCTYPE html>\n<html><head><title>Office groupware: error 401</title></head><body>\n'
printf '<h2>An error occurred</h2>\n<div class="notice error" role="alert">\n'
printf '<p id="database-missing">A database is missing, and its copy is not whole.</p>\n</div>\n'
printf '<dl class="facts">\n<dt>Error code</dt><dd>401</dd>\n<dt>Database</dt><dd>Address</dd>\n</dl></body></html>\n'
EOF2
printf '#!/bin/sh\nprintf "Content-Type: text/plain\\r\\n\\r\\nErrorCode,10101\\r\\n"\n' > "$T/cgi/refused.exe"
cat > "$T/cgi/apache.exe" <<'EOF2'
#!/bin/sh
printf 'Status: 503 Service Unavailable\r\nContent-Type: text/html\r\n\r\n<html><head>\n'
printf '<title>503 Service Unavailable</title>\n</head><body>\n<h1>Service Unavailable</h1>\n<p>Down for maintenance.</p>\n</body></html>\n'
EOF2
chmod +x "$T/cgi/page500.exe" "$T/cgi/refused.exe" "$T/cgi/apache.exe"
mkdir -p "$T/contacts" "$T/calendar"
while IFS='|' read -r program kind said; do
  FENWARP_COOKIE_LOGIN=c expect_exit 1 --server-url "http://127.0.0.1:$port/cgi/$program" \
    --contacts "$T/contacts" --calendar "$T/calendar" "$kind" both
  grep -q '<[A-Za-z/!]' "$T/out" "$T/err" && fail "$program: markup was printed: $(cat "$T/out" "$T/err")"
  [ "$(head -1 "$T/err")" = "fenwarp-sync: server error $said" ] || fail "$program: $(cat "$T/err")"
done <<'CASES'
page500.exe|address|401 (HTTP 500): A database is missing, and its copy is not whole.
refused.exe|schedule|10101: Please sign in first: device sync works only for a signed-in user.
apache.exe|address|503: Service Unavailable
CASES

# One line per check above.
echo "$((45 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
