#!/usr/bin/env bash
# Builds the native program and runs it: it measures this machine, prints the report address
# and, in a desktop session, opens it in the default browser. Options are passed on
# (--json prints the record instead, --help lists the options).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target specprobe -j "$(nproc)" >/dev/null
exec build/native/specprobe "$@"
