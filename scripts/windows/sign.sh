#!/usr/bin/env bash
# Signs one Windows program in place with the code-signing certificate of the build settings
# (Authenticode, SHA-256, through osslsigncode), so SmartScreen and Smart App Control name the
# publisher. The build runs it for lumora.exe, the uninstaller and the setup program:
#
#   sign.sh <file> <PKCS#12 file> [<password file>] [<timestamp URL>]
#
# The password is read from its file, never given on a command line. Without a timestamp the
# signature is only valid while the certificate is.
set -euo pipefail
file=$1 pfx=$2 password_file=${3:-} timestamp=${4:-}
args=(sign -h sha256 -n Lumora -pkcs12 "$pfx")
[ -n "$password_file" ] && args+=(-readpass "$password_file")
[ -n "$timestamp" ] && args+=(-ts "$timestamp")
signed="$file.signed"
rm -f "$signed"
osslsigncode "${args[@]}" -in "$file" -out "$signed" >/dev/null
mv -f "$signed" "$file"
