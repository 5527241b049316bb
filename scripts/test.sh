#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs a short pass of every fuzz target
# (scripts/fuzz.sh, TALU_FUZZ_SECONDS each, default 30; 0 skips it) and then
# the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
TALU_SETUP_FUZZ=1 "$root/scripts/setup.sh" test

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALU_SANITIZE=ON >/dev/null
cmake --build "$build"

seconds=${TALU_FUZZ_SECONDS:-30}
if [[ "$seconds" != 0 ]]; then
    "$root/scripts/fuzz.sh" "$seconds"
fi

# The database tests need a real MariaDB server: a throwaway one on loopback,
# stopped again however the tests end. Without it they would only fail one by
# one, so stop here.
if ! server=$("$root/scripts/mariadb-test-server.sh" start); then
    echo "test.sh: the throwaway MariaDB server for the database tests could not start (see the lines above); no tests run." >&2
    exit 1
fi
eval "$server"
trap '"$root/scripts/mariadb-test-server.sh" stop' EXIT

(cd "$build" && ctest --output-on-failure --timeout 900 "$@")

