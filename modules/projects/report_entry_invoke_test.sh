#!/bin/sh
# Reports written, read, commented, imported and deleted through
# qrv4-invoke as the users of a fresh instance: A writes with B as a
# member, X stands outside, M manages once the manager list is set.
# Usage: report_entry_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
M=$(adduser mia Mia)
A=$(adduser ann Ann)
B=$(adduser ben Ben)
X=$(adduser xan Xan)
report_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/report\.odb$')
dump() { "$odbtool" dump "$report_db"; }
# The ids of the reports, in the order the database holds them.
reports() { dump | awk '$1 == "object" && $6 == "Report" { print $2 }'; }
# received USER: the report ids of the user's "Received" list, in order.
received() {
  list=$(dump | awk -v uid="\"$1\"" '
    $1 == "object" { object = $2 }
    $1 == "property" && $2 == "UID" { owner[object] = $5 }
    $1 == "relation" && $2 == "Received" && owner[object] == uid { print $4; exit }')
  [ -z "$list" ] || list_members "$list" | tr '\n' ' '
}

K=$(run --user "$A" --post Address AddCompany CompanyYomi=Sakura CompanySign=S01)
expect "the company is made" '[0-9]+' "$K"

run --user "$A" --post Report InitDraft "CID=$K" >/dev/null
expect "an end before the start" 'ERROR 10404' "$(
  run --user "$A" --post Report SetDraft Subject=Visit SetDate=da.2024.5.10 SetTime=tm.11.0.0 \
    EndTime=tm.10.0.0 "Company=$K" "Member=$A" "Member=$B" >/dev/null
  run --user "$A" --post Report CheckDraft)"
run --user "$A" --post Report SetDraft Subject=Visit SetDate=da.2024.5.10 SetTime=tm.10.0.0 \
  EndTime=tm.11.0.0 "Company=$K" "Member=$A" "Member=$B" >/dev/null
expect "10:00 to 11:00 passes" '' "$(run --user "$A" --post Report CheckDraft)"
R=$(run --user "$A" --post Report Entry Private=1)
expect "Entry prints the report" '[0-9]+' "$R"

expect "B, a member, may read it" '' "$(run --user "$B" Report AccessRead "$R")"
expect "X may not" 'ERROR 16702' "$(run --user "$X" Report AccessRead "$R")"
expect "nor read it" 'ERROR 16702' "$(run --user "$X" Report Read "RID=$R")"
expect "nor copy it into a draft" 'ERROR 16702' "$(run --user "$X" --post Report InitDraft "RID=$R")"
expect "nor join its notify list" 'ERROR 16702' \
  "$(run --user "$X" --post Report AddNotify "RID=$R" "Notify=$X")"
expect "nor subscribe" 'ERROR 16702' "$(run --user "$X" --post Report Subscribe "RID=$R")"
expect "nobody logged in" 'ERROR 10102' "$(run --post Report AddComment "RID=$R" Comment=Hi)"

expect "it heads A's list" "$R" "$(received "$A" | awk '{ print $1 }')"
expect "and B's" "$R" "$(received "$B" | awk '{ print $1 }')"
expect "B reads it" '' "$(run --user "$B" Report Read "RID=$R")"
expect "B comments" '' "$(run --user "$B" --post Report AddComment "RID=$R" Comment=Fine)"
expect "it still heads A's list, once" "$R " "$(received "$A")"

# The import: the file lies where the import page stores it, as A's own.
mkdir -p "$instance/qrv4v2/file/Personal/$A"
import_file="$instance/qrv4v2/file/Personal/$A/ReportImport"
before=$(reports | wc -l)
printf 'Subject,Creator,Group,Created,Companies,Partner,Members,Date,Start,End\n' >"$import_file"
printf 'Call,Ann,,2024/5/1 9:00,S01,Lee,Ann;Ben,2024/5/1,9:00,10:00\n' >>"$import_file"
printf 'Lunch,Ben,,,/Free,,Ben,2024/5/2,,\n' >>"$import_file"
expect "ImportCSV prints nothing" '' "$(run --user "$A" --post Report ImportCSV ItemName=1)"
expect "two reports more" "$((before + 2))" "$(reports | wc -l)"
expect "its file is gone" 'gone' "$([ -e "$import_file" ] && echo there || echo gone)"

printf 'Subject,Creator,Group,Created,Companies,Partner,Members,Date,Start,End\n' >"$import_file"
printf 'Call,Ann,,,S01,,Ann,2024/5/3,,\n' >>"$import_file"
printf 'Call,Ann,,,S99,,Ann,2024/5/3,,\n' >>"$import_file"
expect "a sign no card holds" 'ERROR 16710;Line 3 Code 16712;' \
  "$(run --user "$A" --post Report ImportCSV ItemName=1 | tr '\n' ';')"
expect "nothing of it is stored" "$((before + 2))" "$(reports | wc -l)"

expect "SetManager" '' "$(run --user "$M" --post Report SetManager Authorize=1 "Managers=$M")"
expect "B may not delete every report" 'ERROR 16701' "$(run --user "$B" --post Report DeleteAll)"
expect "B may not change A's report" 'ERROR 16701' "$(run --user "$B" --post Report Modify "RID=$R")"
expect "nor make it public" 'ERROR 16701' "$(run --user "$B" --post Report Public "RID=$R")"
expect "nor import" 'ERROR 16701' "$(run --user "$B" --post Report ImportCSV ItemName=1)"
expect "M may not delete what M may not read" 'ERROR 16702' \
  "$(run --user "$M" --post Report Delete "RID=$R")"
expect "A deletes it" '' "$(run --user "$A" --post Report Delete "RID=$R")"
expect "A's list is empty again" '' "$(received "$A" | grep -w "$R" || true)"
expect "M deletes every report" '' "$(run --user "$M" --post Report DeleteAll)"
expect "none is left" '0' "$(reports | wc -l)"
finish
