#!/usr/bin/env bash
# `make format`: rewrites C++ with clang-format and everything else Prettier knows.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h' '*.cc' |
  xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh | xargs -0 -r clang-format -i
ui/node_modules/.bin/prettier --write --log-level warn .
