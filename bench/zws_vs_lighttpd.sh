#!/usr/bin/env bash
# Requests per second of zws and of lighttpd (mod_cgi) on loopback, measured
# in the same run with the same load generator (ab: concurrency 8, a new
# connection per request): one CGI program (a shell script) and one static
# file of 4 KiB. Neither server writes an access log. Installs lighttpd and
# ab when missing; never part of ./test.sh.
#   bench/zws_vs_lighttpd.sh [static-requests] [cgi-requests]
set -euo pipefail
cd "$(dirname "$0")/.."
static_requests=${1:-20000}
cgi_requests=${2:-3000}

need=()
command -v lighttpd >/dev/null || need+=(lighttpd)
command -v ab >/dev/null || need+=(apache2-utils)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
lighttpd=$(command -v lighttpd)

scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target zws >/dev/null

# A loopback port nobody answers on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

wait_listening() {
  for _ in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/cgi" "$work/zws"
head -c 4096 /dev/urandom > "$work/www/file4k.bin"
cat > "$work/cgi/hello.exe" <<'SH'
#!/bin/sh
printf 'Content-type: text/plain\r\n\r\nhello\n'
SH
chmod +x "$work/cgi/hello.exe"

zws_port=$(free_port)
cat > "$work/zws/zws.ini" <<INI
[General]
Port=$zws_port
Root=$work/www
Log=0
Dirs=1
[Dir1]
Dir=$work/cgi
Alias=/cgi
Read=0
Exec=1
INI

lighttpd_port=$(free_port)
cat > "$work/lighttpd.conf" <<CONF
server.modules = ("mod_alias", "mod_cgi")
server.bind = "127.0.0.1"
server.port = $lighttpd_port
server.document-root = "$work/www"
server.errorlog = "$work/lighttpd-error.log"
alias.url = ("/cgi/" => "$work/cgi/")
cgi.assign = (".exe" => "")
mimetype.assign = (".bin" => "application/octet-stream")
CONF

ZWS_HOME="$work/zws" ZWS_ADDRESS=127.0.0.1 build/bin/zws application \
  </dev/null >/dev/null &
pids+=($!)
"$lighttpd" -D -f "$work/lighttpd.conf" </dev/null >/dev/null 2>&1 &
pids+=($!)

wait_listening "$zws_port"
wait_listening "$lighttpd_port"

# Requests per second of one ab run; a failed request makes the figure void.
measure() {
  local requests=$1 url=$2 out
  out=$(ab -q -c 8 -n "$requests" "$url" 2>&1)
  if ! grep -q '^Failed requests: *0$' <<<"$out" || grep -q '^Non-2xx responses' <<<"$out"; then
    echo "ab reported failures for $url:" >&2
    echo "$out" >&2
    exit 1
  fi
  awk '/^Requests per second/ {print $4}' <<<"$out"
}

# Warm both servers and the page cache before measuring.
measure 500 "http://127.0.0.1:$zws_port/file4k.bin" >/dev/null
measure 500 "http://127.0.0.1:$lighttpd_port/file4k.bin" >/dev/null
measure 100 "http://127.0.0.1:$zws_port/cgi/hello.exe" >/dev/null
measure 100 "http://127.0.0.1:$lighttpd_port/cgi/hello.exe" >/dev/null

zws_static=$(measure "$static_requests" "http://127.0.0.1:$zws_port/file4k.bin")
lighttpd_static=$(measure "$static_requests" "http://127.0.0.1:$lighttpd_port/file4k.bin")
zws_cgi=$(measure "$cgi_requests" "http://127.0.0.1:$zws_port/cgi/hello.exe")
lighttpd_cgi=$(measure "$cgi_requests" "http://127.0.0.1:$lighttpd_port/cgi/hello.exe")

echo
echo "ab, concurrency 8, no keep-alive; requests per second"
printf '%-22s %12s %12s %14s\n' "request" "zws" "lighttpd" "zws/lighttpd"
row() {
  awk -v name="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%-22s %12.1f %12.1f %14.2f\n", name, a, b, a / b }'
}
row "static file, 4 KiB" "$zws_static" "$lighttpd_static"
row "CGI shell script" "$zws_cgi" "$lighttpd_cgi"
