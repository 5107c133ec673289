#!/bin/sh
# Defining a form through qrv4-invoke as the users of a fresh instance:
# items, their refusals, the manager check and the value commands.
# Usage: workflow_invoke_test.sh ODBTOOL QRV4_INVOKE
set -eu
odbtool=$1
invoke=$2
. "$(dirname "$0")/invoke_lib.sh"
M=$(adduser mia Mia)
A=$(adduser ann Ann)


F=$(run --user "$M" --post WorkFlow FormAdd Name=Expense)
expect "FormAdd prints the form id" '[0-9]+' "$F"
AMOUNT=$(run --user "$M" --post WorkFlow ItemAdd "ID=$F" Type=Number Name=Amount)
expect "a Number item" '[0-9]+' "$AMOUNT"
TAX=$(run --user "$M" --post WorkFlow ItemAdd "ID=$F" Type=Calculation Name=Tax \
  CalcType=Operation "Operand1=$AMOUNT" Operator=Multi Number2=0.1)
expect "a Calculation item" '[0-9]+' "$TAX"
expect "an unknown type" 'ERROR 10201' \
  "$(run --user "$M" --post WorkFlow ItemAdd "ID=$F" Type=Memo Name=Note)"
expect "a Date item with an invalid default" 'ERROR 10401' \
  "$(run --user "$M" --post WorkFlow ItemAdd "ID=$F" Type=Date Name=Day Default=da.2024.2.30)"

expect "SetManager" '' "$(run --user "$M" --post WorkFlow SetManager Authorize=1 "UID=$M")"
expect "ItemAdd by a user who is no manager" 'ERROR 16308' \
  "$(run --user "$A" --post WorkFlow ItemAdd "ID=$F" Type=String Name=Other)"
expect "FormDelete by a user who is no manager" 'ERROR 16308' \
  "$(run --user "$A" --post WorkFlow FormDelete "$F")"
expect "the office administrator passes" '[0-9]+' \
  "$(run --user "$A" --admin --post WorkFlow ItemAdd "ID=$F" Type=String Name=Other)"
expect "the manager still may" '[0-9]+' \
  "$(run --user "$M" --post WorkFlow ItemAdd "ID=$F" Type=String Name=Third)"

expect "ValueToString" '1,234,567' "$(run --user "$M" WorkFlow ValueToString 1234567)"
expect "CompareAsString" '0' "$(run --user "$M" WorkFlow CompareAsString Abc aBC)"
expect "DateCheck" 'ERROR 10411' \
  "$(run --user "$M" WorkFlow DateCheck StartDate=da.2024.3.2 EndDate=da.2024.3.1)"
X=$(run --user "$M" --post WorkFlow formadd Name=X)
expect "formadd in lower case" '[0-9]+' "$X"
expect "the form was kept" '1' "$(run --user "$M" --post WorkFlow FormDelete "$X")"

finish
