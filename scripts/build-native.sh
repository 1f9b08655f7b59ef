#!/usr/bin/env bash
# Installs what is missing and builds the native program, build/native/specprobe, quietly:
# the first step of the scripts that run it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target specprobe -j "$(nproc)" >/dev/null
