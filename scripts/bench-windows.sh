#!/usr/bin/env bash
# Prints the Windows program's budgets, measured under Wine: its size and imported DLLs, its
# peak memory and its run time, the last two beside a floor program that makes the same system
# calls and starts the same programs and does nothing else. Prints figures; judges nothing.
#   scripts/bench-windows.sh [--runs N] [--memory-runs N] [--warmup N] [--display]
# --display gives the machine an X display (Xvfb), so DXGI finds an adapter and nvidia-smi is
# not started; without it, DXGI fails and nvidia-smi runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 --target specprobe fake_tool start_stand_in floor desktop_holder \
  | grep -v '^\[' || true
# The template prefix the benchmark's machine is copied from (made once, about 10 s).
build/windows/wine-run.sh cmd /c exit 0
exec python3 bench/bench_windows.py --build-dir build/windows "$@"
