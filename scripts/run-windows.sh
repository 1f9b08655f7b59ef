#!/usr/bin/env bash
# Builds the Windows program and runs it under Wine, the way a user starts it on Windows: it
# measures this machine and hands the report address to the default browser through cmd.
# Runs in a Wine prefix of its own (build/windows/run-prefix).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target specprobe start_stand_in -j "$(nproc)" >/dev/null
export SPECPROBE_WINEPREFIX="$PWD/build/windows/run-prefix"
build/windows/wine-run.sh cmd /c exit 0
# Wine's own start.exe overflows its stack on targets longer than about 260 characters, and a
# report address is longer; this prefix gets a plain stand-in that opens the target the same way.
cp build/windows/test-programs/start_stand_in.exe "$SPECPROBE_WINEPREFIX/drive_c/windows/system32/start.exe"
export WINEDLLOVERRIDES="mscoree,mshtml=;start.exe=n"
status=0
build/windows/wine-run.sh build/windows/specprobe.exe || status=$?
WINEPREFIX="$SPECPROBE_WINEPREFIX" /usr/lib/wine/wineserver -w
exit $status
