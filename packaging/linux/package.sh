#!/usr/bin/env bash
# `make package`: a release build of the program stamped for the Debian package, then the
# package (packaging/linux/build-deb.sh). Only the `lumora` target is built.
#
#   make package LUMORA_CLUB_URL=https://club.example LUMORA_KICK_ORIGIN=https://kick.com \
#     LUMORA_UPDATE_PUBKEY=<Base64 of the release signer's minisign .pub file>
#       -> build/release-linux/lumora_<version>_amd64.deb
#   packaging/linux/package.sh --local-servers
#       -> build/release-local-servers/lumora_<version>~local_amd64.deb: the same release
#          build pointed at the local dev servers and trusting the development update key,
#          named and described as such; for the package test, never for members.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "${1:-}" = --local-servers ]; then
  preset=release-local-servers
  key_file=build/dev-update-key/minisign.pub
  [ -s "$key_file" ] || { echo "package: $key_file is missing: run scripts/setup.sh" >&2; exit 1; }
  settings=(-DLUMORA_UPDATE_PUBKEY="$(base64 -w0 "$key_file")")
  deb_options=(--debian-version-suffix "~local"
    --note "This build talks to the local development servers on 127.0.0.1 and trusts the development update key: for tests only.")
else
  preset=release-linux
  for setting in LUMORA_CLUB_URL LUMORA_KICK_ORIGIN LUMORA_UPDATE_PUBKEY; do
    [ -n "${!setting:-}" ] || { echo "package: $setting must be given (make package $setting=...)" >&2; exit 2; }
  done
  settings=(-DLUMORA_CLUB_URL="$LUMORA_CLUB_URL" -DLUMORA_KICK_ORIGIN="$LUMORA_KICK_ORIGIN"
    -DLUMORA_UPDATE_PUBKEY="$LUMORA_UPDATE_PUBKEY")
  deb_options=()
fi

cmake --preset "$preset" "${settings[@]}" >/dev/null
cmake --build --preset "$preset" --target lumora
packaging/linux/build-deb.sh "build/$preset" "${deb_options[@]}"
