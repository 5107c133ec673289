#!/bin/sh
# The MIME commands of mailtool: the part tree of every stored message in
# tests/mail/fixtures/ against its .tree file, base64 bodies against
# Python's email package, and composed messages read back by Python
# (tests/mail/check_eml.py) and by mailtool itself.
#   mime_commands_test.sh MAILTOOL REPOSITORY
set -u
tool=$1
repo=$2
fixtures=$repo/tests/mail/fixtures
check=$repo/tests/mail/check_eml.py
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for message in "$fixtures"/*.eml; do
  want=$(cat "${message%.eml}.tree")
  got=$("$tool" tree "$message")
  [ "$got" = "$want" ] || fail "tree $(basename "$message")
--- want
$want
--- got
$got"
done
got=$("$tool" tree "$fixtures/no-such-file.eml")
[ "$got" = refused ] || fail "tree of a missing file gave $got"
got=$("$tool" body "$fixtures/single_part.eml" 1)
[ "$got" = refused ] || fail "body of a part past the last gave $got"

if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 is missing: messages were not read back"
  [ "$failures" = 0 ] || exit 1
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# part_sha FILE N: the SHA-256 that check_eml.py finds for part N.
part_sha() {
  python3 "$check" "$1" | sed -n "s/^part $2 .*sha256=\([0-9a-f]*\)\$/\1/p"
}
body_sha() {
  "$tool" body "$1" "$2" | sha256sum | cut -d' ' -f1
}
for case in "mixed_base64 2" "alternative_in_mixed 4" "base64_wrapped_78 1"; do
  set -- $case
  want=$(part_sha "$fixtures/$1.eml" "$2")
  got=$(body_sha "$fixtures/$1.eml" "$2")
  [ -n "$want" ] && [ "$got" = "$want" ] || fail "body $1 $2: $got, Python $want"
done

# A PNG picture and 1 MB of random bytes to attach, and a body whose lines
# SMTP would misread without the doubled dot.
python3 - "$work/picture.png" <<'EOF'
import struct, sys, zlib
width = height = 48
rows = b"".join(b"\0" + bytes(v for x in range(width) for v in (x * 5, y * 5, 128))
                for y in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
EOF
head -c 1048576 /dev/urandom >"$work/random.bin"
printf '本文です。\n.\n..two dots\nend\n' >"$work/body.txt"
picture_sha=$(sha256sum <"$work/picture.png" | cut -d' ' -f1)
random_sha=$(sha256sum <"$work/random.bin" | cut -d' ' -f1)

for charset in iso-2022-jp UTF-8; do
  out=$work/$charset.eml
  if ! "$tool" compose --from '"名前" <sender@example.test>' --to 'to@example.test, "Two" <two@example.test>' \
      --cc cc@example.test --bcc hidden@example.test --subject '日本語' --body "$work/body.txt" \
      --attach "$work/picture.png" --attach "$work/random.bin" --charset "$charset" --offset 540 >"$out"; then
    fail "compose in $charset refused"
    continue
  fi
  grep -q "$(printf '\r')" "$out" && fail "$charset: the message holds a CR"
  grep -q '^Date: .* +0900$' "$out" || fail "$charset: no Date at +0900"
  read_back=$(python3 "$check" "$out")
  for want in 'Subject: 日本語' 'From: 名前 <sender@example.test>' 'To: to@example.test, Two <two@example.test>' \
      'Cc: cc@example.test' 'part 0 multipart/mixed' 'part 1 text/plain' \
      "part 2 image/png name=picture.png sha256=$picture_sha" \
      "part 3 application/octet-stream name=random.bin sha256=$random_sha"; do
    printf '%s\n' "$read_back" | grep -qF -- "$want" || fail "$charset: Python did not read \"$want\"
$read_back"
  done
  printf '%s\n' "$read_back" | grep -qi '^bcc' && fail "$charset: Bcc was written"
  # The text reads back in Python, its doubled dots undone.
  text=$(python3 -c '
import email, email.policy, sys
data = open(sys.argv[1], "rb").read()
data = b"\n".join(l[1:] if l.startswith(b"..") else l for l in data.split(b"\n"))
m = email.message_from_bytes(data, policy=email.policy.default)
print(list(m.walk())[1].get_content(), end="")' "$out")
  [ "$text" = "$(printf '本文です。\n.\n..two dots\nend')" ] || fail "$charset: the text read back as $text"
  "$tool" body "$out" 2 | cmp -s - "$work/picture.png" || fail "$charset: mailtool body 2 differs from the picture"
  "$tool" body "$out" 3 | cmp -s - "$work/random.bin" || fail "$charset: mailtool body 3 differs from the random bytes"
done

# A single part, and the refusals.
"$tool" compose --from a@example.test --to b@example.test --subject plain --charset iso-8859-1 >"$work/single.eml" ||
  fail "compose of a single part refused"
grep -qx 'Content-Transfer-Encoding: quoted-printable' "$work/single.eml" || fail "single part: not quoted-printable"
for args in "--from bad --to b@example.test --subject s" "--from a@example.test --to b@example.test" \
    "--from a@example.test --to b@example.test --subject s --offset 900" \
    "--from a@example.test --to b@example.test --subject s --attach $work/none"; do
  # shellcheck disable=SC2086
  got=$("$tool" compose $args 2>/dev/null)
  [ "$got" = refused ] || fail "compose $args gave $got"
done

[ "$failures" = 0 ] || exit 1
echo "all MIME command checks passed"
