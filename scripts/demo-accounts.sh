#!/usr/bin/env bash
# The demo members of `make run`, seeded once. The first start prints their e-mails and
# passwords and keeps them in <data>/demo-accounts.txt, readable by the user only; later starts
# keep the members as they are, so a password changed in the client stays changed, and only
# say where the list is.
#   scripts/demo-accounts.sh <lumora-devserver> <data-dir>
set -euo pipefail
server="$1"
data="$2"
list="$data/demo-accounts.txt"
umask 077

seeded=$("$server" seed --data "$data")
if [ -n "$seeded" ]; then
  printf '%s\n' "$seeded" >"$list.new"
  mv -f "$list.new" "$list"
  echo "Demo accounts (e-mail, password), seeded now and kept in $list:"
  sed 's/^/  /' "$list"
elif [ -s "$list" ]; then
  echo "Demo accounts: kept from the first start, with the passwords listed in $list"
  echo "  (readable by you only; a password changed in the client stays changed)."
else
  echo "Demo accounts: kept from an earlier start that printed their passwords but kept no list."
fi
echo "  To start again from fresh demo data: rm -rf $data"
