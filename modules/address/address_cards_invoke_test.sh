#!/bin/sh
# Company and person cards through qrv4-invoke as two users of a fresh
# instance: A adds a person with a new company and a mail address, B keeps
# a private card with a picture that A may neither change, move, delete nor
# copy the picture of.
# Usage: address_cards_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
address_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/address\.odb$')
mkdir "$instance/upload"
printf 'not a picture\n' >"$instance/upload/note.txt"
printf '\211PNG\r\n\032\n' >"$instance/upload/face.png"

dump() { "$odbtool" dump "$address_db"; }
# The dump lines of one object.
object() { dump | awk -v id="$1" '/^  object / { on = ($2 == id) } on'; }
count_cards() { dump | grep -c 'class AddressPerson ' || true; }
image_of() { object "$1" | awk '/property Image = / { gsub(/"/, "", $5); print $5 }'; }

P=$(run --user "$A" --post Address Add NoCompany=0 CompanyYomi=さくら商事 LastYomi=やまだ \
  FirstYomi=たろう Mail=Taro@Example.JP)
expect "Add prints the person's id" '[0-9]+' "$P"
C=$(dump | awk '/class AddressCompany / { print $2 }')
expect "the company was made" '[0-9]+' "$C"
persons=$(object "$C" | awk '/relation Persons -> / { print $4 }')
expect "the person is in the company's Persons" '1' \
  "$(object "$persons" | grep -c "member $P\$" || true)"
entry=$(dump | awk '/member [0-9]+ key "taro@example.jp"/ { print $2 }')
expect "Mails holds the address in lower case" '[0-9]+' "$entry"
expect "under the person's id" "    property PID = int \"$P\"" "$(object "$entry" | grep PID)"

expect "a picture that is no image" 'ERROR 14002' \
  "$(run --user "$A" --post --file "Image=$instance/upload/note.txt" Address Add NoCompany=1 \
    LastYomi=a FirstYomi=b)"

Q=$(run --user "$B" --post --file "Image=$instance/upload/face.png" Address Add NoCompany=1 \
  Private=1 LastYomi=ばば FirstYomi=はなこ)
expect "B's private card" '[0-9]+' "$Q"
picture=$(image_of "$Q")
expect "the picture is stored after the request" '1' \
  "$(ls "$instance/qrv4v2/file/Address" | grep -cx "$picture" || true)"

before=$(object "$Q")
for command in "ModifyPerson ID=$Q LastYomi=x FirstYomi=y" "Delete ID=$Q" \
  "ChangeCompany ID=$Q CompanyID=$C" "AddCompany ID=$Q CompanyYomi=Other"; do
  # shellcheck disable=SC2086
  expect "A's $command" 'ERROR 15101' "$(run --user "$A" --post Address $command)"
done
expect "B's card is unchanged" 'same' "$([ "$before" = "$(object "$Q")" ] && echo same || echo changed)"
expect "and no company was made" '1' "$(dump | grep -c 'class AddressCompany ' || true)"

R=$(run --user "$A" --post Address Add NoCompany=1 "ID=$Q" LastYomi=c FirstYomi=d)
expect "A copies nothing of B's private card" '' "$(image_of "$R")"
S=$(run --user "$B" --post Address Add NoCompany=1 "ID=$Q" LastYomi=c FirstYomi=d)
copy=$(image_of "$S")
expect "B's copy has a picture of its own" '[0-9]+' "$copy"
expect "stored beside the original" '1' \
  "$(ls "$instance/qrv4v2/file/Address" | grep -cx "$copy" || true)"

cards=$(count_cards)
expect "a private card without a user" 'ERROR 10102' \
  "$(run --post Address Add NoCompany=1 Private=1 LastYomi=x FirstYomi=y)"
expect "makes no card" "$cards" "$(count_cards)"

finish
