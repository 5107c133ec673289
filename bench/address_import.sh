#!/usr/bin/env bash
# The shared address import of a CSV file of ROWS rows (last and first
# reading, telephone and mail, about 46 bytes a row, UTF-8) into a fresh
# instance through qrv4-invoke, as the import page runs it: its time, its
# peak resident size, and the address database's size (the file and its
# mirror each) against the CSV's; and its bytes per card against SQLite's
# for the same rows and indexes: a table of the cards' fields as the import
# stores them (creation and change stamps, names, readings, the sort key,
# telephone, mail, the company's search text) with an index on the sort
# key and one on the mail address, as the address book's person and mail
# indexes (its id index is SQLite's rowid), and its peak resident size
# against SQLite's insert of the same rows in a process of its own (the
# import checks every row, then stores them with a commit every 1000, so
# 200,000 rows, 10.6 MB, aim at 64 MB and 2,000,000 rows, 106 MB, at 128
# MB). The other aims are stated for 50,000
# rows (the default): at most 96 MB resident, a database at most 12 times
# the CSV, and at most 2 times SQLite's bytes (without the mirror); smaller
# sizes only show that the benchmark still runs. KEEP_ADDR=FILE keeps a
# copy of the address database there (`odbtool space` tells where its bytes
# go).
#   bench/address_import.sh [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/test_lib.sh
rows=${1:-50000}

# QRV_BUILD names a built tree to measure as it is (./test.sh runs every
# benchmark once so, at a small size); otherwise the programs are built first.
bench_build odbtool qrv4-invoke
odbtool=$build/tools/odbtool

work=$(mktemp -d)
trap 'if [ -n "${KEEP_ADDR:-}" ] && [ -n "${address_db:-}" ]; then cp "$address_db" "$KEEP_ADDR"; fi; rm -rf "$work"' EXIT
instance=$work/instance
"$odbtool" init "$instance" >/dev/null
user=$("$odbtool" adduser "$instance" bench "Bench User" | awk 'tolower($1) == "user" { print $2 }')
office_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/office\.odb$')
address_db=$(ls "$instance"/qrv4v2/data/* | grep -i '/address\.odb$')
"$odbtool" set "$office_db" "$user" LocalEncoding UTF-8 >/dev/null
csv=$instance/qrv4v2/file/Personal/$user/AddressImport
mkdir -p "$(dirname "$csv")"
python3 - "$rows" >"$csv" <<'PY'
import sys
for i in range(int(sys.argv[1])):
    print(f"yamada{i:05d},taro{i % 997:03d},,03-5555-{i % 10000:04d},t{i:05d}@example.jp")
PY
csv_bytes=$(stat -c %s "$csv")
cp "$csv" "$work/rows.csv"

python3 - "$build/tools/invoke/qrv4-invoke" "$instance" "$user" "$rows" "$csv_bytes" "$address_db" \
  "$work" <<'PY'
import csv, os, resource, sqlite3, subprocess, sys, time
invoke, instance, user, rows, csv_bytes, database, work = sys.argv[1:]
rows, csv_bytes = int(rows), int(csv_bytes)
start = time.monotonic()
child = subprocess.Popen([invoke, "--instance", instance, "--user", user, "--post",
                          "Address", "ImportCSV", "ItemName=0"], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
# The child's own peak, waited for by pid (not the largest of all children).
_, status, usage = os.wait4(child.pid, 0)
out, err = child.stdout.read(), child.stderr.read()
seconds = time.monotonic() - start
peak_mb = usage.ru_maxrss / 1024
if os.waitstatus_to_exitcode(status) != 0 or out.strip():
    sys.exit(f"the import failed: {out}{err}")
if os.path.exists(f"{instance}/qrv4v2/file/Personal/{user}/AddressImport"):
    sys.exit("the import left its file behind")
size = os.path.getsize(database)
mirror = os.path.getsize(database + ".mrr")
times = size / csv_bytes
print(f"{rows} rows, CSV {csv_bytes / 1e6:.2f} MB: {seconds:.2f} s, peak {peak_mb:.1f} MB")
print(f"database {size / 1e6:.1f} MB ({times:.1f} x the CSV), mirror {mirror / 1e6:.1f} MB")

# The same rows in SQLite, with the values the import gives a card, in a
# child of its own whose peak is the memory peer.
lite_path = os.path.join(work, "address.sqlite")
lite_pid = os.fork()
if lite_pid == 0:
    lite = sqlite3.connect(lite_path)
    lite.execute("CREATE TABLE persons(id INTEGER PRIMARY KEY, ctime INTEGER, uid INTEGER, "
                 "creator TEXT, mtime INTEGER, mid INTEGER, modifier TEXT, edit_count INTEGER, "
                 "edited_at INTEGER, edited_by TEXT, last_name TEXT, first_name TEXT, "
                 "last_yomi TEXT, first_yomi TEXT, key TEXT, tel TEXT, mail TEXT, "
                 "search_company TEXT)")
    lite.execute("CREATE INDEX persons_key ON persons(key)")
    lite.execute("CREATE INDEX persons_mail ON persons(mail)")
    stamp = int(time.time())
    with open(os.path.join(work, "rows.csv"), newline="", encoding="utf-8") as source:
        lite.executemany(
            "INSERT INTO persons(ctime, uid, creator, mtime, mid, modifier, edit_count, edited_at, "
            "edited_by, last_name, first_name, last_yomi, first_yomi, key, tel, mail, search_company) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            ((stamp, int(user), "Bench User", stamp, int(user), "Bench User", 1, stamp, "Bench User",
              last, first, last, first, f"{last} {first}".upper(), tel, mail, "\n")
             for last, first, _, tel, mail in csv.reader(source)))
    lite.commit()
    lite.close()
    os._exit(0)
_, lite_status, lite_usage = os.wait4(lite_pid, 0)
if os.waitstatus_to_exitcode(lite_status) != 0:
    sys.exit("the SQLite peer failed")
lite_peak_mb = lite_usage.ru_maxrss / 1024
lite_bytes = os.path.getsize(lite_path)
per_card = size / rows
lite_per_card = lite_bytes / rows
print(f"bytes per card: address book {per_card:.0f}, SQLite {lite_per_card:.0f}, "
      f"ratio {size / lite_bytes:.2f}")
print(f"peak: import {peak_mb:.1f} MB, SQLite's insert of the same rows {lite_peak_mb:.1f} MB, "
      f"ratio {peak_mb / lite_peak_mb:.2f}")
# A file of any size goes in batches: about 10 MB within 64 MB, 100 MB
# within 128 MB.
for aim_rows, aim_mb in ((200000, 64), (2000000, 128)):
    if rows == aim_rows:
        print(f"aim peak at most {aim_mb} MB for {csv_bytes / 1e6:.0f} MB: "
              f"{'met' if peak_mb <= aim_mb else 'not met'} ({peak_mb:.1f})")
if rows == 50000:
    print(f"aim peak at most 96 MB: {'met' if peak_mb <= 96 else 'not met'} ({peak_mb:.1f})")
    print(f"aim database at most 12 x the CSV: {'met' if times <= 12 else 'not met'} ({times:.1f})")
    print(f"aim at most 2 x SQLite's bytes: {'met' if size <= 2 * lite_bytes else 'not met'} "
          f"({size / lite_bytes:.2f})")
PY
# Every row became a person card.
cards=$("$odbtool" dump "$address_db" | grep -c ' class AddressPerson ' || true)
[ "$cards" -eq "$rows" ] || { echo "$cards person cards for $rows rows" >&2; exit 1; }
