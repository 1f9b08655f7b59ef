#!/usr/bin/env bash
# Prints the whole-run time of the native `specprobe --json` beside neofetch, inxi and a short
# psutil script, measured side by side in one run. A benchmark, not a test.
#   scripts/bench-linux.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
missing=()
for package in neofetch inxi python3-psutil; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
cmake --preset native >/dev/null
cmake --build --preset native --target specprobe -j "$(nproc)" >/dev/null
size=$(stat -c %s build/native/specprobe)
strip -o build/native/specprobe.stripped build/native/specprobe
echo "build/native/specprobe: $size bytes ($(stat -c %s build/native/specprobe.stripped) stripped)"
/usr/bin/python3 bench/linux_tools.py build/native/specprobe "${1:-15}"
