#!/usr/bin/env bash
# Builds the Debian package talu_<version>_<arch>.deb in build/package from a
# release build with the prefix /usr, and checks it with lintian.
#   scripts/package.sh            build and check; prints the package's path
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" package

build="$root/build/package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DTALU_BUILD_TESTS=OFF -DTALU_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls -t "$build"/talu_*.deb | head -1)

# Errors fail the build; warnings are listed.
lintian --fail-on error "$package" >&2
echo "$package"
