# The pid file of a mail test server, DIR/pid: the server's pid and its
# start time (field 22 of the kernel's stat line). The server is stopped by
# a later run of its script, when the id alone may already name another
# program's process, so it is signalled only while both still match.
# Sourced by smtp_server.sh and dovecot_server.sh.

start_time() {
  sed -n 's/^.*) [^ ]* \([^ ]* \)\{18\}\([0-9]*\) .*/\2/p' "/proc/$1/stat" 2>/dev/null
}

# Records process $1 as the server of the directory $2.
record_server() { echo "$1 $(start_time "$1")" >"$2/pid"; }

# Stops the server recorded in the directory $1: SIGTERM, up to $2 tenths
# of a second to end, then SIGKILL; the record goes with it.
stop_recorded_server() {
  [ -f "$1/pid" ] || return 0
  read -r server_pid server_started <"$1/pid"
  if recorded_server_lives; then
    kill "$server_pid" 2>/dev/null
    for i in $(seq "$2"); do
      recorded_server_lives || break
      sleep 0.1
    done
    recorded_server_lives && kill -KILL "$server_pid" 2>/dev/null
  fi
  rm -f "$1/pid"
}

recorded_server_lives() {
  [ -n "$server_started" ] && [ "$(start_time "$server_pid")" = "$server_started" ]
}
