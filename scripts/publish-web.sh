#!/usr/bin/env bash
# Copies the report page as it is served into DIR, ready to upload to any static host:
# the pages, styles, modules and data as they stand in web/ (there is no build step), the
# host's header file, and specprobe.exe for the landing page's download link when it is built.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ]; then
  echo "usage: scripts/publish-web.sh DIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
cp web/index.html web/my-pc.html web/styles.css web/favicon.svg web/_headers "$out/"
mkdir -p "$out/src" "$out/data"
cp web/src/*.js "$out/src/"
cp web/data/*.json "$out/data/"
if [ -f build/windows/specprobe.exe ]; then
  cp build/windows/specprobe.exe "$out/"
else
  echo "note: build/windows/specprobe.exe is not built; the download link of the landing page will find nothing" >&2
fi
echo "$out: $(find "$out" -type f | wc -l) files, $(du -sk "$out" | cut -f1) KiB"
