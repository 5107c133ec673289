#!/usr/bin/env bash
# zwm on a terminal, as a person uses it: the sheet, its pages and dialogs
# driven by keys in a private tmux server (its socket in a temporary
# directory, 80x24), read back from the pane; and zws's interactive mode in
# a pane. Every wait is bounded; the tmux server and everything in it are
# killed at the end.
#
# usage: zwm_terminal_test.sh PATH-OF-ZWM   (zws lies beside it)
set -u
M=$1
Z=$(dirname "$M")/zws
# The suite's version, as the manager says it (tests/version_test.sh checks
# that every program says the same).
V=$("$M" --version | sed -n 's/^zwm //p')
T=$(mktemp -d)
SOCKET=$T/tmux.socket
export ZWS_HOME=$T ZWS_ADDRESS=127.0.0.1 ZWS_SERVICE_MANAGER=own
export LC_CTYPE=C.UTF-8
unset LC_ALL LANG ZWS_CONTROL_FILE ZWS_SERVICE_NAME NOTIFY_SOCKET TMUX
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
WAIT_STEP=0.05

tm() { tmux -u -S "$SOCKET" -f /dev/null "$@"; }

cleanup() {
  tm kill-server 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

screen() { tm capture-pane -p -t "$PANE"; }
shows() { screen | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
lacks() { ! screen | grep -qF -- "$1"; }
keys() { tm send-keys -t "$PANE" "$@"; }
typed() { tm send-keys -t "$PANE" -l -- "$1"; }
expect_screen() { wait_for 5 shows "$1" || fail "the screen lacks \"$1\": $(screen)"; }
pane_format() { tm display-message -p -t "$PANE" "$1"; }

# Starts zwm in a new window of the tmux server; its exit status and the
# terminal modes before and after go into $T.
start_zwm() {
  rm -f "$T/exit" "$T/stty.before" "$T/stty.after"
  # The shell survives a Ctrl-C meant for zwm; zwm gets the default action.
  cat > "$T/run.sh" <<RUN
trap : INT
stty -g > "$T/stty.before"
"$M"
echo \$? > "$T/exit"
stty -g > "$T/stty.after"
exec sleep 600
RUN
  if tm has-session -t zwm 2>/dev/null; then
    PANE=$(tm new-window -P -F '#{pane_id}' -t zwm "sh $T/run.sh")
  else
    PANE=$(tm new-session -d -P -F '#{pane_id}' -s zwm -x 80 -y 24 "sh $T/run.sh")
  fi
  tm resize-window -t "$PANE" -x 80 -y 24
  wait_for 5 shows "Status : " || fail "zwm did not show its sheet: $(screen)"
}

zwm_exit() { wait_for 5 test -s "$T/exit" && cat "$T/exit"; }

# The terminal as zwm found it: the same modes, the normal screen, a
# visible cursor, the keypad in its normal mode.
expect_restored() {
  wait_for 5 test -s "$T/stty.after" || fail "no terminal modes after zwm"
  cmp -s "$T/stty.before" "$T/stty.after" || fail "terminal modes changed"
  [ "$(pane_format '#{alternate_on}#{cursor_flag}#{keypad_flag}#{keypad_cursor_flag}')" = 0100 ] ||
    fail "terminal not restored: $(pane_format 'alt=#{alternate_on} cursor=#{cursor_flag} keypad=#{keypad_flag}#{keypad_cursor_flag}')"
}

P=$(free_port)
mkdir -p "$T/wwwroot" "$T/logs"
printf 'hello\n' > "$T/wwwroot/a.txt"
printf '[General]\nPort=%s\nRoot=%s/wwwroot\nLogDir=%s/logs\nLog=1\nLogDaily=1\nDirs=2\n[Dir1]\nDir=/srv/\303\251\nAlias=/e\n[Dir2]\nDir=/srv/\033[2Jx\nAlias=/esc\n' \
  "$P" "$T" "$T" > "$T/zws.ini"

"$M" </dev/null >/dev/null 2>"$T/usage"
code=$?
[ "$code" = 2 ] || fail "zwm </dev/null exited $code"
grep -q '^usage: zwm' "$T/usage" || fail "zwm </dev/null gave no usage: $(cat "$T/usage")"

# The first screen.
start_zwm
for text in "Velkar Web Server $V" "Velkar Web Server" "Directory Settings" "Log" \
  "Status : Stop" "Start" "Port" "$P"; do
  shows "$text" || fail "the first screen lacks \"$text\": $(screen)"
done

# Directory page: the rows of zws.ini, shown safely.
keys F8
expect_screen "Document Root"
screen | grep -qE '/srv/é +/e' || fail "the UTF-8 path is not shown right: $(screen)"
screen | grep -qF '/srv/^[[2Jx' || fail "the ESC byte is not shown as ^[: $(screen)"

# Add, type both paths, Read Access, OK.
keys M-a
expect_screen "Virtual Path Settings"
typed /srv/docs/
keys Tab
typed docs/
keys M-r
expect_screen "[x] Read Access"
keys Enter
wait_for 5 hides "Virtual Path Settings" || fail "the dialog stayed open: $(screen)"
screen | grep -qE '/srv/docs +/docs' || fail "no new row: $(screen)"
grep -qF 'Dir=/srv/docs' "$T/zws.ini" && fail "zws.ini written before Apply"

keys F2
wait_for 5 grep -qxF 'Dir=/srv/docs' "$T/zws.ini" || fail "Apply wrote no Dir=/srv/docs: $(cat -v "$T/zws.ini")"
section=$(sed -n '/^\[Dir3\]/,/^\[/p' "$T/zws.ini")
for line in Dir=/srv/docs Alias=/docs Read=1 Exec=0; do
  grep -qxF "$line" <<<"$section" || fail "zws.ini lacks $line: $section"
done
cp "$T/zws.ini" "$T/zws.ini.applied"

# Select the new row (the last), Delete: both buttons dimmed again.
keys M-v End
wait_for 5 bash -c "tmux -S '$SOCKET' capture-pane -p -t '$PANE' | grep -qE '^.*\*/srv/docs +/docs'" ||
  fail "the row is not marked selected: $(screen)"
keys M-d Space
wait_for 5 lacks "/srv/docs" || fail "Delete left the row: $(screen)"
# Dimmed: drawn with the "faint" attribute (SGR 2).
dimmed=$(tm capture-pane -p -e -t "$PANE")
for button in Delete.. Properties..; do
  grep -qE $'\e\\[2m\\[ *'"$button" <<<"$dimmed" || fail "$button not dimmed: $(cat -v <<<"$dimmed")"
done

# Log page: Space on "Split Log files by Date" changes the name at once.
keys F8
expect_screen "NCyymmdd.log"
keys Tab Space
wait_for 5 shows "NC.log" || fail "no NC.log: $(screen)"
lacks "NCyymmdd.log" || fail "NCyymmdd.log still shown: $(screen)"

# The system menu's About box; Enter closes it.
keys F9
expect_screen "About.."
keys a
expect_screen "Copyright (C) Velkar Corporation"
keys Enter
wait_for 5 lacks "Copyright" || fail "the About box stayed open: $(screen)"

# Resizing redraws one sheet; a small terminal says so, and enlarging
# brings back the sheet as it was.
tm resize-window -t "$PANE" -x 100 -y 30
wait_for 5 bash -c "[ \$(tmux -S '$SOCKET' capture-pane -p -t '$PANE' | wc -l) = 30 ]"
sleep 0.3
[ "$(screen | grep -c "Velkar Web Server $V")" = 1 ] || fail "not one sheet at 100x30: $(screen)"
[ "$(screen | grep -c 'Directory Settings')" = 1 ] || fail "not one tab row at 100x30: $(screen)"
screen | tail -1 | grep -q 'Esc Cancel' || fail "no help line at the bottom: $(screen)"
tm resize-window -t "$PANE" -x 60 -y 20
expect_screen "needs at least 80x24"
lacks "Directory Settings" || fail "a broken sheet at 60x20: $(screen)"
tm resize-window -t "$PANE" -x 80 -y 24
expect_screen "Directory Settings"
shows "NC.log" || fail "the resizes lost the page's state: $(screen)"

# A change, then Esc: exit 0, zws.ini as applied, the terminal restored.
keys Tab
typed /var/log/other
keys Escape
[ "$(zwm_exit)" = 0 ] || fail "zwm after Esc exited $(cat "$T/exit" 2>/dev/null)"
cmp -s "$T/zws.ini" "$T/zws.ini.applied" || fail "Esc changed zws.ini"
expect_restored

# Edit fields take printable characters only; a signal cancels like Esc and
# still restores the terminal.
start_zwm
keys M-p
typed 12
keys C-a C-b
typed 3
keys F2
wait_for 5 grep -qxF 'Port=123' "$T/zws.ini" || fail "the port is not 123: $(cat -v "$T/zws.ini")"
cp "$T/zws.ini" "$T/zws.ini.applied"
keys M-p
typed 4
keys C-c
[ "$(zwm_exit)" = 130 ] || fail "zwm after Ctrl-C exited $(cat "$T/exit" 2>/dev/null)"
cmp -s "$T/zws.ini" "$T/zws.ini.applied" || fail "Ctrl-C changed zws.ini"
expect_restored

start_zwm
keys F8 M-a
expect_screen "Virtual Path Settings"
zwm_pid=$(cat "/proc/$(pane_format '#{pane_pid}')/task/"*/children | head -1)
kill -TERM "$zwm_pid"
[ "$(zwm_exit)" = 143 ] || fail "zwm after SIGTERM exited $(cat "$T/exit" 2>/dev/null)"
cmp -s "$T/zws.ini" "$T/zws.ini.applied" || fail "SIGTERM changed zws.ini"
expect_restored

# zws in the foreground: the About lines, Enter stops it, the log kept.
printf '[General]\nPort=%s\nRoot=%s/wwwroot\nLogDir=%s/logs\nLog=1\nLogDaily=0\n' "$P" "$T" "$T" > "$T/zws.ini"
rm -f "$T/exit"
PANE=$(tm new-window -P -F '#{pane_id}' -t zwm "'$Z' application; echo \$? > '$T/exit'; exec sleep 600")
expect_screen "Velkar-WS/$V listening on port $P"
screen | grep -B2 -F "listening on port" | head -2 | tr '\n' '|' |
  grep -qxF "Velkar Web Server $V|Copyright (C) Velkar Corporation|" || fail "no About lines: $(screen)"
shows "Enter" || fail "no line on how to stop: $(screen)"
for i in 1 2; do
  timeout 5 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$0" && printf "GET /a.txt HTTP/1.0\r\n\r\n" >&3 && cat <&3' "$P" |
    grep -q '^hello' || fail "request $i not served"
done
keys Enter
started=$(date +%s%N)
wait_for 5 test -s "$T/exit" || fail "Enter did not stop zws"
took=$((($(date +%s%N) - started) / 1000000))
[ "$took" -le 1000 ] || fail "zws took $took ms to stop"
[ "$(cat "$T/exit" 2>/dev/null)" = 0 ] || fail "zws exited $(cat "$T/exit" 2>/dev/null)"
[ "$(grep -c 'GET /a.txt' "$T/logs/NC.log" 2>/dev/null)" = 2 ] || fail "the log lacks the requests: $(cat "$T/logs/NC.log" 2>/dev/null)"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
