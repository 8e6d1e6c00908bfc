#!/usr/bin/env bash
# The Windows build: its libraries (once per recipe, see deps.sh), then the `windows` preset:
# build/windows/lumora.exe with WebView2Loader.dll beside it, and the setup program
# build/windows/Lumora-<version>-setup.exe.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/windows/deps.sh
cmake --preset windows >/dev/null
nice cmake --build --preset windows
