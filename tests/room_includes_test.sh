#!/usr/bin/env bash
# The layering of the folders that are built as rooms, read from their
# include lines: a room includes only itself and the rooms below it in its
# folder (so no two rooms include each other, directly or round a circle),
# and a folder includes only the folders below it. Every directory of a
# folder of rooms must be one of its rooms, so a new room is given its
# place here. Usage: room_includes_test.sh [SOURCE_DIR]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

# The rooms of each folder, bottom up (DESIGN.md, "Layout").
rooms=(
  "platform: text time process files net service dialogs http pim terminal"
  "store: base time file objects values records maps catalog"
  "synccontrol: base address schedule control"
  "framework: files output cgi credentials formats templates request office module_api groupware"
  "modules/schedule: base maps banners office_calendar facilities events time_card memos commands"
)
# The folders, bottom up: a source (tests aside) includes only those below
# its own. Unit tests may reach a folder above, as store's commit_cut_test
# opens databases as a request does.
folders="platform store syncclient synccontrol framework modules/schedule modules/workflow
         modules/admin modules/folders modules/mail modules/address modules/projects modules/sync"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# "folder/room rank" for every room, "folder rank" for every folder.
ranks=$(
  for line in "${rooms[@]}"; do
    folder=${line%%:*}
    n=0
    for room in ${line#*:}; do
      echo "$folder/$room $n"
      n=$((n + 1))
    done
  done
)
folder_ranks=$(n=0; for f in $folders; do echo "$f $n"; n=$((n + 1)); done)

for line in "${rooms[@]}"; do
  folder=${line%%:*}
  listed=" ${line#*:} "
  [ -d "$folder" ] || { fail "$folder is missing"; continue; }
  for dir in "$folder"/*/; do
    dir=${dir%/}
    name=${dir##*/}
    # Data of the folder's own tests (store/testdata) is no room.
    compgen -G "$dir/*.h" >/dev/null || compgen -G "$dir/*.cpp" >/dev/null || continue
    case "$listed" in *" $name "*) ;; *) fail "$dir is not among the rooms of $folder" ;; esac
  done
  for room in ${line#*:}; do
    [ -d "$folder/$room" ] || fail "room $folder/$room is missing"
  done
  # A folder of rooms keeps only tests of the whole folder at its top.
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$file" ] || continue
    case "$file" in *_test.cpp) ;; *) fail "$file lies outside the rooms of $folder" ;; esac
  done
done

# One line per include: FILE INCLUDED.
includes=$(
  for f in $folders; do
    [ -d "$f" ] || continue
    grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' --include='*.h' --include='*.cpp' "$f" |
      sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)"$/ \1/'
  done
)

report=$(
  awk -v ranks="$ranks" -v folder_ranks="$folder_ranks" '
    BEGIN {
      n = split(ranks, r, "\n")
      for (i = 1; i <= n; i++) { split(r[i], p, " "); room[p[1]] = p[2] }
      n = split(folder_ranks, r, "\n")
      for (i = 1; i <= n; i++) { split(r[i], p, " "); frank[p[1]] = p[2] }
    }
    # The longest listed folder that starts the path.
    function folder_of(path,   f, best) {
      best = ""
      for (f in frank)
        if (index(path, f "/") == 1 && length(f) > length(best)) best = f
      return best
    }
    function room_of(path, f,   rest, name) {
      rest = substr(path, length(f) + 2)
      if (index(rest, "/") == 0) return ""
      name = f "/" substr(rest, 1, index(rest, "/") - 1)
      return (name in room) ? name : ""
    }
    {
      file = $1; inc = $2
      f = folder_of(file); g = folder_of(inc)
      if (f == "" || g == "") next
      if (f != g) {
        if (file !~ /_test\.cpp$/ && frank[g] > frank[f])
          print file " includes " inc ", of " g ", which lies above " f
        next
      }
      a = room_of(file, f); b = room_of(inc, f)
      if (a == "" || b == "") next
      if (room[b] > room[a]) print file " includes " inc ", of room " b ", which lies above " a
    }' <<<"$includes"
)
if [ -n "$report" ]; then
  while IFS= read -r line; do fail "$line"; done <<<"$report"
fi

# An include of a file that does not exist (a path left from before a move).
while read -r file inc; do
  case "$inc" in platform/* | store/* | synccontrol/* | syncclient/* | framework/* | modules/*) ;; *) continue ;; esac
  [ -e "$inc" ] || fail "$file includes $inc, which does not exist"
done <<<"$includes"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "rooms and folders include only what lies below them"
