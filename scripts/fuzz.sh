#!/usr/bin/env bash
# Runs every fuzz target for as long as asked (default 60 seconds each), one after the other,
# growing the working corpus in build/sanitize/fuzz-work. Crashes land in
# build/sanitize/fuzz-artifacts; add each one to the seed corpus once fixed.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds=${1:-60}
shift || true
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi
for target in "${targets[@]}"; do
  corpus=${target#fuzz_}
  echo "== $target for ${seconds}s"
  mkdir -p "build/sanitize/fuzz-work/$corpus" build/sanitize/fuzz-artifacts
  "build/sanitize/tests/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/sanitize/fuzz-artifacts/$corpus-" \
    "build/sanitize/fuzz-work/$corpus" "tests/fuzz/corpus/$corpus"
done
