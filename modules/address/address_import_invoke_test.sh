#!/bin/sh
# The address CSV import through qrv4-invoke as two users of a fresh
# instance, A reading files in UTF-8: a shared import that goes in whole,
# one with a refused row that keeps nothing, a missing file, A's private
# import that B may not read, and the command object's own cases.
# Usage: address_import_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
office_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/office\.odb$')
address_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/address\.odb$')
personal="$instance/qrv4v2/data/personal/$A.odb"
"$odbtool" set "$office_db" "$A" LocalEncoding UTF-8 >/dev/null
shared="$instance/qrv4v2/file/Personal/$A/AddressImport"
own="$instance/qrv4v2/file/Personal/$A/Address"
mkdir -p "$(dirname "$shared")" "$(dirname "$own")"

dump() { "$odbtool" dump "$address_db"; }
# The dump lines of one object.
object() { dump | awk -v id="$1" '/^  object / { on = ($2 == id) } on'; }
# The ids of the objects of a class.
ids() { dump | awk -v class="$1" '$1 == "object" && $5 == "class" && $6 == class { print $2 }'; }
count() { ids "$1" | wc -l | tr -d ' '; }
# "LastName FirstName" of the person card.
name_of() {
  object "$1" | awk -F'"' '/property LastName =/ { l = $2 } /property FirstName =/ { f = $2 }
    END { print l " " f }'
}
# The person cards' names, one per line in id order.
names() { for id in $(ids AddressPerson); do name_of "$id"; done; }
exists() { [ -e "$1" ] && echo yes || echo no; }
# All lines of the output joined with ";".
lines() { printf '%s\n' "$1" | tr '\n' ';'; }
# The recipient texts' mail parts in A's draft (wide texts, read as ASCII
# once their zero bytes are gone).
recipients() { LC_ALL=C tr -d '\000' <"$personal" | grep -a -o '" <[^>]*>' | sort -u; }

printf 'やまだ,たろう\nすずき,はなこ\nさとう,じろう\n' >"$shared"
expect "a shared import prints nothing" '' \
  "$(run --user "$A" --post Address ImportCSV ItemName=0)"
expect "the three persons, their readings as names" 'やまだ たろう;すずき はなこ;さとう じろう;' \
  "$(lines "$(names)")"
expect "the file is gone" 'no' "$(exists "$shared")"

printf 'いとう,けん\n,,営業\n' >"$shared"
expect "a row without readings" 'ERROR 15110;Line 2 Code 15215;' \
  "$(lines "$(run --user "$A" --post Address ImportCSV ItemName=0)")"
expect "nothing of that import is stored" '3' "$(count AddressPerson)"
expect "and the file stays" 'yes' "$(exists "$shared")"
rm "$shared"
expect "a file that is not there" 'ERROR 501' "$(run --user "$A" --post Address ImportCSV)"

printf 'きむら,さち\nはら,みき\n' >"$own"
expect "A's private import" '' "$(run --user "$A" --post Address ImportCSV Private=1)"
private=$(for id in $(ids AddressPerson); do
  object "$id" | grep -q "property UID = int \"$A\"" && object "$id" | grep -q 'property Private' &&
    name_of "$id"
done)
expect "two private cards of A" 'きむら さち;はら みき;' "$(lines "$private")"
K=$(ids AddressPerson | tail -n 1)
expect "B may not read one" 'ERROR 15101' "$(run --user "$B" Address AccessRead "ID=$K")"
expect "A may" '' "$(run --user "$A" Address AccessRead "ID=$K")"

printf 'おか,りん\n' >"$shared"
expect "a private import with nobody logged in" 'ERROR 10102' \
  "$(run --post Address ImportCSV Private=1)"
expect "leaves the shared file" 'yes' "$(exists "$shared")"
expect "importcsv runs ImportCSV" '' "$(run --user "$A" --post Address importcsv)"
expect "its person" '1' "$(names | grep -c 'おか りん' || true)"

companies=$(count AddressCompany)
P=$(run --user "$A" --post Address Add NoCompany=0 CompanyYomi=さくら LastYomi=やの \
  FirstYomi=ゆう Mail=yu@example.jp)
expect "Add without CompanyID makes a company" "$((companies + 1))" "$(count AddressCompany)"
C=$(ids AddressCompany | tail -n 1)
expect "and a person linked to it" "relation Company -> $C" \
  "$(object "$P" | grep -o 'relation Company -> [0-9]*')"
N=$(run --post Address ADD NoCompany=1 LastYomi=の FirstYomi=ぞみ Group=)
expect "ADD with NoCompany 1 and an empty Group, nobody logged in" '[0-9]+' "$N"
expect "makes a person without a company" '' \
  "$(object "$N" | grep -o 'relation Company -> [0-9]*' || true)"
expect "and no company" "$((companies + 1))" "$(count AddressCompany)"

run --user "$A" --post Address InitMailDraft Field=To >/dev/null
expect "SetMailDraftAddress with Add and Remove" '' \
  "$(run --user "$A" --post Address SetMailDraftAddress Add=1 Remove=1 "Persons=$P")"
expect "only adds" '" <yu@example.jp>' "$(recipients)"

expect "GetAddressByMail without an argument" '' "$(run --user "$A" Address GetAddressByMail)"
expect "GetAddressByMail" "$P" "$(run --user "$A" Address GetAddressByMail --arg yu@example.jp)"
run --user "$A" --post Address SetManager Authorize=1 "Managers=$A" >/dev/null
expect "IsManager of the manager" '1' "$(run --user "$A" Address IsManager)"
expect "IsManager of a user who manages nothing" '' "$(run --user "$B" Address IsManager)"

finish
