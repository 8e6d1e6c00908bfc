#!/usr/bin/env bash
# Integration tests of the local club server and Kick stand-in: a real HTTPS client against
# servers on free ports, each test file with its own server and data folder.
set -euo pipefail
export NODE_EXTRA_CA_CERTS="$PWD/build/dev-cert/cert.pem"
node --test --test-concurrency=1 tests/devserver/
