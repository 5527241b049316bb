#!/usr/bin/env bash
# Installs what is missing, builds Talu optimised and runs it. Arguments go to
# talu (for example --headless).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTALU_BUILD_TESTS=OFF -DTALU_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target talu talu-device quillon icacls
exec "$build/app/talu" "$@"
