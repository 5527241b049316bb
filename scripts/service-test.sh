#!/usr/bin/env bash
# Boots a fresh Debian 12 root with the package installed under systemd
# (systemd-nspawn, its own network namespace with loopback only) and checks
# the system service there: systemd-analyze security at most 3.0; started as
# Type=notify it answers a query; exports, batch files, the system
# environment file and the access repair work under its confinement; and a
# stopped (SIGSTOP) Talu is restarted by the watchdog.
#   scripts/service-test.sh [PACKAGE.deb]     default: builds it with scripts/package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" package
package=${1:-$("$root/scripts/package.sh")}
target="$root/build/service-root"
# shellcheck source=scripts/debian-root.sh
source "$root/scripts/debian-root.sh"
fail() { echo "service test: $*" >&2; exit 1; }

nspawn=
cleanup() {
    if [[ -n "$nspawn" ]] && kill -0 "$nspawn" 2>/dev/null; then
        kill "$nspawn"
        wait "$nspawn" 2>/dev/null || true
    fi
    rm -rf "$target"
}
trap cleanup EXIT
fresh_root_with_package "$target" "$package" || fail "installing the package"
echo talu-service-test >"$target/etc/hostname"

systemd-nspawn -D "$target" --boot --register=no --keep-unit --private-network --quiet \
    >"$root/build/service-test-console.log" 2>&1 </dev/null &
nspawn=$!
inner=
for _ in $(seq 100); do
    inner=$(pgrep -P "$nspawn" -x systemd | head -1 || true)
    [[ -n "$inner" ]] && break
    sleep 0.2
done
[[ -n "$inner" ]] || fail "the container did not boot"
ns() { nsenter -t "$inner" -a /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
for _ in $(seq 150); do
    state=$(ns systemctl is-system-running 2>/dev/null || true)
    [[ "$state" == running || "$state" == degraded ]] && break
    sleep 0.2
done

# Confinement.
score=$(ns systemd-analyze security talu.service 2>&1 | sed -n 's/.*Overall exposure level for talu.service: \([0-9.]*\).*/\1/p')
[[ -n "$score" ]] || fail "no security score"
awk -v s="$score" 'BEGIN { exit !(s <= 3.0) }' || fail "security score $score above 3.0"

# The features under the confinement: actions on, a batch file with a template.
config="/var/lib/talu/config/Kestrova GmbH/TALU.conf"
data="/var/lib/talu/data/Kestrova GmbH/TALU"
ns systemctl start talu.service || fail "start: $(ns journalctl -u talu --no-pager | tail -5)"
ns systemctl stop talu.service
ns sh -c "printf '\n[Actions]\nExportCSV=True\nUpdateBat=True\nUpdateEnvVars=True\n' >>'$config' &&
    printf 'REM set ADDR=<LastIpAds>\nold\n' >'$data/Bat/Check.bat' && chown talu:talu '$data/Bat/Check.bat'"
ns systemctl start talu.service || fail "start with actions"
ns talu-device report --serial 00012345 --name Check --network LAN --target TX-100 >/dev/null 2>&1 || fail "report"
answer=
for _ in $(seq 50); do
    answer=$(ns talu-device query "Query 00012345" 2>/dev/null || true)
    [[ "$answer" == *TX-100*127.0.0.1* ]] && break
    sleep 0.2
done
[[ "$answer" == *TX-100*127.0.0.1* ]] || fail "no answer: '$answer'"
# The actions run when the report is applied; the exports at the end of that tick.
eventually() { for _ in $(seq 50); do "$@" && return 0; sleep 0.2; done; return 1; }
eventually ns grep -q 00012345 "$data/Export/Export.csv" || fail "export"
eventually ns grep -q "set ADDR=127.0.0.1" "$data/Bat/Check.bat" ||
    fail "batch file: $(ns cat "$data/Bat/Check.bat" | od -c | head -5)"
eventually ns grep -qx "Check=127.0.0.1" /etc/environment.d/60-talu.conf || fail "environment file"
[[ "$(ns stat -c %G "$data/DB/TALU.db")" == users ]] || fail "access repair: database not granted to users"

# The watchdog: a stopped Talu is killed and started again.
ns mkdir -p /run/systemd/system/talu.service.d
ns sh -c 'printf "[Service]\nWatchdogSec=3\n" >/run/systemd/system/talu.service.d/watchdog.conf'
ns systemctl daemon-reload
ns systemctl restart talu.service
stopped=$(ns systemctl show -p MainPID --value talu.service)
ns kill -STOP "$stopped"
restarted=
for _ in $(seq 100); do
    main=$(ns systemctl show -p MainPID --value talu.service)
    if [[ "$(ns systemctl show -p NRestarts --value talu.service)" -ge 1 && "$main" != 0 && "$main" != "$stopped" &&
        "$(ns systemctl is-active talu.service || true)" == active ]]; then
        restarted=$main
        break
    fi
    sleep 0.3
done
[[ -n "$restarted" ]] || fail "no restart after SIGSTOP: $(ns journalctl -u talu --no-pager | tail -5)"
ns journalctl -u talu --no-pager | grep -q "Watchdog timeout" || fail "restart not by the watchdog"
ns systemctl stop talu.service
echo "service test: security $score; query answered; export, batch file, environment file and access repair work;" \
    "watchdog restarted the stopped Talu (pid $stopped -> $restarted)"
