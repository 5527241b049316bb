#!/usr/bin/env bash
# Installs the Debian packages Talu needs, by purpose:
#
#   scripts/setup.sh run    what building and running Talu needs (scripts/run.sh)
#   scripts/setup.sh test   that plus what the tests and benchmarks need (scripts/test.sh)
#   scripts/setup.sh screenshots   the run list plus a virtual display (scripts/screenshots.sh)
#   scripts/setup.sh package   the run list plus Debian's packaging tools (scripts/package.sh,
#                              scripts/package-test.sh)
#
# Add a package to the one list below that needs it. The run list stays free
# of servers and test libraries: it is what an operator's machine gets.
# Idempotent and quiet when everything is there already.
set -euo pipefail

# Building and running.
run_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libqt6sql6-sqlite libsqlite3-dev libqt6sql6-mysql libmariadb-dev libssl-dev libzip-dev qt6-webengine-dev
    qt6-httpserver-dev qt6-websockets-dev
    qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libespeak-ng-dev espeak-ng-data
)

# Tests and benchmarks, on top of the run list. The MariaDB server is only
# started as a throwaway instance by scripts/mariadb-test-server.sh.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    mariadb-server mariadb-client
    xvfb
    pulseaudio
)

# Screenshots of the window on a virtual display (scripts/screenshots.sh), on
# top of the run list; fluxbox is the window manager with a tray for the
# pictures of the tray.
screenshot_packages=(
    xvfb xauth imagemagick xdotool socat sqlite3 fluxbox
)

# Building the Debian package and trying it in a fresh Debian root, on top of
# the run list.
package_packages=(
    dpkg-dev fakeroot lintian debootstrap systemd-container
)

# Fuzz targets (TALU_SETUP_FUZZ=1), on top of the chosen list.
fuzz_packages=(
    clang libclang-rt-14-dev time
)

case "${1:-}" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    screenshots) packages=("${run_packages[@]}" "${screenshot_packages[@]}") ;;
    package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
    *) echo "usage: $0 run | test | screenshots | package" >&2; exit 2 ;;
esac
if [[ "${TALU_SETUP_FUZZ:-}" == 1 ]]; then
    packages+=("${fuzz_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Please run as root or install sudo." >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
