#!/usr/bin/env bash
# Builds everything and runs every test: natively, natively under AddressSanitizer and
# UndefinedBehaviorSanitizer with brief fuzzing, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
for preset in native sanitize windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
status=0
for preset in native sanitize windows; do
  ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
