#!/bin/sh
# mailtool as a developer runs it: each command's output for the cases that
# matter, and encoded header values read back by an independent reader
# (Python's email.header).
#   mailtool_test.sh MAILTOOL
set -u
tool=$1
failures=0

# expect OUTPUT STATUS -- ARGS...: the tool's standard output and exit status.
expect() {
  want=$1 want_status=$2
  shift 3
  got=$("$tool" "$@")
  status=$?
  if [ "$got" != "$want" ] || [ "$status" != "$want_status" ]; then
    printf 'FAIL: mailtool %s\n  want (%s): %s\n  got  (%s): %s\n' "$*" "$want_status" "$want" "$status" "$got"
    failures=$((failures + 1))
  fi
}

expect 'テスト' 0 -- decode-header '=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?='
expect 'ab' 0 -- decode-header '=?iso-8859-1?Q?a?= =?iso-8859-1?Q?b?='
expect 'café' 0 -- decode-header '=?utf-8?B?Y2Fmww==?= =?utf-8?B?qQ==?='
expect 'a=b' 0 -- decode-header '=?iso-8859-1?Q?a=3db?='
expect "$(printf 'caf\351')" 0 -- decode-header --local iso-8859-1 '=?utf-8?B?Y2Fmw6k=?='
expect 'refused' 1 -- decode-header 'broken =?utf-8?Q?no end'
expect '1049160030' 0 -- date 'Tue, 1 Apr 2003 10:20:30 +0900'
expect '1049160030' 0 -- date '1 Apr 2003 10:20:30 +0900'
expect '1049206830' 0 -- date '1 Apr 2003 10:20:30 EDT'
expect 'refused' 1 -- date '1 Apr 2003 10:20 +0900'
expect 'refused' 1 -- date '1 Apr 2039 10:20:30 +0900'
expect 'refused' 1 -- date '1 Apr 69 10:20:30 +0900'
expect "$(printf 'Doe, John\nj@x.test')" 0 -- address '"Doe, John" <J@X.test>'
expect 'ok' 0 -- check-address 'j.doe@x.test'
expect 'refused' 1 -- check-address 'a b@x.test'
expect "$(printf '"Doe, John" <j@x.test>\nk@y.test')" 0 -- split '"Doe, John" <j@x.test>, k@y.test'
expect 'refused' 1 -- split '"open, k@y.test'
expect '=?UTF-8?B?Y2Fmw6k=?=' 0 -- encode-header --mail UTF-8 'café'
expect 'refused' 1 -- encode-header --mail x-no-such 'café'
expect 'refused' 1 -- encode-header 'no charset given'
expect 'refused' 1 -- frobnicate

got=$(printf '\203e\203X\203g' | "$tool" convert shift_jis utf-8)
[ "$got" = 'テスト' ] || { echo "FAIL: convert shift_jis utf-8 gave $got"; failures=$((failures + 1)); }
got=$(printf 'x' | "$tool" convert utf-8 x-no-such)
[ "$got" = 'refused' ] || { echo "FAIL: convert to an unknown charset gave $got"; failures=$((failures + 1)); }

if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 is missing: encoded values were not read back"
  [ "$failures" = 0 ] || exit 1
  exit 77
fi

# roundtrip MAILCS TEXT WORDS: the value holds WORDS words, and Python reads
# the text back from it.
roundtrip() {
  value=$("$tool" encode-header --mail "$1" "$2") || {
    echo "FAIL: encode-header --mail $1 refused"; failures=$((failures + 1)); return; }
  words=$(printf '%s\n' "$value" | grep -c '?=')
  [ "$words" = "$3" ] || { echo "FAIL: $words words instead of $3: $value"; failures=$((failures + 1)); }
  back=$(python3 -c '
import sys
from email.header import decode_header, make_header
print(str(make_header(decode_header(sys.argv[1]))), end="")' "$value")
  [ "$back" = "$2" ] || { echo "FAIL: Python read back \"$back\" from $value"; failures=$((failures + 1)); }
}

kana='あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ'
roundtrip iso-2022-jp "$kana" 3
roundtrip UTF-8 'abcdefghijk😀xyz' 2
roundtrip UTF-8 "$kana" 3

[ "$failures" = 0 ] || exit 1
echo "all mailtool checks passed"
