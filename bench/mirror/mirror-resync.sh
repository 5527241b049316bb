#!/usr/bin/env bash
# Full resynchronisation between two real headless talu processes (instances 1
# and 2 of one home, loopback): instance 1 holds N devices that instance 2
# lacks; time from the link's login to the last confirmed row (from the
# "In step" line of instance 1's Mirror log), rows per second, how much later
# instance 2's database holds them all, and the time from a device report on
# instance 1 to its answer on instance 2.
# Release build (scripts/run.sh makes it); needs python3 for the database.
# usage: bench/mirror/mirror-resync.sh N WINDOW   (WINDOW 1: one row at a time)
# TALU_BUILD names the build (default build/release of this tree); with
# TALU_OLD_BUILD as well, the same run is made with that build first and both
# figures are printed one under the other.
# TRACE=default keeps the program's default trace flags (every mirror message
# and state change logged); without it only connections are traced.
set -e
N=$1
WINDOW=${2:-512}
TRACE=${TRACE:-Connections|}
LAST=$(printf "%08d" $((10000000+N-1)))
P1= P2= H=
cleanup() {
    [ -z "$P1$P2" ] || kill -TERM $P1 $P2 2>/dev/null || true
    wait 2>/dev/null || true
    [ -z "$H" ] || rm -rf "$H"
    P1= P2= H=
}
trap cleanup EXIT
free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
hex() { printf '%X' $1; }

# One measurement with the build in $1, its lines starting with $2.
measure() {
    local B=$1 LABEL=$2
    H=$(mktemp -d)
    export HOME=$H XDG_CONFIG_HOME=$H/c XDG_DATA_HOME=$H/d XDG_RUNTIME_DIR=$H/r
    mkdir -p $H/r "$H/c/Kestrova GmbH" && chmod 700 $H/r
    unset DISPLAY
    local M1=$(free_port) M2=$(free_port) U1=$(free_port) U2=$(free_port)
    conf() {  # instance udp localID remoteID localPort remotePort
        local f="$H/c/Kestrova GmbH/TALU$([ $1 = 1 ] || echo " ($1)").conf"
        printf '[Main]\nStartInstanceAutomatically=True\n' > "$f"
        [ "$TRACE" = default ] || printf 'TraceFlags=%s\n' "$TRACE" >> "$f"
        printf '[Network]\nPort=%s\nAnswerPort=0\nCallBackPort=0\n' $(hex $2) >> "$f"
        printf '[MirrorServer]\nUse=True\nLocalID=%s\nRemoteID=%s\nLocalPort=%s\nRemotePort=%s\nWindow=%s\n' $3 "$4" $(hex $5) $(hex $6) $WINDOW >> "$f"
    }
    # Instance 1 holds the rows and listens (Slave); instance 2 connects once 1 has loaded them.
    conf 1 $U1 SERVER02 SERVER01 $M1 $M2
    conf 2 $U2 SERVER01 SERVER02 $M2 $M1
    local DB="$H/d/Kestrova GmbH/TALU/DB/TALU.db"
    mkdir -p "$(dirname "$DB")"
    python3 - "$DB" $N <<'PY'
import sqlite3, sys
db=sqlite3.connect(sys.argv[1]); n=int(sys.argv[2])
db.execute("CREATE TABLE TALU (SerialNumber TEXT(9), TargetName TEXT(32), DeviceName TEXT(64), LastNetwork TEXT(4), "
           "GprsIpAddress TEXT(15), LanIpAddress TEXT(15), LastUpdate DATETIME, FirmwareVersion TEXT(5), RemotePort TEXT(5), "
           "RemotePhrase TEXT(32), VdSGprsPort TEXT(5), VdSLanPort TEXT(5), RemoteProt INTEGER, GsmNumber TEXT(20))")
db.executemany("INSERT INTO TALU VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
    [("%08d"%(10000000+i),"TX-2000","Anlage %d"%i,"LAN","10.1.%d.%d"%(i//250%250,i%250),"192.168.%d.%d"%(i//250%250,i%250),
      "2026-12-01 10:00:00","5.43","8000","phrase","9002","9001",51,"+491701234567") for i in range(n)])
db.commit()
PY
    local DEV=$B/tools/talu-device/talu-device
    $B/app/talu --headless > $H/out1 2>&1 & P1=$!
    until $DEV query "Query GPRS $LAST" --port $U1 2>/dev/null | grep -q "TX-2000"; do sleep 0.2; done
    $B/app/talu --headless > $H/out2 2>&1 & P2=$!
    local LOG1="$H/d/Kestrova GmbH/TALU/Log-Dateien/Mirror.log"
    until grep -q "In step" "$LOG1" 2>/dev/null; do sleep 0.2; done
    local LINE=$(grep "In step" "$LOG1" | head -1)
    local SECS=$(echo "$LINE" | sed -E 's/.* in ([0-9.]+) s.*/\1/')
    local SENT=$(echo "$LINE" | sed -E 's/.*In step: ([0-9]+) rows sent.*/\1/')
    echo "${LABEL}N=$N window=$WINDOW: $SENT rows in $SECS s, $(python3 -c "print(round($SENT/max($SECS,0.05)))") rows/s"
    # The peer answers from its table at once; its database takes the rows tick by tick.
    local DB2="$H/d/Kestrova GmbH/TALU (2)/DB/TALU.db"
    local START=$(date +%s.%N)
    stored() { python3 -c "import sqlite3,sys;print(sqlite3.connect('file:'+sys.argv[1]+'?mode=ro',uri=True).execute('SELECT COUNT(*) FROM TALU').fetchone()[0])" "$DB2" 2>/dev/null || echo 0; }
    until [ "$(stored)" -ge "$N" ]; do sleep 0.2; done
    echo "${LABEL}all $N rows in the database of 2 $(python3 -c "print(round($(date +%s.%N)-$START,1))") s after that"
    # A report on instance 1 until instance 2 answers with it.
    START=$(date +%s.%N)
    $DEV report --serial 99999999 --target TX-LATENCY --network GPRS --name Latency --port $U1 > /dev/null
    until $DEV query "Query GPRS 99999999" --port $U2 2>/dev/null | grep -q TX-LATENCY; do sleep 0.02; done
    echo "${LABEL}report on 1 answerable on 2 after $(python3 -c "print(round(($(date +%s.%N)-$START)*1000))") ms (including talu-device starts)"
    cleanup
}

NEW=${TALU_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build/release}
if [ -n "$TALU_OLD_BUILD" ]; then
    measure "$TALU_OLD_BUILD" "old: "
    measure "$NEW" "new: "
else
    measure "$NEW" ""
fi
