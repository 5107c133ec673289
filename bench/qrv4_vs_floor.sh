#!/usr/bin/env bash
# The time of one whole request, process start to exit, of qrv4.exe
# rendering the portal ("QVIndex") for a logged-in user on a small instance,
# against the floor of the one-process-per-request design: a minimal C
# program that writes the same bytes as its CGI response. Then the same user's
# portal with its lists of new entries filled (300 private messages filed by
# filters into four subscribed folders, 100 messages on three boards), against
# a floor writing that response. The programs take turns (bench/turns), run
# after run; the ratio of medians is what counts on a shared machine, and
# the aims are printed with it.
# Also shown, to tell where the time goes:
# qrv4.exe -v (process start, dynamic linking and static set-up only). With
# perf present, a profile of the logged-in request follows.
#   bench/qrv4_vs_floor.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/test_lib.sh
runs=${1:-300}

# QRV_BUILD names a built tree to measure as it is (./test.sh runs every
# benchmark once so, with a few runs and no profile); otherwise the programs
# are built first.
bench_build qrv4 odbtool turns

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Times the named commands (NAME=COMMAND) with bench/turns, each run of one
# followed by one of each other, so that a load that comes and goes on a
# shared machine falls on all of them alike; then prints each one's median
# time and its ratio to the floor's (the first command), and whether each
# ratio given as NAME=AIM is at or under its aim.
measure() {  # "name=aim..." name=command...
  local -a aims
  read -r -a aims <<<"$1"
  shift
  "$build/bench/turns" "$runs" "$(( runs < 20 ? runs : 20 ))" "$@" > "$work/turns"
  python3 - "$work/turns" "${aims[@]}" <<'PY'
import sys
times = {}
for line in open(sys.argv[1]):
    name, median, quartile = line.split()
    times[name] = float(median)
floor = next(iter(times.values()))
for name, median in times.items():
    print(f"{name:24s} {median:8.3f} ms  {median / floor:6.2f} x floor")
for aim in sys.argv[2:]:
    name, limit = aim.split("=")
    ratio = times[name] / floor
    verdict = "met" if ratio <= float(limit) else "not met"
    print(f"aim {name} at most {limit} x floor: {verdict} ({ratio:.2f})")
PY
}
instance="$work/instance"
"$build/tools/odbtool" init "$instance" >/dev/null
ln -s "$build/framework/qrv4.exe" "$instance/qrv4.exe"
ln -s "$PWD/site/qrv4v2/page" "$instance/qrv4v2/page"
printf 'bench-password\n' > "$work/password"
bench_id=$("$build/tools/odbtool" adduser "$instance" bench "Bench User" \
           --password-file "$work/password" | awk '{print $2}')

export QUERY_STRING= SCRIPT_NAME=/scripts/qrv4.exe SERVER_NAME=127.0.0.1
export SERVER_PORT=8080 GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0
cd "$instance"
# Signed in as a browser is: the sign-in form posted, the cookie taken from
# the answer.
form="_System=Login&_Login=1&_Account=bench&Password=bench-password&page=QVIndex"
answer=$(REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded \
         CONTENT_LENGTH=${#form} ./qrv4.exe <<<"$form")
cookie=$(tr -d '\r' <<<"$answer" | sed -n 's/^Set-Cookie: Login=\([^;]*\).*/\1/p')
[ -n "$cookie" ] || { echo "the sign-in gave no Login cookie" >&2; exit 1; }

export REQUEST_METHOD=GET HTTP_COOKIE="Login=$cookie"
# The first request makes the user's personal database; later ones only read it.
./qrv4.exe > /dev/null
./qrv4.exe > "$work/response"
grep -q "Signed in as" "$work/response" || { echo "the portal shows nobody logged in" >&2; exit 1; }

# The floor: the same bytes from a C program that does nothing else.
{
  echo '#include <unistd.h>'
  echo 'static const unsigned char response[] = {'
  od -An -v -tu1 "$work/response" | tr -s ' \n' ',,' | sed 's/^,//; s/,$//'
  echo '};'
  echo 'int main(void) { return write(1, response, sizeof response) == (long)sizeof response ? 0 : 1; }'
} > "$work/floor.c"
cc -O2 -o "$work/floor" "$work/floor.c"
cmp -s <("$work/floor") "$work/response" || { echo "the floor writes other bytes" >&2; exit 1; }

echo "Response: $(wc -c < "$work/response") bytes; $runs runs each, taking turns"
measure "qrv4-portal-logged-in=2.0 qrv4-version-only=1.3" "floor=$work/floor" \
  qrv4-portal-logged-in=./qrv4.exe "qrv4-version-only=./qrv4.exe -v"

# The filled portal. A writer shares two groups with the bench user, so that
# the office board and the two groups' boards are the user's; the user files
# messages by the first letter of their subjects into three folders of their
# own and follows exactly those and Inbox on the portal.
login() {  # account password -> the Login cookie
  local form="_System=Login&_Login=1&_Account=$1&Password=$2&page=QVIndex"
  REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#form} \
    HTTP_COOKIE= ./qrv4.exe <<<"$form" | tr -d '\r' | sed -n 's/^Set-Cookie: Login=\([^;]*\).*/\1/p'
}
post() {  # cookie body -> the response's Location, which must be there
  local location
  location=$(REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#2} \
             HTTP_COOKIE="Login=$1" ./qrv4.exe <<<"$2" | tr -d '\r' | sed -n 's/^Location: //p')
  [ -n "$location" ] || { echo "a filling request was refused: $2" >&2; exit 1; }
  printf '%s\n' "$location"
}
printf 'writer-password\n' > "$work/writer"
"$build/tools/odbtool" adduser "$instance" writer "Wendy Writer" --password-file "$work/writer" >/dev/null
groups=()
for name in Sales Support; do
  groups+=("$("$build/tools/odbtool" addgroup "$instance" "$name" bench writer | awk '{print $2}')")
done
folders=()
for letter in A B C; do
  location=$(post "$cookie" "page=MyFolderIndex&Do=Add&Name=Folder+$letter&PID=0")
  folders+=("${location##*=}")
  post "$cookie" "page=QVMyFolderFilter&Do=Add&Name=Letter+$letter&Message=1&SubjectExpr=BE&Subject=$letter+&FID=${location##*=}" >/dev/null
done
post "$cookie" "page=MyFolderIndex&Do=Subscribe&FID=inbox&FID=${folders[0]}&FID=${folders[1]}&FID=${folders[2]}" >/dev/null
writer=$(login writer writer-password)
[ -n "$writer" ] || { echo "the writer's sign-in gave no Login cookie" >&2; exit 1; }
letters=(A B C D)
for i in $(seq 300); do
  post "$writer" "page=QVMessageCompose&UID=$bench_id&Subject=${letters[i % 4]}+message+$i&Data=Text+of+message+$i" >/dev/null
done
boards=(0 "${groups[@]}")
for i in $(seq 100); do
  post "$writer" "page=QVMessageBoard&Do=Post&BC=1&GID=${boards[i % 3]}&Subject=Post+$i&Data=Text+of+post+$i" >/dev/null
done
# The first view files the 300 messages; later ones only read them.
./qrv4.exe > /dev/null
./qrv4.exe > "$work/filled"
[ "$(grep -c 'page=QVMessagePrivate' "$work/filled")" -gt 0 ] && [ "$(grep -c 'page=QVMessage&amp;' "$work/filled")" -gt 0 ] ||
  { echo "the filled portal lists no new messages" >&2; exit 1; }
{
  echo '#include <unistd.h>'
  echo 'static const unsigned char response[] = {'
  od -An -v -tu1 "$work/filled" | tr -s ' \n' ',,' | sed 's/^,//; s/,$//'
  echo '};'
  echo 'int main(void) { return write(1, response, sizeof response) == (long)sizeof response ? 0 : 1; }'
} > "$work/floor-filled.c"
cc -O2 -o "$work/floor-filled" "$work/floor-filled.c"

echo
echo "Filled portal: $(wc -c < "$work/filled") bytes; $runs runs each, taking turns"
measure "" "floor-filled=$work/floor-filled" qrv4-portal-filled=./qrv4.exe

if [ -z "${QRV_BUILD:-}" ] && command -v perf >/dev/null && perf stat -e task-clock true >/dev/null 2>&1; then
  echo
  echo "Where the logged-in request spends its time (perf, 200 requests):"
  perf record -q -g -o "$work/perf.data" -- bash -c 'for i in $(seq 200); do ./qrv4.exe >/dev/null; done' \
    >/dev/null 2>&1 || true
  perf report -q -i "$work/perf.data" --no-children --sort dso --stdio 2>/dev/null | head -15 || true
  perf report -q -i "$work/perf.data" --no-children --sort sym --stdio -g none 2>/dev/null | head -25 || true
fi
