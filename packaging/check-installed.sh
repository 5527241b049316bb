#!/usr/bin/env bash
# Starts an installed talu headless in a home of its own, sends it a device
# report and a query with the installed talu-device, and checks that the
# installed data was found: the help archives unpacked, the sound file there
# and no complaint about either in the main log.
#   check-installed.sh PREFIX
set -euo pipefail
prefix=$1
home=$(mktemp -d "${TMPDIR:-/tmp}/talu-check.XXXXXX")
talu_pid=
cleanup() {
    [[ -n "$talu_pid" ]] && kill "$talu_pid" 2>/dev/null && wait "$talu_pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
fail() {
    echo "check-installed: $*" >&2
    for file in "$home/out" "$home/err" "$data/Log-Dateien/TALU.log"; do
        [[ -f "$file" ]] && { echo "--- $file" >&2; tail -20 "$file" >&2; }
    done
    exit 1
}

settings="$home/config/Kestrova GmbH"
data="$home/data/Kestrova GmbH/TALU"
mkdir -p "$settings" "$home/runtime"
chmod 700 "$home/runtime"
# Port 0: a free port, printed at start, so this never collides with another run.
printf '[Network]\nPort=0\nAnswerPort=0\nCallBackPort=0\n' >"$settings/TALU.conf"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime
unset DISPLAY WAYLAND_DISPLAY

"$prefix/bin/talu" --headless >"$home/out" 2>"$home/err" &
talu_pid=$!
port=
for _ in $(seq 300); do
    port=$(sed -n 's/.*UDP 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$home/out" | head -1)
    [[ -n "$port" ]] && grep -q '^Log folder:' "$home/out" && break
    kill -0 "$talu_pid" 2>/dev/null || fail "talu ended at start"
    sleep 0.1
done
[[ -n "$port" ]] || fail "talu printed no port"

"$prefix/bin/talu-device" report --port "$port" --serial 00012345 --target TX-100 --network LAN >/dev/null 2>&1 ||
    fail "talu-device report"
answer=
for _ in $(seq 50); do
    answer=$("$prefix/bin/talu-device" query "Query 00012345" --port "$port" 2>/dev/null || true)
    # The answer gives the device's type and the address it reported from.
    [[ "$answer" == *TX-100*127.0.0.1* ]] && break
    sleep 0.2
done
[[ "$answer" == *TX-100*127.0.0.1* ]] || fail "no answer with the device's address: '$answer'"

[[ -f "$data/DynHilfe/index.html" && -f "$data/DynHelp/index.html" ]] || fail "help archives not unpacked"
log="$data/Log-Dateien/TALU.log"
! grep -q "nicht gefunden" "$log" || fail "main log: $(grep "nicht gefunden" "$log")"
! grep -rq "WAV file" "$data/Log-Dateien" || fail "sound file not found"

kill -TERM "$talu_pid"
wait "$talu_pid" || fail "talu did not end cleanly on SIGTERM"
talu_pid=
echo "check-installed: talu in $prefix answered: $answer"
