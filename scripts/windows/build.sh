#!/usr/bin/env bash
# The Windows build: its libraries (once per recipe, see deps.sh), then the `windows` preset:
# build/windows/lumora.exe with WebView2Loader.dll beside it, and the setup program
# build/windows/Lumora-<version>-setup.exe.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/windows/deps.sh
# ccache, when the machine has it, keeps a second build (CI's fresh clone) cheap.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the work tree, so a clone in another folder hits the same entries.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake --preset windows "${launcher[@]}" >/dev/null
nice cmake --build --preset windows
