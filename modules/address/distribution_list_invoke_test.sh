#!/bin/sh
# Distribution lists through qrv4-invoke as two users of a fresh instance:
# A keeps a list of A's shared card P and of user B; B's private card Q
# never shows in A's list.
# Usage: distribution_list_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/../../tests/invoke_lib.sh"
A=$(adduser ann Ann)
B=$(adduser bob Bob)
personal="$instance/qrv4v2/data/personal/$A.odb"

dl() { run --user "$A" --post DistributionList "$@"; }
# The recipient texts of A's draft, in their order.
draft() { "$odbtool" dump "$personal" | sed -n 's/^ *value [a-z]* "\(.*\)"$/\1/p'; }

expect "B's name, reading and mail" '' "$(run --user "$B" --post Address ModifyUser "ID=$B" \
  Name=Baba Yomi=ばば Mail=b@example.jp rw=Office)"
P=$(run --user "$A" --post Address Add NoCompany=1 LastYomi=やまだ FirstYomi=たろう Mail=taro@example.jp)
Q=$(run --user "$B" --post Address Add NoCompany=1 Private=1 LastYomi=くろだ FirstYomi=はなこ \
  Mail=hanako@example.jp)
expect "the cards" '[0-9]+ [0-9]+' "$P $Q"

F=$(dl AddFolder FolderName=営業)
expect "AddFolder prints the folder's id" '[0-9]+' "$F"
expect "AddFolder without a name" 'ERROR 3000001' "$(dl AddFolder FolderName=)"
expect "GetFolder" "object $F" "$(dl getfolder "FolderID=$F")"
expect "UpdateFolder" '1' "$(dl UpdateFolder "FolderID=$F" "MembersData=${P}_0" "MembersData=${B}_2")"
expect "TotalMembers" '2' "$(dl TotalMembers "FolderID=$F")"
expect "GetEmails" '"たろう やまだ" <taro@example.jp>, "Baba" <b@example.jp>' \
  "$(dl GetEmails "FolderID=$F")"

expect "InitMailDraft" '' "$(run --user "$A" --post Address InitMailDraft Field=To)"
expect "SetMailDraftAddress" '1' "$(dl SetMailDraftAddress "FolderID=$F")"
expect "the users first, then the cards" '"Baba" <b@example.jp>;"たろう やまだ" <taro@example.jp>;' \
  "$(draft | tr '\n' ';')"

expect "Delete of P" '' "$(run --user "$A" --post Address Delete "ID=$P")"
expect "GetEmails drops P's member" '"Baba" <b@example.jp>' "$(run --user "$A" DistributionList \
  GetEmails "FolderID=$F")"
expect "TotalMembers after the read" '1' "$(dl TotalMembers "FolderID=$F")"

M=$(dl AddMember "FolderID=$F" ObjectRefType=0 "ObjectRefId=$Q" Email=q@x.jp)
expect "AddMember of B's private card" '[0-9]+' "$M"
expect "counted until read" '2' "$(dl TotalMembers "FolderID=$F")"
expect "never shown" '"Baba" <b@example.jp>' "$(dl GetEmails "FolderID=$F")"
expect "then dropped" '1' "$(dl TotalMembers "FolderID=$F")"
expect "GetMember of the dropped member" '' "$(dl GetMember "FolderID=$F" "MemberID=$M")"

M=$(dl AddMember "FolderID=$F" ObjectRefType=2 "ObjectRefId=$A" FirstName=Ann)
expect "GetMember" "object $M" "$(dl GetMember "FolderID=$F" "MemberID=$M")"
expect "DeleteMember" '1' "$(dl DeleteMember "FolderID=$F" "MemberID=$M")"
expect "DeleteMember of a member that is gone" '0' "$(dl DeleteMember "FolderID=$F" "MemberID=$M")"
expect "DeleteMember leaves B" '"Baba" <b@example.jp>' "$(dl GetEmails "FolderID=$F")"
expect "DeleteMembers" '1' "$(dl DeleteMembers "FolderID=$F")"
expect "an empty list" '0:' "$(dl TotalMembers "FolderID=$F"):$(dl GetEmails "FolderID=$F")"
expect "RenameFolder" '1' "$(dl RenameFolder "FolderID=$F" FolderName=)"

expect "B does not reach A's folder" '0' "$(run --user "$B" --post DistributionList \
  TotalMembers "FolderID=$F")"
expect "nor deletes it" '0' "$(run --user "$B" --post DistributionList DeleteFolder "FolderID=$F")"

expect "DeleteFolder 999" '0' "$(dl DeleteFolder FolderID=999)"
expect "GetEmails 999" '' "$(dl GetEmails FolderID=999)"
expect "GetMember 999" 'ERROR 3000006' "$(dl GetMember FolderID=999 "MemberID=$M")"
expect "SetMailDraftAddress 999" 'ERROR 3000006' "$(dl SetMailDraftAddress FolderID=999)"
expect "AddMember 999" 'ERROR 3000005' "$(dl AddMember FolderID=999 ObjectRefType=2 "ObjectRefId=$B")"
expect "DeleteMembers 999" '0' "$(dl DeleteMembers FolderID=999)"
expect "NoSuchCommand" '' "$(dl NoSuchCommand)"

expect "GetFolders" 'object [0-9]+' "$(dl GetFolders)"
expect "DeleteFolder" '1' "$(dl DeleteFolder "FolderID=$F")"
expect "the folder is gone" '' "$(dl GetFolder "FolderID=$F")"
expect "DeleteAll" '1' "$(dl DeleteAll)"
expect "nobody logged in" 'ERROR 501' "$(run --post DistributionList GetFolders)"

finish
