#!/usr/bin/env bash
# Builds the release of the checked-out commit into dist/:
#   specprobe.exe                          the Windows program (preset release-windows)
#   specprobe_VERSION_amd64.deb            the Linux program with its manual page (CPack DEB)
#   specprobe-report-VERSION.tar.gz        the report site as served (node web/build.mjs)
#   SHA256SUMS                             the SHA-256 of each of them
# The version is the CMake project version. The same commit gives the same bytes wherever and
# whenever it is built: every time stamp is the last commit's (SOURCE_DATE_EPOCH), no build
# path reaches a binary, archive members are sorted with fixed owners and modes.
# The tree must be clean, since a release is of a commit. REPORT_BASE_URL, when set, is the
# report page's origin built into both programs.
#   scripts/release.sh
#   scripts/check-release.sh dist          (verifies what it built)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

if [ -n "$(git status --porcelain)" ]; then
  echo "release.sh: the working tree has changes; commit them or release from a fresh clone:" >&2
  git status --short >&2
  exit 1
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
export LC_ALL=C
# CPack honours SOURCE_DATE_EPOCH for every member's time, but gives the .deb's own members
# (debian-binary, control.tar.gz, data.tar.xz) the modes its temporary files were created with.
umask 022

jobs=$(nproc)
origin=()
if [ -n "${REPORT_BASE_URL:-}" ]; then origin=(-DREPORT_BASE_URL="$REPORT_BASE_URL"); fi
rm -rf build/release-windows build/release-native build/release-web dist
for preset in release-windows release-native; do
  cmake --preset "$preset" "${origin[@]}" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release-native/CMakeCache.txt)
(cd build/release-native && cpack -G DEB >/dev/null)

mkdir dist
cp build/release-windows/specprobe.exe dist/
cp "build/release-native/specprobe_${version}_amd64.deb" dist/

site="specprobe-report-$version"
node web/build.mjs "build/release-web/$site" >/dev/null
tar --create --format=gnu --sort=name --owner=root:0 --group=root:0 --mode=u=rwX,go=rX \
    --mtime="@$SOURCE_DATE_EPOCH" --clamp-mtime -C build/release-web "$site" \
  | gzip -9 -n >"dist/$site.tar.gz"

(cd dist && sha256sum specprobe.exe "specprobe_${version}_amd64.deb" "$site.tar.gz" >SHA256SUMS)
echo "specprobe $version, from commit $(git rev-parse --short HEAD) (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH):"
(cd dist && stat -c '  %n: %s bytes' specprobe.exe "specprobe_${version}_amd64.deb" "$site.tar.gz" && cat SHA256SUMS)
