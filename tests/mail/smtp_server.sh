#!/bin/sh
# The SMTP server of the mail tests: aiosmtpd on a free loopback port with
# the handler of keeping_handler.py, which keeps each message's raw bytes and
# envelope in a directory.
#
#   smtp_server.sh start DIR   starts it, waits at most 10 s for its greeting
#                              and prints the port; DIR gets the messages, the
#                              server's pid, port and log
#   smtp_server.sh stop DIR    stops the server started with DIR
#
# aiosmtpd comes from Debian's python3-aiosmtpd (scripts/deps.sh), so Debian's
# interpreter runs it; QRV_MAIL_PYTHON names another one.
set -u
here=$(cd "$(dirname "$0")" && pwd)
python=${QRV_MAIL_PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3
command=${1:-}
dir=${2:-}
[ -n "$dir" ] || { echo "usage: smtp_server.sh start|stop DIR" >&2; exit 2; }

# record_server, stop_recorded_server
. "$here/server_pid.sh"

# Answers whether the server at port $1 greets with 220 within 10 s.
await_greeting() {
  "$python" - "$1" <<'PY'
import socket, sys, time
deadline = time.monotonic() + 10
while time.monotonic() < deadline:
    try:
        with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1) as s:
            s.settimeout(max(0.1, deadline - time.monotonic()))
            if s.makefile("rb").readline().startswith(b"220"):
                s.sendall(b"QUIT\r\n")
                sys.exit(0)
    except OSError:
        time.sleep(0.05)
sys.exit(1)
PY
}

case $command in
start)
  mkdir -p "$dir" || exit 1
  # A port found free may be taken by someone else before the server binds
  # it: try again with another.
  for attempt in 1 2 3; do
    port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    PYTHONPATH="$here" "$python" -m aiosmtpd -n -l "127.0.0.1:$port" \
      -c keeping_handler.KeepingHandler "$dir" >"$dir/server.log" 2>&1 </dev/null &
    pid=$!
    record_server "$pid" "$dir"
    if await_greeting "$port"; then
      echo "$port" >"$dir/port"
      echo "$port"
      exit 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "smtp_server.sh: the server did not greet within 10 s" >&2
  cat "$dir/server.log" >&2
  exit 1
  ;;
stop)
  # Bounded: the server ends at once on SIGTERM.
  stop_recorded_server "$dir" 50
  ;;
*)
  echo "usage: smtp_server.sh start|stop DIR" >&2
  exit 2
  ;;
esac
