#!/usr/bin/env bash
# Builds the native program and runs it: it measures this machine, prints the report address
# and, in a desktop session, opens it in the default browser. Options are passed on
# (--json prints the record instead, --help lists the options).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-native.sh
exec build/native/specprobe "$@"
