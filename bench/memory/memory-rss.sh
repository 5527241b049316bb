#!/usr/bin/env bash
# Resident memory of a real headless talu with N stored devices (SQLite) and
# both exports (CSV and HTML) switched on: the peak of the start-up load, the
# level after it, the peak of one export and the level after it, and the
# peak while reports keep exports following one another for 15 s.
# usage: bench/memory/memory-rss.sh [N]   (default 1000000)
# TALU_BUILD names the build (default build/release of this tree); with
# TALU_OLD_BUILD as well, the same database is measured with that build
# first. The database is generated in bulk with python3, not through talu:
# every device with addresses and a GSM number of its own.
set -e
N=${1:-1000000}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
NEW=${TALU_BUILD:-$ROOT/build/release}
LAST=$(printf "%08d" $((10000000+N-1)))
DBDIR=$(mktemp -d)
P= H=
cleanup() {
    [ -z "$P" ] || kill -TERM $P 2>/dev/null || true
    wait 2>/dev/null || true
    [ -z "$H" ] || rm -rf "$H"
    P= H=
}
trap 'cleanup; rm -rf "$DBDIR"' EXIT
free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
mb() { awk -v f="$1:" '$1==f {print int($2/1024)}' /proc/$P/status; }

# A fresh home whose settings name the port and switch both exports on.
home() {
    H=$(mktemp -d)
    export HOME=$H XDG_CONFIG_HOME=$H/c XDG_DATA_HOME=$H/d XDG_RUNTIME_DIR=$H/r
    mkdir -p $H/r "$H/c/Kestrova GmbH" "$H/d/Kestrova GmbH/TALU/DB" $H/export && chmod 700 $H/r
    unset DISPLAY
    UDP=$(free_port)
    printf '[Network]\nPort=%X\nAnswerPort=0\nCallBackPort=0\n[Actions]\nExportCSV=True\nExportHTML=True\nPlaySound=False\nBeep=False\n[Paths]\nExportCSV=%s\nExportHTML=%s\n' \
        $UDP "$H/export/Export.csv" "$H/export/Export.html" > "$H/c/Kestrova GmbH/TALU.conf"
    [ ! -f "$DBDIR/TALU.db" ] || cp "$DBDIR/TALU.db" "$H/d/Kestrova GmbH/TALU/DB/TALU.db"
}

# The table as talu creates it (one start), then N rows in bulk.
generate() {
    home
    "$1/app/talu" --headless > $H/out 2>&1 & P=$!
    local db="$H/d/Kestrova GmbH/TALU/DB/TALU.db"
    until python3 -c "import sqlite3,sys;sqlite3.connect('file:'+sys.argv[1]+'?mode=ro',uri=True).execute('SELECT 1 FROM TALU')" "$db" 2>/dev/null; do
        kill -0 $P 2>/dev/null || { echo "talu ended:"; cat $H/out; exit 1; }
        sleep 0.2
    done
    sleep 1
    kill -TERM $P; wait $P || true; P=
    python3 - "$db" $N <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1]); n = int(sys.argv[2])
cols = [r[1] for r in db.execute("PRAGMA table_info(TALU)")]
def row(i):
    d = dict(SerialNumber="%08d" % (10000000 + i), TargetName="TX-2000", DeviceName="Anlage %d" % i,
             FirmwareVersion="5.43", LastNetwork="LAN", GprsIpAddress="10.1.%d.%d" % (i // 250 % 250, i % 250),
             LanIpAddress="192.168.%d.%d" % (i // 250 % 250, i % 250),
             LastUpdate="2026-12-01 10:%02d:%02d" % (i // 60 % 60, i % 60), RemotePort="8000",
             RemotePhrase="phrase", VdSGprsPort="9002", VdSLanPort="9001", RemoteProt=51,
             GsmNumber="+49170%07d" % i)
    return [d.get(c) for c in cols]
db.executemany("INSERT INTO TALU (%s) VALUES (%s)" % (",".join(cols), ",".join("?" * len(cols))), (row(i) for i in range(n)))
db.commit()
db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
PY
    cp "$db" "$DBDIR/TALU.db"
    cleanup
}

report() { "$B/tools/talu-device/talu-device" report --serial "$1" --target TX-2000 --network LAN --port $UDP >/dev/null 2>&1; }

# The peak since the last reset while the command runs.
peak_during() {
    echo 5 > /proc/$P/clear_refs
    "$@"
    mb VmHWM
}

measure() {
    B=$1 LABEL=$2
    home
    "$B/app/talu" --headless > $H/out 2>&1 & P=$!
    until "$B/tools/talu-device/talu-device" query "Query $LAST" --port $UDP --timeout 2000 2>/dev/null | grep -q "TX-2000"; do
        kill -0 $P 2>/dev/null || { echo "${LABEL}talu ended:"; cat $H/out; exit 1; }
        sleep 0.2
    done
    sleep 8
    local startPeak=$(mb VmHWM) settled=$(mb VmRSS)
    local exportPeak=$(peak_during eval 'report 10000005; sleep 5')
    local afterExport=$(mb VmRSS)
    stream() {
        python3 - "$B/tools/talu-device/talu-device" $UDP $N <<'PY'
import subprocess, sys, time
tool, port, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
end = time.time() + 15; i = 0
while time.time() < end:
    subprocess.run([tool, "report", "--serial", "%08d" % (10000000 + i * 7919 % n), "--target", "TX-2000",
                    "--network", "LAN", "--port", port], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    i += 1
PY
    }
    local streamPeak=$(peak_during stream)
    printf '%-5s N=%d  start-up peak %5d MB  after it %5d MB  one export peak %5d MB  after it %5d MB  15 s of exports peak %5d MB\n' \
        "$LABEL" $N $startPeak $settled $exportPeak $afterExport $streamPeak
    cleanup
}

generate "$NEW"
[ -z "$TALU_OLD_BUILD" ] || measure "$TALU_OLD_BUILD" old
measure "$NEW" new
