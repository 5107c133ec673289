# Helpers the shell tests share: failure counting, bounded waits, free
# loopback ports, plain HTTP fetches, an instance of the build and its
# form login. Sourced, never run; a test sets
# STATE (the service's state file) before it uses state, and may set
# WAIT_STEP (seconds between polls, 0.1 when unset).

failures=0

fail() {
  echo "FAIL (line ${BASH_LINENO[0]}): $*"
  failures=$((failures + 1))
}

state() { sed -n "s/^$1=//p" "$STATE" 2>/dev/null; }

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -ge "$deadline" ] && return 1
    sleep "${WAIT_STEP:-0.1}"
  done
}

answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
refuses() { ! answers "$1"; }
fetch() {
  timeout 5 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$0" && printf "GET /a.txt HTTP/1.0\r\n\r\n" >&3 && cat <&3' "$1" 2>/dev/null
}
serves() { fetch "$1" | grep -q '^hello$'; }

# A port that no socket uses now, found without connecting to anything (a
# stray connection would be accepted by whatever test listens there). It
# lies below the ephemeral range, where the listeners of other tests, bound
# to port 0, never are; and it is not one this test was given before.
free_port() {
  local low port hex
  read -r low _ < /proc/sys/net/ipv4/ip_local_port_range
  while :; do
    port=$((10000 + RANDOM % (low - 10000)))
    printf -v hex ':%04X ' "$port"
    grep -q "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null && continue
    [[ " ${used_ports:-} " == *" $port "* ]] && continue
    break
  done
  used_ports="${used_ports:-} $port"
  echo "$port"
}

# A process id names whoever holds it now: the id of a process that ended
# may already be another program's, a browser of a test running beside this
# one. So a test signals only an id that is still its own shell's child, or
# that still carries the start time recorded with it (field 22 of the
# kernel's stat line; the command name before it may hold anything).
read_stat() {  # pid; sets stat_fields to the fields after the name
  local line
  read -r line 2>/dev/null <"/proc/$1/stat" || return 1
  stat_fields=(${line##*) })
}
is_own_child() { read_stat "$1" && [ "${stat_fields[1]:-}" = "$$" ]; }
start_time_of() { read_stat "$1" && echo "${stat_fields[19]:-}"; }
# Whether a process of group $1 lives: a group's id is never given to a new
# process while a member does.
group_lives() {
  local dir
  for dir in /proc/[0-9]*; do
    read_stat "${dir#/proc/}" && [ "${stat_fields[2]:-}" = "$1" ] && return 0
  done
  return 1
}

# Kills the service named in the state file, while it is the process the
# file recorded, and every pid in started_pids that is still our child.
kill_started() {
  local pid started
  pid=$(state Pid)
  started=$(state Started)
  if [ -n "$pid" ] && [ "$pid" != 0 ] && [ -n "$started" ] && [ "$started" != 0 ] &&
    [ "$(start_time_of "$pid")" = "$started" ]; then
    kill -9 "$pid" 2>/dev/null
  fi
  for pid in "${started_pids[@]}"; do is_own_child "$pid" && kill -9 "$pid" 2>/dev/null; done
}

# Lays out an instance of the build tree $1 in the directory $2 whose
# zws.ini names $port (scripts/instance.sh), and sets account and password
# to its first user's. The office gets no zone of its own (QRV_OFFICE_ZONE
# names one), so that a test's times do not hang on the machine's zone.
make_instance() {
  local made
  made=$(QRV_OFFICE_ZONE=${QRV_OFFICE_ZONE-} QRV_PORT=$port bash "$(dirname "${BASH_SOURCE[0]}")/../scripts/instance.sh" "$1" "$2")
  account=$(sed -n 's/^First user: account \([^,]*\), password: .*/\1/p' <<<"$made")
  password=$(sed -n 's/^First user: account [^,]*, password: //p' <<<"$made")
  [ -n "$account" ] && [ -n "$password" ] || { echo "FAIL: no first user in: $made"; return 1; }
}

# Prints the Login cookie that a form login of account $2 with password $3
# gets from the program at the URL $1 (nothing when it gets none).
form_login() {
  timeout 30 curl -s -o /dev/null -D - --data-urlencode "_Account=$2" \
    --data-urlencode "Password=$3" --data '_System=Login&_Login=1&page=QVIndex' "$1" |
    tr -d '\r' | sed -n 's/^Set-Cookie: Login=\([^;]*\).*/\1/p' | head -n 1
}

# The start of a test that talks HTTP to servers of its own: the scratch
# directory T, an exit trap that ends every process in started_pids and
# removes T (unless KEEP_TEMP is set), no service state file, and no proxy from the environment (the
# sync client's HTTP would take one).
begin_loopback_test() {
  T=$(mktemp -d)
  started_pids=()
  STATE=/dev/null
  trap 'kill_started; wait 2>/dev/null; [ -n "${KEEP_TEMP:-}" ] || rm -rf "$T"' EXIT
  unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
}

# qrv4.exe of the build tree $1 served by the zws program $2 on a free
# loopback port: an instance in $T/instance, zws started (zws_pid) and
# answering, URL the program's address, and login the Login cookie of its
# first user's form login (also in the file $T/cookie). Exits the test when
# any of it fails.
serve_instance() {
  port=$(free_port)
  make_instance "$1" "$T/instance" || exit 1
  ZWS_HOME=$T/instance ZWS_ADDRESS=127.0.0.1 "$2" application </dev/null >"$T/zws.out" 2>&1 &
  zws_pid=$!
  started_pids+=($zws_pid)
  wait_for 10 answers "$port" || { echo "FAIL: zws did not start"; cat "$T/zws.out"; exit 1; }
  URL=http://127.0.0.1:$port/scripts/qrv4.exe
  login=$(form_login "$URL" "$account" "$password")
  [ -n "$login" ] || { echo "FAIL: the form login set no Login cookie"; exit 1; }
  printf '%s\n' "$login" > "$T/cookie"
}

# A desktop of the test's own for the sync control: the zone UTC, a home
# and its configuration under $T, the registry stand-in there, and the
# desktop PIM's directories $T/contacts and $T/calendar.
prepare_desktop() {
  export TZ=UTC HOME="$T/home" XDG_CONFIG_HOME="$T/home/config" XDG_DATA_HOME="$T/home/data"
  export FENWARP_REGISTRY_DIR="$T/registry"
  mkdir -p "$T/contacts" "$T/calendar" "$HOME"
}

# Saves the desktop device type's sync settings, the form fields $1, as
# the user signed in by serve_instance.
save_desktop_sync_settings() {
  timeout 30 curl -s -o /dev/null -H "Cookie: Login=$login" \
    --data "page=QVSyncSettings&DType=QuorvaneOutlook&$1" "$URL" ||
    { echo "FAIL: the settings were not saved"; exit 1; }
}

# The first lines of a private Apache httpd's configuration: its own
# directories below $1 (run/ and logs/, made by the caller before it writes
# the file there), loopback port $2, document root
# $3, then the event MPM and each module named after them. When root runs
# the test the server's children run as www-data.
apache_conf_head() {
  local root=$1 port=$2 documents=$3 module
  shift 3
  cat <<CONF
ServerRoot "$root"
DefaultRuntimeDir "$root/run"
PidFile "$root/run/httpd.pid"
ErrorLog "$root/logs/error.log"
Listen 127.0.0.1:$port
ServerName 127.0.0.1
DocumentRoot "$documents"
LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so
CONF
  if [ "$(id -u)" -eq 0 ]; then printf 'User www-data\nGroup www-data\n'; fi
  for module in "$@"; do
    echo "LoadModule ${module}_module /usr/lib/apache2/modules/mod_$module.so"
  done
}

# A private Apache httpd (Debian's apache2) of the configuration
# "$1/httpd.conf", checked and started in the foreground; it must listen on
# port $2 within 20 s, else the test ends here. apache_stop ends it (and any
# child that outlives it). Sets apache_pid.
apache_pid=""
apache_start() {
  local root=$1 port=$2 check
  check=$(/usr/sbin/apache2 -d "$root" -f "$root/httpd.conf" -t 2>&1)
  [ "$check" = "Syntax OK" ] || fail "apache2 -t says: $check"
  /usr/sbin/apache2 -d "$root" -f "$root/httpd.conf" -DFOREGROUND > "$root/logs/stdout.log" 2>&1 &
  apache_pid=$!
  if ! wait_for 20 answers "$port"; then
    fail "the server did not listen within 20 s"
    cat "$root/logs/error.log" "$root/logs/stdout.log" 2>/dev/null
    exit 1
  fi
}
apache_stop() {
  [ -n "$apache_pid" ] || return 0
  kill -TERM "$apache_pid" 2>/dev/null
  if ! wait_for 15 bash -c "! kill -0 $apache_pid 2>/dev/null"; then
    fail "the server did not stop within 15 s"
    local child
    for child in $(ps -o pid= --ppid "$apache_pid"); do kill -9 "$child" 2>/dev/null; done
    kill -9 "$apache_pid" 2>/dev/null
  fi
  apache_pid=""
}

# The build a benchmark measures, in $build: the tree QRV_BUILD names, as it
# is (./test.sh runs every benchmark once so, at its smallest size); else
# the checkout's build, with the tools installed and the given targets built
# first.
bench_build() {
  if [ -n "${QRV_BUILD:-}" ]; then
    build=$(realpath "$QRV_BUILD")
    return
  fi
  scripts/deps.sh
  build=$PWD/build
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --target "$@" >/dev/null
}
