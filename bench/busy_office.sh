#!/usr/bin/env bash
# A busy office through zws: a board of POSTS posts, READERS users reading
# the portal, the board's latest activity ("MessageIndex") and their time
# card (every colleague's presence) one request after another, and POSTERS
# users posting on the office board and entering events by turns, for SECONDS
# seconds; the first poster is also the first reader, as one user with two
# browser tabs is. Beside them a cabinet folder of FILES files, VIEWERS
# users reading its pages in every order and place, and UPLOADERS users
# adding files to it and sending new content of its files by turns. Before
# the load, posts on the same board and uploads into the folder with
# nobody else about give the idle post and upload. It prints the readers',
# posters', viewers' and uploaders' medians, p99 and maximum, the
# requests over 1 s, the ratios to the idle post, and the failed requests
# (any answer but a page or a redirect, or an error page). The defaults
# are an office 16 times the size of a small one (250 posts, 100 files in
# a folder) with 30 users; the cabinet's aim is no request over 1 s and a
# p99 of all requests under 250 ms.
# ./test.sh runs it once at its smallest size, to show that it still works.
#   bench/busy_office.sh [POSTS] [READERS] [POSTERS] [SECONDS] [FILES] [VIEWERS] [UPLOADERS]
set -euo pipefail
cd "$(dirname "$0")/.."
# is_own_child, free_port, bench_build
source tests/test_lib.sh
posts=${1:-4000}
readers=${2:-12}
posters=${3:-3}
seconds=${4:-15}
files=${5:-1600}
viewers=${6:-10}
uploaders=${7:-5}

bench_build zws qrv4 odbtool

work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then
    if is_own_child "$server"; then kill "$server" 2>/dev/null || true; fi
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

instance="$work/instance"
mkdir -p "$work/www" "$work/zws"
"$build/tools/odbtool" init "$instance" >/dev/null
ln -s "$build/framework/qrv4.exe" "$instance/qrv4.exe"
ln -s "$PWD/site/qrv4v2/page" "$instance/qrv4v2/page"
printf 'bench-password\n' > "$work/password"
users=$((readers + posters + viewers + uploaders))
for i in $(seq "$users"); do
  "$build/tools/odbtool" adduser "$instance" "user$i" "User $i" --password-file "$work/password" \
    >/dev/null
done

port=$(free_port)
cat > "$work/zws/zws.ini" <<INI
[General]
Port=$port
Root=$work/www
Log=0
Dirs=1
[Dir1]
Dir=$instance
Alias=/scripts
Read=0
Exec=1
INI
ZWS_HOME="$work/zws" ZWS_ADDRESS=127.0.0.1 "$build/bin/zws" application </dev/null >/dev/null &
server=$!
for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done

status=0
python3 bench/busy_office_load.py --port "$port" --posts "$posts" --readers "$readers" \
  --posters "$posters" --seconds "$seconds" --files "$files" --viewers "$viewers" \
  --uploaders "$uploaders" --password bench-password || status=$?
# What the failed requests left in the instance's error log.
if [ -s "$instance/qrv4v2/data/error.log" ]; then
  echo "error log:"
  tail -n 20 "$instance/qrv4v2/data/error.log"
fi
exit "$status"
