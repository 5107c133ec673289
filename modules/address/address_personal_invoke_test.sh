#!/bin/sh
# User records, groups, sharing, the mail draft, the card of an address,
# saved queries and the deletion of every card through qrv4-invoke as two
# users of a fresh instance: A keeps a shared card P, B a private card Q
# that A may neither group nor share.
# Usage: address_personal_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
office_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/office\.odb$')
address_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/address\.odb$')
personal="$instance/qrv4v2/data/personal/$A.odb"

# The recipient texts' mail parts in A's personal database, whose wide texts
# read as ASCII once their zero bytes are gone (the dump does not list the
# texts of an "Items").
recipients() { LC_ALL=C tr -d '\000' <"$personal" | grep -a -o '" <[^>]*>' | sort -u; }
# The dump lines of one object of the address database.
object() { "$odbtool" dump "$address_db" | awk -v id="$1" '/^  object / { on = ($2 == id) } on'; }

expect "ModifyUser of another user" 'ERROR 10104' \
  "$(run --user "$A" --post Address ModifyUser "ID=$B" Name=X rw=Office)"
expect "leaves B's name" 'Bob' "$("$odbtool" get "$office_db" "$B" Name)"
expect "ModifyUser of one's own record" '' \
  "$(run --user "$A" --post Address ModifyUser "ID=$A" Name=Aoki Yomi=あおき Mail=a@example.jp rw=Office)"
expect "the name" 'Aoki' "$("$odbtool" get "$office_db" "$A" Name)"
expect "the reading" 'あおき' "$("$odbtool" get "$office_db" "$A" Yomi)"
expect "the mail" 'a@example.jp' "$("$odbtool" get "$office_db" "$A" Mail)"
expect "the administrator changes another's record" '' \
  "$(run --user "$A" --admin --post Address ModifyUser "ID=$B" Name=Baba rw=Office)"
expect "B's new name" 'Baba' "$("$odbtool" get "$office_db" "$B" Name)"

G=$(run --user "$A" --post Address AddGroup Name=Team)
expect "AddGroup prints the group's id" '[0-9]+' "$G"
N=$(run --user "$A" --post Address Add NoCompany=1 LastYomi=いとう FirstYomi=じろう "Group=$G")
expect "Add prints the card's id" '[0-9]+' "$N"
list=$(object "$G" | awk '/relation PersonIndex -> / { print $4 }')
expect "the new card is in the group" '1' "$(object "$list" | grep -c "member $N\$" || true)"

P=$(run --user "$A" --post Address Add NoCompany=1 LastYomi=やまだ FirstYomi=たろう Mail=taro@example.jp)
Q=$(run --user "$B" --post Address Add NoCompany=1 Private=1 LastYomi=ばば FirstYomi=はなこ \
  Mail=hanako@example.jp)
expect "B's private card" '[0-9]+' "$Q"
expect "A's ChangeGroup of B's private card" 'ERROR 15101' \
  "$(run --user "$A" --post Address ChangeGroup "ID=$Q" "Group=$G")"
expect "A's OpenToPublic of B's private card" 'ERROR 15101' \
  "$(run --user "$A" --post Address OpenToPublic "ID=$Q")"
expect "Q stays private" '1' "$(object "$Q" | grep -c 'property Private' || true)"

expect "InitMailDraft" '' "$(run --user "$A" --post Address InitMailDraft Field=To)"
expect "SetMailDraftAddress" '' "$(run --user "$A" --post Address SetMailDraftAddress Add=1 \
  "Persons=$P" "Persons=$P" "Users=$B" "Persons=$Q")"
expect "one recipient in A's draft: B has no mail address" '1' "$(recipients | wc -l)"
expect "P's among them" '1' "$(recipients | grep -c 'taro@example.jp' || true)"
expect "none of them B's private card" '0' "$(recipients | grep -c 'hanako' || true)"

expect "GetAddressByMail" "$P" \
  "$(run --user "$A" Address GetAddressByMail --arg '"Yamada" <TARO@example.jp>')"
expect "GetAddressByMail without an argument" '' "$(run --user "$A" Address GetAddressByMail)"
expect "another user's private card is not found" '0' \
  "$(run --user "$A" Address GetAddressByMail --arg hanako@example.jp)"

expect "a huge condition count returns at once with an id" '[0-9]+' \
  "$(run --user "$A" --post Address AddQuery Name=X OR=0 CC=1000000000 IID0=Memo Expr0=1 Text0=x)"

expect "SetManager" '' "$(run --user "$B" --post Address SetManager Authorize=1 "Managers=$B")"
expect "DeleteAll by a user who is no manager" 'ERROR 15103' \
  "$(run --user "$A" --post Address DeleteAll)"
expect "P is still there" '1' "$(object "$P" | grep -c 'class AddressPerson' || true)"
expect "DeleteAll by the manager" '' "$(run --user "$B" --post Address DeleteAll)"
expect "P is gone" '0' "$(object "$P" | grep -c 'class AddressPerson' || true)"
expect "Q, a private card, stays" '1' "$(object "$Q" | grep -c 'class AddressPerson' || true)"
expect "DeleteAllPersonal" '' "$(run --user "$B" --post Address DeleteAllPersonal)"
expect "Q is gone" '0' "$(object "$Q" | grep -c 'class AddressPerson' || true)"

finish
