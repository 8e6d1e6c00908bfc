#!/usr/bin/env bash
# One self-signed certificate with CA:TRUE and SANs for both dev hosts. The dev servers serve
# it, and the dev build trusts exactly it (libcurl takes it as a CA, the web view pins it).
set -euo pipefail
dir=build/dev-cert
[ -s "$dir/cert.pem" ] && [ -s "$dir/key.pem" ] && exit 0
mkdir -p "$dir"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
  -subj "/CN=Lumora development" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,digitalSignature,keyCertSign" \
  -addext "extendedKeyUsage=serverAuth" \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
echo "setup: made the development certificate in $dir"
