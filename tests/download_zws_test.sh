#!/usr/bin/env bash
# Files up and down through qrv4.exe as zws runs it: an upload of the cap's
# size goes up (the form around it does not count), one past it is refused
# naming the cap with the subject kept, and a download says its length and
# resumes from a byte range (Range reaches the program as HTTP_RANGE, its
# 206 goes out as the status line). Every wait is bounded and every process
# started here is ended at the end.
#
# usage: download_zws_test.sh PATH-OF-ZWS BUILD-DIR
set -u
ZWS=$1
BUILD=$2
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/test_lib.sh"
begin_loopback_test
command -v curl >/dev/null || { echo "curl is missing"; exit 1; }

serve_instance "$BUILD" "$ZWS"
cookie="Login=$login"
printf 'MaxBodyLength = 300000\n' > "$T/instance/qrv4.ini"

folder=$(timeout 30 curl -s -o /dev/null -w '%{redirect_url}' -b "$cookie" \
  --data 'page=FileIndex&Do=AddFolder&Name=Plans' "$URL")
folder=${folder##*=}
[ -n "$folder" ] || { echo "FAIL: no folder was made"; exit 1; }

head -c 300000 /dev/urandom > "$T/fits.bin"
head -c 300001 /dev/urandom > "$T/over.bin"
add() {  # file, subject; prints the headers and the body of the answer
  timeout 60 curl -s -D - -b "$cookie" -F page=QVCabinetAdd -F "FID=$folder" \
    -F "Subject=$2" -F "File=@$1;type=application/octet-stream" "$URL"
}
added=$(add "$T/fits.bin" "Fits exactly" | tr -d '\r' | sed -n 's/^Location: .*ID=//p')
[ -n "$added" ] || fail "a file of the cap's size was not taken"

over=$(add "$T/over.bin" "One byte over")
grep -q '^HTTP/1.0 200' <<<"$over" || fail "the refusal is no page: ${over:0:200}"
grep -q 'larger than the upload limit: 292.9 KiB' <<<"$over" || fail "the refusal names no cap"
grep -q 'value="One byte over"' <<<"$over" || fail "the refusal lost the subject"

download="$URL?page=QVCabinetDownload&id=$added"
headers=$(timeout 30 curl -s -D - -o "$T/down.bin" -b "$cookie" "$download" | tr -d '\r')
grep -qx 'Content-Length: 300000' <<<"$headers" || fail "no length: $headers"
grep -qx 'Accept-Ranges: bytes' <<<"$headers" || fail "no Accept-Ranges: $headers"
cmp -s "$T/fits.bin" "$T/down.bin" || fail "the download differs from the upload"

# A cut download, resumed where it stopped.
head -c 123456 "$T/fits.bin" > "$T/part.bin"
resumed=$(timeout 30 curl -s -D - -o "$T/rest.bin" -b "$cookie" -r 123456- "$download" | tr -d '\r')
grep -q '^HTTP/1.0 206 Partial Content' <<<"$resumed" || fail "no 206: $resumed"
grep -qx 'Content-Range: bytes 123456-299999/300000' <<<"$resumed" || fail "range: $resumed"
grep -qx 'Content-Length: 176544' <<<"$resumed" || fail "range length: $resumed"
cat "$T/part.bin" "$T/rest.bin" > "$T/joined.bin"
cmp -s "$T/fits.bin" "$T/joined.bin" || fail "the resumed download differs from the upload"

# Several ranges come whole.
several=$(timeout 30 curl -s -D - -o /dev/null -b "$cookie" -r 0-1,5-9 "$download" | tr -d '\r')
grep -q '^HTTP/1.0 200' <<<"$several" || fail "several ranges: $several"

# A page and a CSV export, held to their end, say their length once (zws
# passes the program's on and adds none), and so do their HEADs.
for query in "page=FileIndex" "page=QVAddressExport"; do
  timeout 30 curl -s -D "$T/held.head" -o "$T/held.body" -b "$cookie" "$URL?$query"
  lengths=$(tr -d '\r' < "$T/held.head" | grep -ic '^Content-Length:')
  [ "$lengths" = 1 ] || fail "$query: $lengths lengths: $(cat "$T/held.head")"
  length=$(tr -d '\r' < "$T/held.head" | sed -n 's/^Content-Length: //Ip')
  [ "$length" = "$(wc -c < "$T/held.body")" ] || fail "$query: length $length is not the body's"
  headed=$(timeout 30 curl -s -I -b "$cookie" "$URL?$query" | tr -d '\r')
  grep -qx "Content-Length: $length" <<<"$headed" || fail "$query: HEAD says otherwise: $headed"
done

# zws's own files resume too.
sheet="http://127.0.0.1:$port/qrv4v2/qrv4.css"
timeout 30 curl -s -o "$T/sheet.css" "$sheet"
size=$(wc -c < "$T/sheet.css")
part=$(timeout 30 curl -s -D - -o "$T/sheet.rest" -r 100- "$sheet" | tr -d '\r')
grep -q '^HTTP/1.0 206 Partial Content' <<<"$part" || fail "no 206 of a static file: $part"
grep -qx "Content-Range: bytes 100-$((size - 1))/$size" <<<"$part" || fail "static range: $part"
cmp -s <(tail -c +101 "$T/sheet.css") "$T/sheet.rest" || fail "the static part differs"
past=$(timeout 30 curl -s -D - -o /dev/null -r "$size-" "$sheet" | tr -d '\r')
grep -q '^HTTP/1.0 416' <<<"$past" || fail "no 416 past the end: $past"
grep -qx "Content-Range: bytes \*/$size" <<<"$past" || fail "416 range: $past"

[ "$failures" = 0 ] || exit 1
echo "all download checks passed"
