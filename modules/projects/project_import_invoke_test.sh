#!/bin/sh
# The option list of the tree, comments and the logo, and the CSV import of
# a whole project through qrv4-invoke as the users of a fresh instance: M
# leads, A and B are members. The import files are tests/projects/.
# Usage: project_import_invoke_test.sh ODBTOOL QRV4_INVOKE FIXTURES
set -eu
odbtool=$1
invoke=$2
fixtures=$3
. "$(dirname "$0")/../../tests/invoke_lib.sh"
M=$(adduser mia Mia)
A=$(adduser ann Ann)
B=$(adduser ben Ben)
project_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/project\.odb$')
dump() { "$odbtool" dump "$project_db"; }
# count CLASS: how many objects of the class the "Project" database holds.
count() { dump | awk -v class="$1" '$1 == "object" && $6 == class { n++ } END { print n + 0 }'; }
# names CLASS: the names of the objects of the class with the number of
# members of each one's "Members", sorted, as "name n;".
names() {
  dump | awk -v class="$1" '
    $1 == "object" { object = $2; current = $6 }
    current == class && $1 == "property" && $2 == "Name" { name[object] = $5; gsub(/"/, "", name[object]) }
    current == class && $1 == "relation" && $2 == "Members" { members[$4] = object }
    $1 == "list" && $2 == "count" && (object in members) { count[members[object]] = $3 }
    END { for (o in name) print name[o], count[o] + 0 }' | LC_ALL=C sort | tr '\n' ';'
}

P=$(run --user "$M" --post Project Entry Name=Apollo "UID=$M" SetDate=da.2024.1.1 \
  EndDate=da.2030.12.31 "$M=1" "$A=1" "$B=1" rw=1)
R=$(dump | awk '$1 == "object" && $6 == "Project" { print $2 }')
TH=$(run --user "$M" --post Project EntryTheme "PID=$P" Name=Design "Pos=$R" "LID=$M" \
  SetDate=da.2024.2.1 EndDate=da.2029.12.31)
T=$(run --user "$M" --post Project EntryTask "PID=$P" Name='<Draw>' "Pos=$TH" \
  SetDate=da.2024.3.1 EndDate=da.2029.3.31 "$A=1")
expect "the tree is made" '[0-9]+ [0-9]+ [0-9]+' "$P $TH $T"

expect "the options with tasks, the theme selected" \
  "<option value=\"$TH\" selected>Apollo &gt; Design;<option value=\"$T\">Apollo &gt; Design &gt; &lt;Draw&gt;;" \
  "$(run --user "$M" Project GetPathSelect "PID=$P" 1 "$TH" | tr '\n' ';')"
expect "the theme's branch left out" '' "$(run --user "$M" Project GetPathSelect "PID=$P" 0 0 "$TH")"

run --user "$A" --post Project InitDraft >/dev/null
run --user "$A" --post Project SetDraft Name=Plan Contents=Hello >/dev/null
D=$(run --user "$A" --post Project AddDocument "PID=$P" "Pos=$T")
expect "an empty comment stores nothing" '0' \
  "$(run --user "$M" --post Project AddComment "PID=$P" "DID=$D" Comment=)"
expect "a comment" '[1-9][0-9]*' \
  "$(run --user "$M" --post Project AddComment "PID=$P" "DID=$D" Comment=Nice)"
printf 'Not a picture.\n' >"$instance/notes.txt"
expect "a logo that is no image" 'ERROR 14002' \
  "$(run --user "$M" --post --file "File=$instance/notes.txt" Project SetLogo "PID=$P")"
expect "only the manager sets the logo" 'ERROR 16201' \
  "$(run --user "$A" --post --file "File=$instance/notes.txt" Project SetLogo "PID=$P")"

# The import of a new project: the file lies where the import page stores it, as M's own.
mkdir -p "$instance/qrv4v2/file/Personal/$M"
import_file="$instance/qrv4v2/file/Personal/$M/ProjectImport"
projects_before=$(count Project)
cp "$fixtures/project_import.csv" "$import_file"
N=$(run --user "$M" --post Project ImportCSV DateParseFormat=1 rw=1)
expect "the import prints the new project" '[0-9]+' "$N"
expect "a second project record" "$((projects_before + 1))" "$(count Project)"
expect "the file is gone" 'gone' "$([ -e "$import_file" ] && echo there || echo gone)"
expect "the project as the file has it" 'Welcome to Apollo' \
  "$(dump | grep -o 'Welcome to Apollo' | sort -u)"
# Beside the first project's Design and <Draw>:
expect "its themes" 'Build 0;Design 0;Design 0;' "$(names ProjectTheme)"
expect "its tasks with their members" '<Draw> 1;Draw 2;Pour 1;' "$(names ProjectTask)"
themes=$(count ProjectTheme)
tasks=$(count ProjectTask)
expect "two themes and two tasks more" '3 3' "$themes $tasks"
expect "the item and the link" '1 1' "$(dump | grep -c '"Size"') $(dump | grep -c '"Site"')"

# The same file into that project changes what is there and skips the
# item and the link.
cp "$fixtures/project_import.csv" "$import_file"
expect "the same file again" "$N" \
  "$(run --user "$M" --post Project ImportCSV "PID=$N" DateParseFormat=1 rw=1)"
expect "no theme or task more" "$themes $tasks" "$(count ProjectTheme) $(count ProjectTask)"
expect "no item or link more" '1 1' \
  "$(dump | grep -c '"Size"') $(dump | grep -c '"Site"')"
expect "another user may not import into it" 'ERROR 16201' \
  "$(cp "$fixtures/project_import.csv" "$import_file"
     run --user "$A" --post Project ImportCSV "PID=$N" DateParseFormat=1 rw=1)"

cp "$fixtures/project_import_failing.csv" "$import_file"
expect "the failing file and its lines" \
  'ERROR 16208;Line 2 Code 16209;Line 3 Code 16211;Line 4 Code 16212;Line 5 Code 10401;' \
  "$(run --user "$M" --post Project ImportCSV DateParseFormat=1 rw=1 | tr '\n' ';')"
expect "nothing of it is stored" "$((projects_before + 1)) $themes $tasks" \
  "$(count Project) $(count ProjectTheme) $(count ProjectTask)"
expect "nor its file" 'gone' "$([ -e "$import_file" ] && echo there || echo gone)"

finish
