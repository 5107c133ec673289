#!/usr/bin/env bash
# synctool, and through it the sync client library's HTTP transport, against
# zws on a free loopback port. Every wait is bounded and every process
# started here is ended at the end.
#
# Without a build directory zws serves a CGI program that records every
# request it gets and answers the status the query asks for ("status=N";
# "status=err" answers an error line): the retry loops, the status mapping,
# the headers and cookies on the wire, the POST body and the object path of
# a URL with its own query. With one, zws serves qrv4.exe in a temporary
# instance laid out from it, and the calendar's sync page is fetched without
# a login and with the cookie of a form login of the instance's first user.
#
# usage: synctool_zws_test.sh PATH-OF-SYNCTOOL PATH-OF-ZWS [BUILD-DIR]
set -u
SYNCTOOL=$1
ZWS=$2
BUILD=${3:-}
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/test_lib.sh"
begin_loopback_test

# Starts zws serving the directory $1 (its zws.ini names $port).
start_zws() {
  ZWS_HOME=$1 ZWS_ADDRESS=127.0.0.1 "$ZWS" application </dev/null >"$T/zws.out" 2>&1 &
  started_pids+=($!)
  wait_for 10 answers "$port" || { echo "FAIL: zws did not start"; cat "$T/zws.out"; exit 1; }
}

check_against_recorder() {
  port=$(free_port)
  mkdir -p "$T/wwwroot" "$T/logs" "$T/cgi"
  printf '[General]\nPort=%s\nRoot=%s/wwwroot\nLogDir=%s/logs\nLogDaily=0\nDirs=1\n[Dir1]\nDir=%s/cgi\nAlias=/cgi\nRead=0\nExec=1\n' \
    "$port" "$T" "$T" "$T" > "$T/zws.ini"
  LOG=$T/requests.log
  cat > "$T/cgi/rec.exe" <<EOF
#!/bin/sh
{
  echo '--- request'
  tr '\0' '\n' < /proc/\$\$/environ | grep -E '^(HTTP_|REQUEST_METHOD=|QUERY_STRING=|CONTENT_)' | sort
  printf 'BODY='
  [ -n "\${CONTENT_LENGTH:-}" ] && head -c "\$CONTENT_LENGTH"
  echo
} >> '$LOG'
status=\$(printf '%s' "\$QUERY_STRING" | sed -n 's/.*status=\([0-9a-z]*\).*/\1/p')
case "\$status" in
  ''|200) printf 'Content-Type: text/plain\n\n1,a\r\n2,"b ""c""",x&#010;y\n' ;;
  err) printf 'Content-Type: text/plain\n\n1,a\nErrorCode,10101\n2,b\n' ;;
  302) printf 'Location: /cgi/rec.exe?status=200\n\n' ;;
  *) printf 'Status: %s Test\nContent-Type: text/plain\n\nfailed\n' "\$status" ;;
esac
EOF
  chmod 755 "$T/cgi/rec.exe"
  printf 'secret-login-value\r\n' > "$T/cookie"

  start_zws "$T"
  URL=http://127.0.0.1:$port/cgi/rec.exe

  # Runs synctool with the arguments; $out is what it printed, $rc its exit
  # status, $requests the requests the program recorded meanwhile and $log
  # their records.
  run() {
    : > "$LOG"
    out=$(timeout 30 "$SYNCTOOL" "$@" 2>&1)
    rc=$?
    requests=$(grep -c '^--- request' "$LOG")
    log=$(cat "$LOG")
  }
  expect_first_line() {
    [ "${out%%$'\n'*}" = "$1" ] || fail "$2: printed '$out', expected '$1'"
  }
  has() { grep -qxF -- "$1" <<<"$log" || fail "$2: no line '$1' among: $log"; }
  lacks() { ! grep -qE -- "$1" <<<"$log" || fail "$2: a line like '$1' among: $log"; }

  # A download with the login cookie: every line read, the headers of the
  # sync pages, one Cookie header with both cookies and no "path".
  run --url "$URL" --cookie-file "$T/cookie" get 'page=SyncToDo&label=T'
  [ "$out" = $'result 1 error 0 status 0\n1\ta\n2\tb "c"\tx\\ny' ] || fail "download printed '$out'"
  [ "$rc" = 0 ] || fail "download exit status $rc"
  [ "$requests" = 1 ] || fail "download made $requests requests"
  has 'REQUEST_METHOD=GET' "download"
  has 'QUERY_STRING=page=SyncToDo&label=T&csv=1&notimecard=1' "download"
  has 'HTTP_CACHE_CONTROL=no-cache' "download"
  [ "$(grep -c '^HTTP_COOKIE=' <<<"$log")" = 1 ] || fail "not one Cookie header: $log"
  cookie=$(sed -n 's/^HTTP_COOKIE=//p' <<<"$log")
  for part in 'lc=en_US.UTF-8' 'Login=secret-login-value'; do
    grep -qE "(^|; )$part(;|\$)" <<<"$cookie" || fail "cookie '$cookie' lacks $part"
  done
  grep -qi 'path' <<<"$cookie" && fail "cookie '$cookie' carries the path"
  lacks '^HTTP_(AUTHORIZATION|ORIGIN|REFERER|USER_AGENT)=' "download"

  # Without a cookie file only the locale cookie goes.
  run --url "$URL" get 'page=SyncToDo'
  has 'HTTP_COOKIE=lc=en_US.UTF-8' "no cookie file"

  # 401 ends the retries after one request, for downloads and uploads alike;
  # 500 is tried as often as asked; a redirect is not followed.
  for command in get post; do
    run --url "$URL?status=401" --retries 3 $command 'page=SyncToDo'
    expect_first_line 'result 0 error 7 status 401' "$command 401"
    [ "$requests" = 1 ] || fail "$command 401 made $requests requests"
    [ "$rc" = 1 ] || fail "$command 401 exit status $rc"
  done
  run --url "$URL?status=500" --retries 3 get 'page=SyncToDo'
  expect_first_line 'result 0 error 8 status 500' "500"
  [ "$requests" = 3 ] || fail "500 with 3 retries made $requests requests"
  run --url "$URL?status=302" --retries 3 get 'page=SyncToDo'
  expect_first_line 'result 0 error 8 status 302' "302"
  [ "$requests" = 3 ] || fail "302 with 3 retries made $requests requests (the redirect was followed?)"

  # An error line of the server: its code is the status, the lines before it
  # were read.
  run --url "$URL?status=err" get 'page=SyncToDo'
  [ "$out" = $'result 0 error 21 status 10101\n1\ta\nErrorCode\t10101' ] || fail "error line printed '$out'"

  # An upload: the body as given, then the mode suffix and "&rw=1", as a form;
  # a long one too (past libcurl's 1024 bytes for "Expect: 100-continue").
  long=$(printf 'page=SyncToDo&label=T'; for i in $(seq 1 300); do printf '&n=%s' "$i"; done)
  for body in 'page=SyncToDo&label=T&i=0&rt=ts.5' "$long"; do
    run --url "$URL" --cookie-file "$T/cookie" post "$body"
    expect_first_line 'result 1 error 0 status 0' "upload"
    has 'REQUEST_METHOD=POST' "upload"
    has 'QUERY_STRING=' "upload"
    has 'CONTENT_TYPE=application/x-www-form-urlencoded' "upload"
    has "CONTENT_LENGTH=$((${#body} + 24))" "upload"
    has "BODY=$body&csv=1&notimecard=1&rw=1" "upload"
    lacks '^HTTP_EXPECT=' "upload"
  done

  # A URL with its own query: the program gets both "x" and "page".
  run --url "$URL?x=1" get 'page=SyncToDo&label=T'
  has 'QUERY_STRING=x=1&page=SyncToDo&label=T&csv=1&notimecard=1' "own query"

  # A closed port is a failed connection.
  closed=$(free_port)
  run --url "http://127.0.0.1:$closed/cgi/rec.exe" get 'page=SyncToDo'
  expect_first_line 'result 0 error 10 status 0' "closed port"

  # A listener that takes the connection and never answers: the request ends
  # within a few seconds of its time-out.
  silent=$(free_port)
  python3 -c 'import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(8)
time.sleep(60)' "$silent" &
  started_pids+=($!)
  wait_for 10 answers "$silent" || fail "the silent listener did not start"
  started=$SECONDS
  run --url "http://127.0.0.1:$silent/cgi/rec.exe" --timeout 2000 get 'page=SyncToDo'
  took=$((SECONDS - started))
  case "${out%%$'\n'*}" in
    'result 0 error 11 status 0' | 'result 0 error 12 status 0') ;;
    *) fail "silent listener printed '$out'" ;;
  esac
  [ "$took" -le 6 ] || fail "silent listener took $took s with a 2000 ms time-out"

  # Bad command lines.
  for args in "get x" "--url $URL" "--url $URL --retries 0 get x" "--url $URL get"; do
    # shellcheck disable=SC2086
    "$SYNCTOOL" $args >/dev/null 2>&1
    [ $? = 2 ] || fail "'$args' was not refused"
  done
  "$SYNCTOOL" --url "$URL" --cookie-file "$T/missing" get x >/dev/null 2>&1
  [ $? = 2 ] || fail "a missing cookie file was not refused"
}

check_against_qrv4() {
  port=$(free_port)
  make_instance "$BUILD" "$T/instance" || exit 1

  start_zws "$T/instance"
  URL=http://127.0.0.1:$port/scripts/qrv4.exe

  # Without a login the sync pages answer the error line of 10101.
  for page in SyncCalendar SyncToDo; do
    out=$(timeout 30 "$SYNCTOOL" --url "$URL" get "page=$page&label=T")
    [ "${out%%$'\n'*}" = 'result 0 error 21 status 10101' ] || fail "$page without a cookie: '$out'"
  done

  # The form login, as a browser signs in; its Login cookie goes into a file.
  login=$(form_login "$URL" "$account" "$password")
  [ -n "$login" ] || fail "the form login set no Login cookie"
  printf '%s\n' "$login" > "$T/cookie"

  for page in SyncCalendar SyncToDo; do
    out=$(timeout 30 "$SYNCTOOL" --url "$URL" --cookie-file "$T/cookie" get "page=$page&label=T")
    [ "${out%%$'\n'*}" = 'result 1 error 0 status 0' ] || fail "$page with the login cookie: '$out'"
    grep -qx 'relation' <<<"$out" || fail "no relation line in $page: '$out'"
  done
}

if [ -n "$BUILD" ]; then
  check_against_qrv4
else
  check_against_recorder
fi
[ "$failures" = 0 ] || exit 1
echo "all synctool checks passed"
