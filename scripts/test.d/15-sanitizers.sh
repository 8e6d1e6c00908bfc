#!/usr/bin/env bash
# The C++ tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer (the
# `asan` preset builds only the test programs). It doubles the C++ build once; ccache keeps
# later builds short. LUMORA_SANITIZERS=off skips it.
set -euo pipefail
. "$(dirname "$0")/lib/skip.sh"
[ "${LUMORA_SANITIZERS:-on}" != off ] || skip_layer "LUMORA_SANITIZERS=off"
cmake --preset asan >/dev/null
cmake --build build/asan --target lumora_tests -j2
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build/asan --output-on-failure -j2
