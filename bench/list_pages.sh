#!/usr/bin/env bash
# Whether a list page's cost follows what it shows rather than what the
# office holds. Two instances differ only in how much they hold: the larger
# one is a copy of the smaller with sixteen times as much (by default) added,
# so the same sign-in serves both. Each list page is rendered by both in
# turns, each run of one followed by one of the other (bench/turns), and one
# table prints the medians, the ratio large/small against its aim, and each
# side's page bytes. Its rows:
#   the boards' entry page ("MessageIndex", 20 latest posts of SMALL_POSTS
#     against LARGE_POSTS),
#   the portal ("QVIndex"), each instance holding a quarter as many private
#     messages as posts, all read but the two newest, so that its list of
#     new messages is not full and has to look past the read ones,
#   the project list ("ProjectIndex", UNIT projects, half of them the
#     reader's), the to-do list ("ToDoIndex", UNIT open items), a cabinet
#     folder ("QVCabinetFolder", UNIT files, by subject; "QVCabinetNewest",
#     the same newest first): their first pages,
#   the week and the month of the calendar ("CalendarWeek",
#     "QVCalendarMonth") of a month whose events both instances share, the
#     reader's calendar holding UNIT earlier events and another user's UNIT
#     events in that month, and the day ("QVCalendarDay") and the week of a
#     group whose one member is the reader ("GroupWeek") of the same month,
# each list scaled by LARGE_POSTS/SMALL_POSTS in the larger instance. Then a
# cabinet folder of FILES files: the bytes of its first and of its last page
# against the aim for a page.
#   bench/list_pages.sh [SMALL_POSTS] [LARGE_POSTS] [FILES] [RUNS] [UNIT]
# The aims are stated for 250 and 4,000 posts, UNIT 40 and 1,000 files (the
# defaults); smaller sizes only show that the benchmark still runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/test_lib.sh
small=${1:-250}
large=${2:-4000}
files=${3:-1000}
runs=${4:-100}
unit=${5:-40}
[ "$large" -ge "$small" ] || { echo "LARGE_POSTS must be at least SMALL_POSTS" >&2; exit 2; }
# Each list of the larger instance holds as many times the smaller's as its posts.
large_unit=$(( unit * large / small ))

# QRV_BUILD names a built tree to measure as it is (./test.sh runs every
# benchmark once so, at a small size); otherwise the programs are built first.
bench_build qrv4 odbtool turns

work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
small_instance="$work/small"
large_instance="$work/large"
"$build/tools/odbtool" init "$small_instance" >/dev/null
ln -s "$build/framework/qrv4.exe" "$small_instance/qrv4.exe"
ln -s "$PWD/site/qrv4v2/page" "$small_instance/qrv4v2/page"
printf 'bench-password\n' > "$work/password"
bench_id=$("$build/tools/odbtool" adduser "$small_instance" bench "Bench User" \
           --password-file "$work/password" | awk '{print $2}')
printf 'writer-password\n' > "$work/writer"
writer_id=$("$build/tools/odbtool" adduser "$small_instance" writer "Wendy Writer" \
            --password-file "$work/writer" | awk '{print $2}')
groups=(0)
for name in Sales Support; do
  groups+=("$("$build/tools/odbtool" addgroup "$small_instance" "$name" bench writer | awk '{print $2}')")
done
desk=$("$build/tools/odbtool" addgroup "$small_instance" Desk bench | awk '{print $2}')

export QUERY_STRING= SCRIPT_NAME=/scripts/qrv4.exe SERVER_NAME=127.0.0.1
export SERVER_PORT=8080 GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0 TZ=UTC0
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
boundary=list-pages-bench
add_file() {  # instance folder number
  local body="$work/upload"
  {
    printf -- '--%s\r\nContent-Disposition: form-data; name="page"\r\n\r\nQVCabinetAdd\r\n' "$boundary"
    printf -- '--%s\r\nContent-Disposition: form-data; name="FID"\r\n\r\n%s\r\n' "$boundary" "$2"
    printf -- '--%s\r\nContent-Disposition: form-data; name="Subject"\r\n\r\nReport %s\r\n' "$boundary" "$3"
    printf -- '--%s\r\nContent-Disposition: form-data; name="File"; filename="report-%s.txt"\r\n' "$boundary" "$3"
    printf 'Content-Type: text/plain\r\n\r\nThe text of report %s.\r\n--%s--\r\n' "$3" "$boundary"
  } > "$body"
  REQUEST_METHOD=POST CONTENT_TYPE="multipart/form-data; boundary=$boundary" \
    CONTENT_LENGTH=$(wc -c < "$body") HTTP_COOKIE="Login=$cookie" "$1/qrv4.exe" < "$body" |
    tr -d '\r' | grep -q '^Location: ' || { echo "file $3 was not added" >&2; exit 1; }
}
event() {  # instance cookie user "year month day" hour title: an event of that user's
  local y m d
  read -r y m d <<<"$4"
  post "$1" "$2" "page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&UID=$3&Event=$6&Detail=Plans+of+$6\
&SetDate.Year=$y&SetDate.Month=$m&SetDate.Day=$d&EndDate.Year=$y&EndDate.Month=$m&EndDate.Day=$d\
&SetTime.Hour=$5&SetTime.Minute=0&EndTime.Hour=$(( $5 + 1 ))&EndTime.Minute=30" >/dev/null
}
# The month both calendars show, March 2031; the earlier events go back a
# day each from its first day.
shown_month="2031-03-01"
lists() {  # instance from to: that many more of each list the table shows
  local i
  for i in $(seq "$2" "$3"); do
    post "$1" "$cookie" "page=QVToDoItem&Do=Entry&Name=Task+$i&Category=Group+$(( i % 4 ))&Priority=$(( i % 5 ))&Memo=Memo+of+task+$i" >/dev/null
    local members=""
    (( i % 2 )) && members="&$bench_id=1"
    post "$1" "$writer" "page=ProjectIndex&rw=1&Name=Project+$i&UID=$writer_id$members\
&SetDate.Year=2031&SetDate.Month=1&SetDate.Day=1&EndDate.Year=2031&EndDate.Month=12&EndDate.Day=31" >/dev/null
    add_file "$1" "$table_folder" "$i"
    event "$1" "$cookie" "$bench_id" "$(date -u -d "$shown_month - $i days" '+%Y %-m %-d')" 9 "Earlier+$i"
    # The writer's own, in the shown month, which the reader's pages leave out.
    event "$1" "$writer" "$writer_id" "2031 3 $(( i % 31 + 1 ))" $(( 8 + i % 9 )) "Other+$i"
  done
}

cookie=$(login "$small_instance" bench bench-password)
writer=$(login "$small_instance" writer writer-password)
[ -n "$cookie" ] && [ -n "$writer" ] || { echo "a sign-in gave no Login cookie" >&2; exit 1; }
posts "$small_instance" 1 "$small"
notes "$small_instance" 1 "$((small / 4))"
table_folder=$(post "$small_instance" "$cookie" "page=FileIndex&Do=AddFolder&Name=Table")
table_folder=${table_folder##*=}
# The shown month's events, the same in both: one each working day, two on Wednesdays.
for day in $(seq 0 30); do
  when=$(date -u -d "$shown_month + $day days" '+%Y %-m %-d %u')
  (( ${when##* } > 5 )) && continue
  event "$small_instance" "$cookie" "$bench_id" "${when% *}" 10 "Shown+$day"
  (( ${when##* } == 3 )) && event "$small_instance" "$cookie" "$bench_id" "${when% *}" 14 "Review+$day"
done
lists "$small_instance" 1 "$unit"
# The first view makes the reader's personal records; later ones only read.
get "$small_instance" page=MessageIndex >/dev/null
cp -a "$small_instance" "$large_instance"
ln -sfn "$build/framework/qrv4.exe" "$large_instance/qrv4.exe"
posts "$large_instance" "$((small + 1))" "$large"
notes "$large_instance" "$((small / 4 + 1))" "$((large / 4))"
lists "$large_instance" "$((unit + 1))" "$large_unit"
for side in small large; do
  instance="${side}_instance"
  notes "${!instance}" "$((large / 4 + 1))" "$((large / 4 + 2))" unread
  get "${!instance}" page=QVIndex > "$work/$side-portal.html"
  [ "$(grep -c 'page=QVMessagePrivate' "$work/$side-portal.html")" -eq 2 ] ||
    { echo "the $side portal does not list the two new messages" >&2; grep -o "page=QVMessagePrivate[^<]*<" "$work/$side-portal.html" >&2; exit 1; }
done

# The table's pages, each with what both of its pages must show.
table=(
  "MessageIndex|page=MessageIndex|posts|page=QVMessage&amp;MID="
  "QVIndex|page=QVIndex|read messages|page=QVMessagePrivate"
  "ProjectIndex|page=ProjectIndex|projects|page=QVProject&amp;PID="
  "ToDoIndex|page=ToDoIndex|to-do items|page=QVToDoItem&amp;ID="
  "QVCabinetFolder|page=QVCabinetFolder&FID=$table_folder|files|page=QVCabinetFile&amp;ID="
  "QVCabinetNewest|page=QVCabinetFolder&FID=$table_folder&Sort=TimeStamp&Rev=1|files, newest|page=QVCabinetFile&amp;ID="
  "CalendarWeek|page=CalendarWeek&id=$bench_id&date=da.2031.3.12|others' events|Review 11<"
  "QVCalendarMonth|page=QVCalendarMonth&id=$bench_id&date=da.2031.3.12|others' events|Review 25<"
  "QVCalendarDay|page=QVCalendarDay&id=$bench_id&date=da.2031.3.12|others' events|Review 11<"
  "GroupWeek|page=CalendarWeek&id=$desk&date=da.2031.3.12|others' events|Review 11<"
)
for row in "${table[@]}"; do
  IFS='|' read -r name query _ shows <<<"$row"
  for side in small large; do
    instance="${side}_instance"
    get "${!instance}" "$query" > "$work/$side-$name.html"
    grep -q "$shows" "$work/$side-$name.html" ||
      { echo "the $side $name page does not show $shows" >&2; exit 1; }
  done
  [ "$(grep -c "$shows" "$work/small-$name.html")" = "$(grep -c "$shows" "$work/large-$name.html")" ] ||
    { echo "the two $name pages do not show as many rows" >&2; exit 1; }
done
# Both board pages show the newest 20 posts of their own office.
grep -q "Post $large<" "$work/large-MessageIndex.html" && grep -q "Post $small<" "$work/small-MessageIndex.html" ||
  { echo "a board page does not start with its newest post" >&2; exit 1; }

echo "Each list page on both instances, $runs runs each, taking turns; the larger holds $((large / small)) x the smaller's"
printf '%-16s %-24s %10s %10s %6s %5s %8s %8s %5s %9s\n' page "what" small-ms large-ms ratio aim small-B large-B peak verdict
for row in "${table[@]}"; do
  IFS='|' read -r name query what _ <<<"$row"
  case "$name" in
    MessageIndex) counts="$small $large" aim=1.5 ;;
    QVIndex) counts="$((small / 4)) $((large / 4))" aim=1.5 ;;
    *) counts="$unit $large_unit" aim=1.3 ;;
  esac
  REQUEST_METHOD=GET QUERY_STRING="$query" HTTP_COOKIE="Login=$cookie" \
    "$build/bench/turns" "$runs" "$(( runs < 20 ? runs : 20 ))" \
    "small=$small_instance/qrv4.exe" "large=$large_instance/qrv4.exe" > "$work/turns"
  REQUEST_METHOD=GET QUERY_STRING="$query" HTTP_COOKIE="Login=$cookie" \
    python3 - "$work/turns" "$small_instance/qrv4.exe" "$large_instance/qrv4.exe" "$name" "$what" \
      $counts "$aim" "$work/small-$name.html" "$work/large-$name.html" <<'PY'
import os, resource, subprocess, sys
turns, small_program, large_program, name, what, small_count, large_count, aim, small_page, large_page = sys.argv[1:]
times = {}
for line in open(turns):
    side, median, quartile = line.split()
    times[side] = float(median)
def peak(program):
    # One run of its own, so that the children's peak is this program's.
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    subprocess.run([program], stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return after if after > before else before
peak(small_program)
large_peak = peak(large_program)
ratio = times["large"] / times["small"]
verdict = "met" if ratio <= float(aim) else "not met"
print(f"{name:16s} {small_count + '/' + large_count + ' ' + what:24s} {times['small']:10.2f} {times['large']:10.2f} "
      f"{ratio:6.2f} {aim:>5s} {os.path.getsize(small_page):8d} {os.path.getsize(large_page):8d} "
      f"{large_peak / 1024:5.0f} {verdict:>9s}")
PY
done

# A cabinet folder of FILES files, added through the add page.
unset REQUEST_METHOD QUERY_STRING HTTP_COOKIE
folder=$(post "$small_instance" "$cookie" "page=FileIndex&Do=AddFolder&Name=Bench")
folder=${folder##*=}
for i in $(seq "$files"); do add_file "$small_instance" "$folder" "$i"; done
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
