#!/usr/bin/env bash
# Builds the Windows program and runs it under Wine, the way a user starts it on Windows: it
# measures this machine and opens the report address in the default browser.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target specprobe -j "$(nproc)"
exec build/windows/wine-run.sh build/windows/specprobe.exe
