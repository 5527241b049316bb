#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALU_SANITIZE=ON >/dev/null
cmake --build "$build"

# The database tests need a real MariaDB server: a throwaway one on loopback,
# stopped again however the tests end.
if [[ -x "$root/scripts/mariadb-test-server.sh" ]]; then
    eval "$("$root/scripts/mariadb-test-server.sh" start)"
    trap '"$root/scripts/mariadb-test-server.sh" stop' EXIT
fi

cd "$build"
ctest --output-on-failure --timeout 900 "$@"
