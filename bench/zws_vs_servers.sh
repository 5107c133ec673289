#!/usr/bin/env bash
# Requests per second of zws, lighttpd (mod_cgi) and nginx (CGI through
# fcgiwrap, as Debian users run it) on loopback, measured in the same run
# with the same load generator (ab: concurrency 8, a new connection per
# request), for three kinds of request: a static file of 4 KiB, a CGI
# program that is a shell script, and qrv4.exe's sign-in page. No server
# writes an access log. Each round measures every kind on every server, the
# servers taking turns in a rotating order so that a changing load on the
# machine falls on all of them; the figures are the medians over the rounds
# of each round's ratio. scripts/deps.sh installs lighttpd, nginx, fcgiwrap
# and ab; no system service of theirs runs, every server here runs from a
# private configuration on a free loopback port. QRV_BASELINE_ZWS may name
# another zws program (an older build) that is measured in the same rounds on
# a copy of zws's configuration, with the ratio of zws to it. Beside the CGI
# figures stands their floor: the script started 8 at a time as zws starts
# it, without HTTP (bench/cgi_spawn_floor), the most any server could reach.
#   bench/zws_vs_servers.sh [static-requests] [cgi-requests] [page-requests] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
# is_own_child, group_lives, free_port, bench_build
source tests/test_lib.sh
static_requests=${1:-20000}
cgi_requests=${2:-3000}
page_requests=${3:-1500}
rounds=${4:-3}

# QRV_BUILD names a built tree to measure as it is (./test.sh runs every
# benchmark once so, at a small size); otherwise the programs are built first.
bench_build zws qrv4 odbtool cgi_spawn_floor
lighttpd=$(command -v lighttpd)
nginx=$(command -v nginx)
fcgiwrap=$(command -v fcgiwrap)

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
groups=()
# A group's id is not given to a new process while any member lives.
cleanup() {
  for group in "${groups[@]}"; do
    if group_lives "$group"; then kill -- "-$group" 2>/dev/null || true; fi
  done
  for pid in "${pids[@]}"; do
    if is_own_child "$pid"; then kill "$pid" 2>/dev/null || true; fi
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# nginx's workers drop root for "nobody", who must reach the files.
chmod 755 "$work"

mkdir -p "$work/www" "$work/cgi" "$work/zws" "$work/nginx"
head -c 4096 /dev/urandom > "$work/www/file4k.bin"
cat > "$work/cgi/hello.exe" <<'SH'
#!/bin/sh
printf 'Content-type: text/plain\r\n\r\nhello\n'
SH
chmod +x "$work/cgi/hello.exe"

# A small instance whose program shows the sign-in page to a visitor
# without a session.
instance="$work/instance"
"$build/tools/odbtool" init "$instance" >/dev/null
cp "$build/framework/qrv4.exe" "$instance/qrv4.exe"
ln -s "$PWD/site/qrv4v2/page" "$instance/qrv4v2/page"
chmod -R a+rwX "$instance"

zws_port=$(free_port)
baseline=${QRV_BASELINE_ZWS:-}
cat > "$work/zws/zws.ini" <<INI
[General]
Port=$zws_port
Root=$work/www
Log=0
Dirs=2
[Dir1]
Dir=$work/cgi
Alias=/cgi
Read=0
Exec=1
[Dir2]
Dir=$instance
Alias=/scripts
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
alias.url = ("/cgi/" => "$work/cgi/", "/scripts/" => "$instance/")
cgi.assign = (".exe" => "")
mimetype.assign = (".bin" => "application/octet-stream")
CONF

# nginx as Debian configures it (a worker per core, sendfile), CGI passed
# to fcgiwrap on a Unix socket with as many children as ab has clients.
nginx_port=$(free_port)
fcgi_socket="$work/fcgiwrap.sock"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 768; }
http {
  sendfile on;
  tcp_nopush on;
  access_log off;
  types { application/octet-stream bin; }
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location ~ ^/cgi/([^/]+\.exe)$ {
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME $work/cgi/\$1;
      fastcgi_pass unix:$fcgi_socket;
    }
    location ~ ^/scripts/([^/]+\.exe)$ {
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME $instance/\$1;
      fastcgi_pass unix:$fcgi_socket;
    }
  }
}
CONF

ZWS_HOME="$work/zws" ZWS_ADDRESS=127.0.0.1 "$build/bin/zws" application \
  </dev/null >/dev/null &
pids+=($!)
if [ -n "$baseline" ]; then
  base_port=$(free_port)
  mkdir -p "$work/base"
  sed "s/^Port=.*/Port=$base_port/" "$work/zws/zws.ini" > "$work/base/zws.ini"
  ZWS_HOME="$work/base" ZWS_ADDRESS=127.0.0.1 "$baseline" application </dev/null >/dev/null &
  pids+=($!)
fi
"$lighttpd" -D -f "$work/lighttpd.conf" </dev/null >/dev/null 2>&1 &
pids+=($!)
# fcgiwrap's children outlive their parent: it runs as a process group of
# its own, which the clean-up ends whole.
setsid "$fcgiwrap" -c 8 -s "unix:$fcgi_socket" </dev/null >/dev/null 2>"$work/fcgiwrap.log" &
pids+=($!)
groups+=($!)
"$nginx" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" \
  -g 'daemon off;' </dev/null >/dev/null 2>&1 &
pids+=($!)

wait_listening "$zws_port"
wait_listening "$lighttpd_port"
wait_listening "$nginx_port"
[ -z "$baseline" ] || wait_listening "$base_port"
for _ in $(seq 200); do [ -S "$fcgi_socket" ] && break; sleep 0.05; done
chmod 666 "$fcgi_socket"

servers=(zws lighttpd nginx)
declare -A port=([zws]=$zws_port [lighttpd]=$lighttpd_port [nginx]=$nginx_port)
if [ -n "$baseline" ]; then
  servers+=(base)
  port[base]=$base_port
fi
kinds=(static cgi page)
declare -A path=([static]=/file4k.bin [cgi]=/cgi/hello.exe [page]=/scripts/qrv4.exe)
declare -A requests=([static]=$static_requests [cgi]=$cgi_requests [page]=$page_requests)
declare -A title=([static]="static file, 4 KiB" [cgi]="CGI shell script" [page]="qrv4.exe sign-in page")

# Every server must answer the same body, and the page must be the sign-in
# form, or the figures compare different work.
for kind in "${kinds[@]}"; do
  for server in "${servers[@]}"; do
    curl -sf "http://127.0.0.1:${port[$server]}${path[$kind]}" > "$work/body-$server-$kind" || {
      echo "$server does not answer ${path[$kind]}" >&2; exit 1; }
  done
  for server in "${servers[@]}"; do
    cmp -s "$work/body-zws-$kind" "$work/body-$server-$kind" || {
      echo "the servers answer ${path[$kind]} with different bodies" >&2; exit 1; }
  done
done
grep -qi 'type="password"' "$work/body-zws-page" || {
  echo "qrv4.exe does not show the sign-in page" >&2; exit 1; }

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

# Warm every server, the programs and the page cache before measuring.
for kind in "${kinds[@]}"; do
  for server in "${servers[@]}"; do
    measure 200 "http://127.0.0.1:${port[$server]}${path[$kind]}" >/dev/null
  done
done

# The baseline's columns are printed only when it runs.
extra_head=""
[ -z "$baseline" ] || extra_head=$(printf ' %10s %8s' base zws/base)
echo "ab, concurrency 8, no keep-alive; requests per second; $rounds rounds"
printf '%-24s %5s %10s %10s %10s %8s %8s%s\n' request round zws lighttpd nginx zws/ltpd zws/ngx "$extra_head"
declare -A rate
rate[base]=1
for ((round = 0; round < rounds; ++round)); do
  for kind in "${kinds[@]}"; do
    for ((i = 0; i < ${#servers[@]}; ++i)); do
      server=${servers[$(((round + i) % ${#servers[@]}))]}
      rate[$server]=$(measure "${requests[$kind]}" "http://127.0.0.1:${port[$server]}${path[$kind]}")
    done
    awk -v name="${title[$kind]}" -v r=$((round + 1)) -v z="${rate[zws]}" \
        -v l="${rate[lighttpd]}" -v n="${rate[nginx]}" -v b="${rate[base]}" -v extra="${baseline:+1}" \
        'BEGIN { printf "%-24s %5d %10.1f %10.1f %10.1f %8.2f %8.2f", name, r, z, l, n, z / l, z / n
                 if (extra) printf " %10.1f %8.2f", b, z / b
                 printf "\n" }' |
      tee -a "$work/rows"
    if [ "$kind" = cgi ]; then
      floor=$("$build/bench/cgi_spawn_floor" "$work/cgi/hello.exe" "${requests[cgi]}" 8)
      awk -v f="$floor" -v z="${rate[zws]}" -v l="${rate[lighttpd]}" -v n="${rate[nginx]}" \
        'BEGIN { printf "%.1f %.2f %.2f %.2f\n", f, z / f, l / f, n / f }' >> "$work/floor"
    fi
  done
done

echo
echo "medians over the rounds"
printf '%-24s %10s %10s %10s %8s %8s%s\n' request zws lighttpd nginx zws/ltpd zws/ngx "$extra_head"
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for kind in "${kinds[@]}"; do
  rows=$(grep -F "${title[$kind]} " "$work/rows" | sed "s/^${title[$kind]}//")
  column() { awk -v c="$1" '{ print $c }' <<<"$rows" | median; }
  printf '%-24s %10.1f %10.1f %10.1f %8.2f %8.2f' "${title[$kind]}" \
    "$(column 2)" "$(column 3)" "$(column 4)" "$(column 5)" "$(column 6)"
  [ -z "$baseline" ] || printf ' %10.1f %8.2f' "$(column 7)" "$(column 8)"
  printf '\n'
done
floor_rows=$(cat "$work/floor")
floor_column() { awk -v c="$1" '{ print $c }' <<<"$floor_rows" | median; }
printf '%-24s %10.1f   share reached: zws %.2f, lighttpd %.2f, nginx %.2f\n' "CGI floor, no HTTP" \
  "$(floor_column 1)" "$(floor_column 2)" "$(floor_column 3)" "$(floor_column 4)"
