#!/usr/bin/env bash
# Prints what this machine's report page costs in headless Chromium, beside its budgets: every
# file a load fetches with its size and the total (budget 150 KiB), and the time from navigation
# start to the verdict drawn over 20 loads (budget 100 ms). Figures only, no pass or fail.
# An argument sets the number of loads.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-native.sh
node web/build.mjs >/dev/null
exec node web/tests/bench.mjs "${1:-20}"
