#!/usr/bin/env bash
# Whether saving a meeting costs what the meeting holds rather than growing
# with each participant and room. In one instance of 21 users and 3 rooms,
# the entry page saves, taking turns, a meeting of one participant and no
# room and one of 20 participants and the 3 rooms (each on a day of its own,
# so that no booking clashes); the ratio of the medians is printed against
# its aim. With "callgrind" as the last argument the larger save runs once
# more under valgrind's callgrind and its costliest functions are printed.
# Before the timed saves the office is given FILL earlier meetings of 20
# participants and the 3 rooms (at other hours of the same days, and on the
# days before), as an office that has run for a while holds them.
#   bench/meeting_entry.sh [RUNS] [FILL] [callgrind]
# The aim is stated for 30 runs and 400 earlier meetings (the defaults);
# fewer only show that the benchmark still runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/test_lib.sh
runs=${1:-30}
fill=${2:-400}
profile=${3:-}

bench_build qrv4 odbtool

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
instance="$work/office"
"$build/tools/odbtool" init "$instance" >/dev/null
ln -s "$build/framework/qrv4.exe" "$instance/qrv4.exe"
ln -s "$PWD/site/qrv4v2/page" "$instance/qrv4v2/page"
printf 'bench-password\n' > "$work/password"
users=()
for i in $(seq 0 20); do
  users+=("$("$build/tools/odbtool" adduser "$instance" "user$i" "User $i" \
             --password-file "$work/password" | awk '{print $2}')")
done
# The administrator's password "bench-admin", as the office keeps it.
printf '%s\r\n' "$(printf 'bench-admin' | md5sum | cut -d' ' -f1)" > "$instance/qrv4v2/data/admin"

export QUERY_STRING= SCRIPT_NAME=/scripts/qrv4.exe SERVER_NAME=127.0.0.1
export SERVER_PORT=8080 GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.0 TZ=UTC0
login_form="_System=Login&_Login=1&_Account=user0&Password=bench-password&page=QVIndex"
cookie=$(REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded HTTP_COOKIE= \
  CONTENT_LENGTH=${#login_form} "$instance/qrv4.exe" <<<"$login_form" |
  tr -d '\r' | sed -n 's/^Set-Cookie: Login=\([^;]*\).*/\1/p')
[ -n "$cookie" ] || { echo "the sign-in gave no Login cookie" >&2; exit 1; }
admin_form="_System=Admin&Password=bench-admin&page=SystemAdmin"
admin=$(REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded HTTP_COOKIE="Login=$cookie" \
  CONTENT_LENGTH=${#admin_form} "$instance/qrv4.exe" <<<"$admin_form" |
  tr -d '\r' | sed -n 's/^Set-Cookie: QVAdmin=\([^;]*\).*/\1/p')
[ -n "$admin" ] || { echo "administration gave no cookie" >&2; exit 1; }
for room in North South East; do
  form="page=QVCalendarAdmin&rw=1&Do=AddFacility&Name=$room&GID=0&Memo="
  REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded CONTENT_LENGTH=${#form} \
    HTTP_COOKIE="Login=$cookie; QVAdmin=$admin" "$instance/qrv4.exe" <<<"$form" >/dev/null
done
rooms=$(REQUEST_METHOD=GET QUERY_STRING=page=QVCalendarAdmin HTTP_COOKIE="Login=$cookie; QVAdmin=$admin" \
  "$instance/qrv4.exe" | grep -o 'id="facility-[0-9]*"' | grep -o '[0-9]*' | sort -u)
[ "$(wc -w <<<"$rooms")" = 3 ] || { echo "the rooms were not made: $rooms" >&2; exit 1; }

small="UID=${users[0]}"
large=""
for i in $(seq 0 19); do large+="&UID=${users[i]}"; done
for room in $rooms; do large+="&FID=$room"; done
large=${large#&}

python3 - "$instance/qrv4.exe" "Login=$cookie" "$runs" "$small" "$large" "$profile" "$work" "$fill" <<'PY'
import os, statistics, subprocess, sys, time
program, cookie, runs, small, large, profile, work, fill = sys.argv[1:]
runs, fill = int(runs), int(fill)
def when(n, hour):
    # Day n from 1 January 2031 on (28 days a month), from hour to hour and a half.
    year, rest = 2031 + n // 336, n % 336
    month, mday = 1 + rest // 28, 1 + rest % 28
    return (f"&SetDate.Year={year}&SetDate.Month={month}&SetDate.Day={mday}"
            f"&EndDate.Year={year}&EndDate.Month={month}&EndDate.Day={mday}"
            f"&SetTime.Hour={hour}&SetTime.Minute=0&EndTime.Hour={hour + 1}&EndTime.Minute=30")
day = [fill // 3]
def body(people, at=None):
    # A day of its own for every timed save.
    if at is None:
        day[0] += 1
        at = when(day[0], 10)
    return "page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&Event=Meeting&Detail=Plans" + at + "&" + people
def enter(data):
    env = dict(os.environ, REQUEST_METHOD="POST", HTTP_COOKIE=cookie,
               CONTENT_TYPE="application/x-www-form-urlencoded", CONTENT_LENGTH=str(len(data)))
    done = subprocess.run([program], input=data, env=env, capture_output=True)
    if b"Location:" not in done.stdout:
        sys.exit("a filling save was refused: " + done.stdout.decode(errors="replace")[:2000])
# Three earlier meetings a day (8, 13 and 16 o'clock), their last days those
# of the timed saves (which begin on day fill // 3 + 1).
for n in range(fill):
    enter(body(large, when(n // 3 + runs + 5, (8, 13, 16)[n % 3])).encode())
def save(people, prefix=()):
    data = body(people).encode()
    env = dict(os.environ, REQUEST_METHOD="POST", HTTP_COOKIE=cookie,
               CONTENT_TYPE="application/x-www-form-urlencoded", CONTENT_LENGTH=str(len(data)))
    started = time.perf_counter()
    done = subprocess.run([*prefix, program], input=data, env=env, capture_output=True)
    location = [line for line in done.stdout.decode(errors="replace").splitlines()
                if line.startswith("Location:")]
    if not location:
        sys.exit("a save was refused: " + done.stdout.decode(errors="replace")[:2000])
    # The page the save leads to, as the browser then shows it.
    query = location[0].split("?", 1)[1].strip()
    env = dict(os.environ, REQUEST_METHOD="GET", HTTP_COOKIE=cookie, QUERY_STRING=query)
    shown = subprocess.run([*prefix, program], env=env, capture_output=True)
    elapsed = (time.perf_counter() - started) * 1000
    wanted = [b"Meeting"] + ([b"User 19", b"East"] if "FID=" in people else [])
    if not all(word in shown.stdout for word in wanted):
        sys.exit("the saved meeting is not shown: " + shown.stdout.decode(errors="replace")[:2000])
    return elapsed
times = {"small": [], "large": []}
for i in range(runs + min(runs, 5)):
    for name, people in (("small", small), ("large", large)):
        t = save(people)
        if i >= min(runs, 5):
            times[name].append(t)
medians = {name: statistics.median(values) for name, values in times.items()}
print(f"small  1 participant, no room       {medians['small']:8.2f} ms")
print(f"large  20 participants, 3 rooms     {medians['large']:8.2f} ms")
ratio = medians["large"] / medians["small"]
print(f"aim large at most 3 x small: {'met' if ratio <= 3 else 'not met'} ({ratio:.2f})")
if profile == "callgrind":
    # One profile for the save and one for the page it leads to.
    out = os.path.join(work, "callgrind.out.%p")
    save(large, ("valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"))
    for name in sorted(f for f in os.listdir(work) if f.startswith("callgrind.out.")):
        report = subprocess.run(["callgrind_annotate", "--inclusive=yes", os.path.join(work, name)],
                                capture_output=True, text=True).stdout
        print("\n".join(line[:200] for line in report.splitlines()[18:60]))
PY
