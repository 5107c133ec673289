#!/usr/bin/env bash
# What a file transfer through the file cabinet costs: zws serves a fresh
# instance on a loopback port, and curl, signed in as a user, uploads a
# file of MB megabytes through the cabinet's add page and downloads it
# through its link. The peers, measured in the same run with the same
# curl: the same multipart body posted to a CGI program of the same zws
# that only copies its input to a file, and the same file served by zws as
# a static file. In every round the two sides of each transfer take turns
# (who goes first alternates), so that a changing load on the machine falls
# on both; the figures are the medians of the rounds' ratios. ./test.sh
# runs it once at 1 MB and one round, to show that it still works.
#   bench/cabinet_transfer.sh [MB] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
# is_own_child, bench_build
source tests/test_lib.sh
megabytes=${1:-50}
rounds=${2:-5}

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
mkdir -p "$work/www" "$work/cgi" "$work/zws" "$work/copies"
"$build/tools/odbtool" init "$instance" >/dev/null
ln -s "$build/framework/qrv4.exe" "$instance/qrv4.exe"
ln -s "$PWD/site/qrv4v2/page" "$instance/qrv4v2/page"
printf 'bench-password\n' > "$work/password"
"$build/tools/odbtool" adduser "$instance" bench "Bench User" --password-file "$work/password" \
  >/dev/null

head -c "$((megabytes * 1024 * 1024))" /dev/urandom > "$work/data.bin"
cp "$work/data.bin" "$work/www/data.bin"
# The peer of the upload: a CGI program that copies the request body to a
# file and answers like the cabinet's add page, with a redirect.
cat > "$work/cgi/copy.exe" <<SH
#!/bin/sh
cat > "$work/copies/body"
printf 'Location: /done\r\n\r\n'
SH
chmod +x "$work/cgi/copy.exe"

port=$(free_port)
cat > "$work/zws/zws.ini" <<INI
[General]
Port=$port
Root=$work/www
Log=0
Dirs=2
[Dir1]
Dir=$instance
Alias=/scripts
Read=0
Exec=1
[Dir2]
Dir=$work/cgi
Alias=/cgi
Read=0
Exec=1
INI
ZWS_HOME="$work/zws" ZWS_ADDRESS=127.0.0.1 "$build/bin/zws" application </dev/null >/dev/null &
server=$!
for _ in $(seq 200); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done
base="http://127.0.0.1:$port"
jar="$work/cookies"

# Signed in through the sign-in form, as a browser is.
curl -sf -o /dev/null -c "$jar" -d _System=Login -d _Login=1 -d page=QVIndex \
  -d _Account=bench -d Password=bench-password "$base/scripts/qrv4.exe"
# The folder the files go into: its id ends the redirect to its page.
folder=$(curl -sf -o /dev/null -b "$jar" -w '%{redirect_url}' \
  -d page=FileIndex -d Do=AddFolder -d Name=Bench "$base/scripts/qrv4.exe")
folder=${folder##*=}
[ -n "$folder" ] || { echo "no folder was made" >&2; exit 1; }

# seconds of one curl run: curl ARGS...
timed() { curl -sf -o /dev/null -w '%{time_total}\n' "$@"; }

upload_cabinet() {
  curl -sf -o /dev/null -b "$jar" -w '%{time_total} %{redirect_url}\n' \
    -F page=QVCabinetAdd -F "FID=$folder" -F "Subject=round $1" -F "File=@$work/data.bin" \
    "$base/scripts/qrv4.exe"
}
upload_peer() {
  timed -F page=QVCabinetAdd -F "FID=$folder" -F "Subject=round $1" -F "File=@$work/data.bin" \
    "$base/cgi/copy.exe"
}
# The download link the file's page shows.
file_link() {
  curl -sf -b "$jar" "$base/scripts/qrv4.exe?page=QVCabinetFile&ID=$1" |
    sed -n 's/.*id="file-link"><a href="\([^"]*\)".*/\1/p' | sed 's/&amp;/\&/g'
}

declare -a up_ratios=() down_ratios=()
for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then
    read -r up_cabinet location < <(upload_cabinet "$round")
    up_peer=$(upload_peer "$round")
  else
    up_peer=$(upload_peer "$round")
    read -r up_cabinet location < <(upload_cabinet "$round")
  fi
  file=${location##*=}
  link=$(file_link "$file")
  [ -n "$link" ] || { echo "round $round: the file page shows no download link" >&2; exit 1; }
  if [ "$round" -eq 1 ]; then
    curl -sf -b "$jar" -o "$work/downloaded" "$base/scripts/$link"
    cmp -s "$work/downloaded" "$work/data.bin" || { echo "the download differs from the upload" >&2; exit 1; }
    rm -f "$work/downloaded"
  fi
  if [ $((round % 2)) -eq 1 ]; then
    down_cabinet=$(timed -b "$jar" "$base/scripts/$link")
    down_peer=$(timed "$base/data.bin")
  else
    down_peer=$(timed "$base/data.bin")
    down_cabinet=$(timed -b "$jar" "$base/scripts/$link")
  fi
  up_ratios+=("$(awk -v a="$up_cabinet" -v b="$up_peer" 'BEGIN { printf "%.3f", a / b }')")
  down_ratios+=("$(awk -v a="$down_cabinet" -v b="$down_peer" 'BEGIN { printf "%.3f", a / b }')")
  printf 'round %d: upload %.3fs (copying CGI %.3fs), download %.3fs (static %.3fs)\n' \
    "$round" "$up_cabinet" "$up_peer" "$down_cabinet" "$down_peer"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); if (NR % 2) print v[m]; else printf "%.3f\n", (v[m] + v[m + 1]) / 2 }'; }
echo "$megabytes MB, $rounds rounds"
echo "upload ratio $(median "${up_ratios[@]}")"
echo "download ratio $(median "${down_ratios[@]}")"
