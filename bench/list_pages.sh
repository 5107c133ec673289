#!/usr/bin/env bash
# Whether a list page's cost follows what it shows rather than what the
# office holds. Two instances that differ only in the number of posts on
# their boards (the larger one is a copy of the smaller with more posts
# added, so the same sign-in serves both) take turns rendering the boards'
# entry page ("MessageIndex", whose latest activity shows 20 posts), each
# run of one followed by one of the other (bench/turns); the ratio of the
# medians is printed against its aim, with each side's peak resident size.
# The portal ("QVIndex") is timed the same way, each instance holding a
# quarter as many private messages as posts, all read but the two newest,
# so that its list of new messages is not full and has to look past the
# read ones. Then a cabinet folder of FILES files: the bytes of its first
# and of its last page against the aim for a page.
#   bench/list_pages.sh [SMALL_POSTS] [LARGE_POSTS] [FILES] [RUNS]
# The aims are stated for 250 and 4,000 posts and 1,000 files (the
# defaults); smaller sizes only show that the benchmark still runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/test_lib.sh
small=${1:-250}
large=${2:-4000}
files=${3:-1000}
runs=${4:-100}
[ "$large" -ge "$small" ] || { echo "LARGE_POSTS must be at least SMALL_POSTS" >&2; exit 2; }

# QRV_BUILD names a built tree to measure as it is (./test.sh runs every
# benchmark once so, at a small size); otherwise the programs are built first.
bench_build qrv4 odbtool turns

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
small_instance="$work/small"
large_instance="$work/large"
"$build/tools/odbtool" init "$small_instance" >/dev/null
ln -s "$build/framework/qrv4.exe" "$small_instance/qrv4.exe"
ln -s "$PWD/site/qrv4v2/page" "$small_instance/qrv4v2/page"
printf 'bench-password\n' > "$work/password"
bench_id=$("$build/tools/odbtool" adduser "$small_instance" bench "Bench User" \
           --password-file "$work/password" | awk '{print $2}')
printf 'writer-password\n' > "$work/writer"
"$build/tools/odbtool" adduser "$small_instance" writer "Wendy Writer" \
  --password-file "$work/writer" >/dev/null
groups=(0)
for name in Sales Support; do
  groups+=("$("$build/tools/odbtool" addgroup "$small_instance" "$name" bench writer | awk '{print $2}')")
done

export QUERY_STRING= SCRIPT_NAME=/scripts/qrv4.exe SERVER_NAME=127.0.0.1
export SERVER_PORT=8080 GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0
login() {  # instance account password -> the Login cookie
  local form="_System=Login&_Login=1&_Account=$2&Password=$3&page=QVIndex"
  REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#form} \
    HTTP_COOKIE= "$1/qrv4.exe" <<<"$form" | tr -d '\r' | sed -n 's/^Set-Cookie: Login=\([^;]*\).*/\1/p'
}
post() {  # instance cookie body -> the response's Location, which must be there
  local location
  location=$(REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#3} \
             HTTP_COOKIE="Login=$2" "$1/qrv4.exe" <<<"$3" | tr -d '\r' | sed -n 's/^Location: //p')
  [ -n "$location" ] || { echo "a filling request was refused: $3" >&2; exit 1; }
  printf '%s\n' "$location"
}
posts() {  # instance from to: the writer's posts of those numbers, over the three boards
  local i
  for i in $(seq "$2" "$3"); do
    post "$1" "$writer" "page=QVMessageBoard&Do=Post&BC=1&GID=${groups[i % 3]}&Subject=Post+$i&Data=Text+of+post+$i" >/dev/null
  done
}
get() {  # instance query -> the page
  REQUEST_METHOD=GET QUERY_STRING="$2" HTTP_COOKIE="Login=$cookie" "$1/qrv4.exe"
}
notes() {  # instance from to [unread]: the writer's private messages to the reader,
           # which the reader's portal files and, unless "unread", the reader reads
  local i location
  : > "$work/notes"
  for i in $(seq "$2" "$3"); do
    location=$(post "$1" "$writer" "page=QVMessageCompose&UID=$bench_id&Subject=Note+$i&Data=Text+of+note+$i")
    echo "${location##*=}" >> "$work/notes"
  done
  get "$1" page=QVIndex >/dev/null
  [ "${4:-}" = unread ] && return
  while read -r note; do get "$1" "page=QVMessagePrivate&MID=$note" >/dev/null; done < "$work/notes"
}

cookie=$(login "$small_instance" bench bench-password)
writer=$(login "$small_instance" writer writer-password)
[ -n "$cookie" ] && [ -n "$writer" ] || { echo "a sign-in gave no Login cookie" >&2; exit 1; }
posts "$small_instance" 1 "$small"
notes "$small_instance" 1 "$((small / 4))"
# The first view makes the reader's personal records; later ones only read.
get "$small_instance" page=MessageIndex >/dev/null
cp -a "$small_instance" "$large_instance"
ln -sfn "$build/framework/qrv4.exe" "$large_instance/qrv4.exe"
posts "$large_instance" "$((small + 1))" "$large"
notes "$large_instance" "$((small / 4 + 1))" "$((large / 4))"
for side in small large; do
  instance="${side}_instance"
  notes "${!instance}" "$((large / 4 + 1))" "$((large / 4 + 2))" unread
  get "${!instance}" page=QVIndex > "$work/$side-portal.html"
  [ "$(grep -c 'page=QVMessagePrivate' "$work/$side-portal.html")" -eq 2 ] ||
    { echo "the $side portal does not list the two new messages" >&2; grep -o "page=QVMessagePrivate[^<]*<" "$work/$side-portal.html" >&2; exit 1; }
done

for side in small large; do
  instance="${side}_instance"
  get "${!instance}" page=MessageIndex > "$work/$side.html"
  rows=$(grep -c 'page=QVMessage&amp;MID=' "$work/$side.html" || true)
  [ "$rows" -ge 1 ] || { echo "the $side board page lists no posts" >&2; exit 1; }
done
# Both pages show the newest 20 posts of their own office.
grep -q "Post $large<" "$work/large.html" && grep -q "Post $small<" "$work/small.html" ||
  { echo "a board page does not start with its newest post" >&2; exit 1; }

compare() {  # page what-small what-large aim
  echo "$1 on $2 and on $3; $runs runs each, taking turns"
  REQUEST_METHOD=GET QUERY_STRING="page=$1" HTTP_COOKIE="Login=$cookie" \
    "$build/bench/turns" "$runs" "$(( runs < 20 ? runs : 20 ))" \
    "small=$small_instance/qrv4.exe" "large=$large_instance/qrv4.exe" > "$work/turns"
  REQUEST_METHOD=GET QUERY_STRING="page=$1" HTTP_COOKIE="Login=$cookie" \
    python3 - "$work/turns" "$small_instance/qrv4.exe" "$large_instance/qrv4.exe" "$1" "$2" "$3" "$4" <<'PY'
import resource, subprocess, sys
times = {}
for line in open(sys.argv[1]):
    name, median, quartile = line.split()
    times[name] = float(median)
def peak(program):
    # One run of its own, so that the children's peak is this program's.
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    subprocess.run([program], stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return after if after > before else before
peaks = {"small": peak(sys.argv[2]), "large": peak(sys.argv[3])}
for name, what in (("small", sys.argv[5]), ("large", sys.argv[6])):
    print(f"{name:6s} {what:>28s} {times[name]:8.3f} ms  peak {peaks[name] / 1024:6.1f} MB")
ratio = times["large"] / times["small"]
aim = float(sys.argv[7])
verdict = "met" if ratio <= aim else "not met"
print(f"aim {sys.argv[4]} large at most {aim} x small: {verdict} ({ratio:.2f})")
PY
}
compare MessageIndex "$small posts" "$large posts" 1.5
echo
compare QVIndex "$((small / 4)) read messages" "$((large / 4)) read messages" 1.5

# A cabinet folder of FILES files, added through the add page.
unset REQUEST_METHOD QUERY_STRING HTTP_COOKIE
folder=$(post "$small_instance" "$cookie" "page=FileIndex&Do=AddFolder&Name=Bench")
folder=${folder##*=}
boundary=list-pages-bench
add_file() {  # number
  local body="$work/upload"
  {
    printf -- '--%s\r\nContent-Disposition: form-data; name="page"\r\n\r\nQVCabinetAdd\r\n' "$boundary"
    printf -- '--%s\r\nContent-Disposition: form-data; name="FID"\r\n\r\n%s\r\n' "$boundary" "$folder"
    printf -- '--%s\r\nContent-Disposition: form-data; name="Subject"\r\n\r\nReport %s\r\n' "$boundary" "$1"
    printf -- '--%s\r\nContent-Disposition: form-data; name="File"; filename="report-%s.txt"\r\n' "$boundary" "$1"
    printf 'Content-Type: text/plain\r\n\r\nThe text of report %s.\r\n--%s--\r\n' "$1" "$boundary"
  } > "$body"
  REQUEST_METHOD=POST CONTENT_TYPE="multipart/form-data; boundary=$boundary" \
    CONTENT_LENGTH=$(wc -c < "$body") HTTP_COOKIE="Login=$cookie" "$small_instance/qrv4.exe" < "$body" |
    tr -d '\r' | grep -q '^Location: ' || { echo "file $1 was not added" >&2; exit 1; }
}
for i in $(seq "$files"); do add_file "$i"; done
get "$small_instance" "page=QVCabinetFolder&FID=$folder" > "$work/first.html"
last=$(( (files - 1) / 20 * 20 ))
get "$small_instance" "page=QVCabinetFolder&FID=$folder&Start=$last" > "$work/last.html"
for page in first last; do
  grep -q 'page=QVCabinetFile&amp;ID=' "$work/$page.html" ||
    { echo "the folder's $page page lists no files" >&2; exit 1; }
done
first_bytes=$(wc -c < "$work/first.html")
last_bytes=$(wc -c < "$work/last.html")
echo
echo "A cabinet folder of $files files: first page $first_bytes bytes, last page $last_bytes bytes"
largest=$(( first_bytes > last_bytes ? first_bytes : last_bytes ))
if [ "$largest" -le 204800 ]; then verdict=met; else verdict="not met"; fi
echo "aim a folder page at most 200 KB: $verdict ($((largest / 1024)) KB)"
