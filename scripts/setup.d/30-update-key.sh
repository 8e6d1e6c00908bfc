#!/usr/bin/env bash
# A release-signing key pair for development: dev builds trust its public key, and
# scripts/release signs local releases with its secret key, so `make run` and the tests can
# show an update end to end. It lives under build/ and never goes into the repository.
set -euo pipefail
dir=build/dev-update-key
[ -s "$dir/minisign.pub" ] && [ -s "$dir/minisign.key" ] && exit 0
mkdir -p "$dir"
chmod 700 "$dir"
minisign -G -W -f -p "$dir/minisign.pub" -s "$dir/minisign.key" >/dev/null
echo "setup: made the development update-signing key in $dir"
