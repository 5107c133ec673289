#!/bin/sh
# The POP3 and IMAP4 server of the mail tests: a private dovecot on free
# loopback ports, without TLS, with everything it keeps under one directory.
#
#   dovecot_server.sh start DIR [USER:PASSWORD]...
#       writes DIR/dovecot.conf, the passwd-file DIR/passwd (plain
#       passwords, which APOP needs; default user alice:secret) and an empty
#       maildir DIR/mail/USER/ (cur, new, tmp) for each user, starts
#       "dovecot -F -c DIR/dovecot.conf", waits at most 20 s for both
#       greetings and prints "POP3PORT IMAPPORT". Run, state and log
#       directories lie under DIR too.
#   dovecot_server.sh stop DIR
#       stops the server started with DIR.
#
# Messages are delivered by writing CR LF files into DIR/mail/USER/new/;
# dovecot's mail processes run as the unprivileged owner of the maildirs
# (the caller, or "nobody" when the caller is root), so DIR and the
# directories above it must be open to that user (search permission).
set -u
python=${QRV_MAIL_PYTHON:-/usr/bin/python3}
[ -x "$python" ] || python=python3
dovecot=${QRV_DOVECOT:-$(command -v dovecot || echo /usr/sbin/dovecot)}
command=${1:-}
dir=${2:-}
[ -n "$dir" ] || { echo "usage: dovecot_server.sh start|stop DIR [USER:PASSWORD]..." >&2; exit 2; }

# record_server, stop_recorded_server
. "$(cd "$(dirname "$0")" && pwd)/server_pid.sh"

# Answers whether the servers at ports $1 (POP3) and $2 (IMAP4) both greet
# within 20 s.
await_greetings() {
  "$python" - "$1" "$2" <<'PY'
import socket, sys, time
deadline = time.monotonic() + 20
def greets(port, status):
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.settimeout(max(0.1, deadline - time.monotonic()))
                return s.makefile("rb").readline().startswith(status)
        except OSError:
            time.sleep(0.05)
    return False
sys.exit(0 if greets(int(sys.argv[1]), b"+OK") and greets(int(sys.argv[2]), b"* OK") else 1)
PY
}

free_port() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

write_config() {
  pop3_port=$1
  imap_port=$2
  # Wrong passwords are part of the tests: no penalty listener, so dovecot
  # does not slow the logins after them.
  if [ "$(id -u)" -eq 0 ]; then
    mail_user=nobody
    mail_group=$(id -gn nobody)
    # dovecot's own users, made by its package.
    internal="service anvil {
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}"
  else
    mail_user=$(id -un)
    mail_group=$(id -gn)
    # Without root every process runs as the caller.
    internal="default_internal_user = $mail_user
default_internal_group = $mail_group
default_login_user = $mail_user
service anvil {
  chroot =
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}"
  fi
  cat >"$dir/dovecot.conf" <<CONF
# Written by dovecot_server.sh for one test run.
instance_name = qrv-test-$$
protocols = pop3 imap
listen = 127.0.0.1
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/log/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain apop
# Wrong passwords are part of the tests: answer them at once.
auth_failure_delay = 0
login_trusted_networks = 127.0.0.0/8
first_valid_uid = $(id -u "$mail_user")
mail_location = maildir:$dir/mail/%u
pop3_uidl_format = %08Xu%08Xv
# A POP3 run leaves the flags as they were, so that tests of both protocols
# can share one mailbox.
pop3_no_flag_updates = yes
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/passwd
}
userdb {
  driver = static
  args = uid=$mail_user gid=$mail_group home=$dir/home/%u
}
$internal
service pop3-login {
  chroot =
  inet_listener pop3 {
    port = $pop3_port
  }
  inet_listener pop3s {
    port = 0
  }
}
service imap-login {
  chroot =
  inet_listener imap {
    port = $imap_port
  }
  inet_listener imaps {
    port = 0
  }
}
CONF
}

case $command in
start)
  shift 2
  [ $# -gt 0 ] || set -- alice:secret
  mkdir -p "$dir/run" "$dir/state" "$dir/log" "$dir/mail" "$dir/home" || exit 1
  chmod go+x "$dir" || exit 1
  : >"$dir/passwd"
  for entry in "$@"; do
    user=${entry%%:*}
    printf '%s:{PLAIN}%s\n' "$user" "${entry#*:}" >>"$dir/passwd"
    mkdir -p "$dir/mail/$user/cur" "$dir/mail/$user/new" "$dir/mail/$user/tmp" "$dir/home/$user"
  done
  chmod 600 "$dir/passwd"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:"$(id -gn nobody)" "$dir/mail" "$dir/home"
    # The passwords are read by dovecot's auth worker, which runs as its
    # internal user.
    chown dovecot "$dir/passwd" || exit 1
  fi
  # A port found free may be taken by someone else before the server binds
  # it: try again with others.
  for attempt in 1 2 3; do
    pop3_port=$(free_port)
    imap_port=$(free_port)
    [ "$pop3_port" != "$imap_port" ] || continue
    write_config "$pop3_port" "$imap_port"
    "$dovecot" -F -c "$dir/dovecot.conf" >"$dir/log/server.out" 2>&1 </dev/null &
    pid=$!
    record_server "$pid" "$dir"
    if await_greetings "$pop3_port" "$imap_port"; then
      echo "$pop3_port $imap_port" >"$dir/ports"
      echo "$pop3_port $imap_port"
      exit 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "dovecot_server.sh: dovecot did not greet within 20 s" >&2
  cat "$dir/log/server.out" "$dir/log/dovecot.log" >&2 2>/dev/null
  exit 1
  ;;
stop)
  # Bounded: the master stops its children and ends within moments.
  stop_recorded_server "$dir" 100
  ;;
*)
  echo "usage: dovecot_server.sh start|stop DIR [USER:PASSWORD]..." >&2
  exit 2
  ;;
esac
