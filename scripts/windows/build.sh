#!/usr/bin/env bash
# The Windows build: its libraries (once per recipe, see deps.sh), then the `windows` preset:
# build/windows/lumora.exe with WebView2Loader.dll beside it, and the setup program
# build/windows/Lumora-<version>-setup.exe.
#
# This build is signed with a throwaway code-signing certificate made here once
# (build/windows-sign, valid 30 days, trusted by nothing but the tests that verify the
# signatures): it proves the signing steps, not a publisher. A release is signed with the
# publisher's certificate through LUMORA_SIGN_PKCS12 (packaging/windows/README.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/windows/deps.sh
sign=$PWD/build/windows-sign
if [ ! -f "$sign/test.pfx" ] || ! openssl x509 -in "$sign/cert.pem" -noout -checkend 86400 >/dev/null; then
  rm -rf "$sign"
  mkdir -p "$sign"
  (umask 077 && openssl rand -hex 24 >"$sign/password")
  openssl req -x509 -newkey rsa:3072 -sha256 -days 30 -nodes -subj "/CN=Lumora test signing" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$sign/key.pem" -out "$sign/cert.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$sign/key.pem" -in "$sign/cert.pem" -out "$sign/test.pfx" \
    -passout "file:$sign/password"
  rm -f "$sign/key.pem"
fi
cmake --preset windows -DLUMORA_SIGN_PKCS12="$sign/test.pfx" \
  -DLUMORA_SIGN_PASSWORD_FILE="$sign/password" >/dev/null
nice cmake --build --preset windows
