#!/usr/bin/env bash
# Screenshots of a first run for the README: Talu starts with a real window
# on a virtual display (Xvfb) in a new, neutral home folder with an English
# system language. Saves the network settings as a first run shows them, and
# the database settings after a failed test with its reason. With
# TALU_SCALE=2 it runs at QT_SCALE_FACTOR=2 and saves the whole screen as
# first-run-scaled.png instead (to see that the dialog fits).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" screenshots

build="${TALU_BUILD_DIR:-$root/build/release}"
if [[ -z "${TALU_BUILD_DIR:-}" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTALU_BUILD_TESTS=OFF -DTALU_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target talu
fi
talu="$build/app/talu"
out="$root/docs"
scale="${TALU_SCALE:-1}"

# A home that reads like any operator's, not like a build folder.
home=/home/operator
[[ -e "$home" ]] && { echo "$home exists already; remove it or run elsewhere." >&2; exit 1; }
xvfb_pid=""
talu_pid=""
echo_pid=""
cleanup() {
    [[ -n "$talu_pid" ]] && kill "$talu_pid" 2>/dev/null || true
    [[ -n "$echo_pid" ]] && kill "$echo_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/.run"
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 QT_SCALE_FACTOR="$scale"
mkdir -p "$XDG_CONFIG_HOME/Kestrova GmbH" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# The public address lookup asks a local echo page; the database file lies
# where nothing can be created, so its test fails.
echo_port=$((20000 + RANDOM % 20000))
printf 'HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>Current IP Address: 203.0.113.10</body></html>' >"$home/echo.http"
socat "TCP-LISTEN:$echo_port,bind=127.0.0.1,reuseaddr,fork" "SYSTEM:cat '$home/echo.http'" &
echo_pid=$!
cat > "$XDG_CONFIG_HOME/Kestrova GmbH/TALU.conf" <<CONF
[Network]
PublicIPLookup1=http://127.0.0.1:$echo_port/
PublicIPLookup2=http://127.0.0.1:$echo_port/ia_dt.php

[DataBase]
FileName=/proc/talu/TALU.db
CONF

display=99
while [[ -e "/tmp/.X11-unix/X$display" || -e "/tmp/.X$display-lock" ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do [[ -S "/tmp/.X11-unix/X$display" ]] && break; sleep 0.1; done

(cd "$home" && exec "$talu") >"$home/talu.out" 2>"$home/talu.err" &
talu_pid=$!

wait_for() {
    local title=$1 found=""
    for _ in $(seq 100); do
        found=$(xdotool search --onlyvisible --name "^$title" 2>/dev/null | head -1 || true)
        [[ -n "$found" ]] && break
        sleep 0.2
    done
    [[ -n "$found" ]] || { echo "\"$title\" did not appear." >&2; cat "$home/talu.err" >&2; exit 1; }
    echo "$found"
}

network=$(wait_for "Network settings")
sleep 2  # the lookup answers meanwhile
if [[ "$scale" != 1 ]]; then
    import -window root "$out/first-run-scaled.png"
    echo "saved docs/first-run-scaled.png"
    exit 0
fi
import -window "$network" "$out/first-run-network-en.png"
echo "saved docs/first-run-network-en.png"
xdotool windowfocus --sync "$network" 2>/dev/null || true
xdotool key Return

database=$(wait_for "Database settings")
sleep 0.5
xdotool windowfocus --sync "$database" 2>/dev/null || true
xdotool key Return  # OK tests the file first, and the test fails
sleep 1.5
import -window "$database" "$out/settings-database-failed-en.png"
echo "saved docs/settings-database-failed-en.png"
xdotool key Escape  # Cancel: the program ends and says it asks again
for _ in $(seq 50); do kill -0 "$talu_pid" 2>/dev/null || break; sleep 0.2; done
