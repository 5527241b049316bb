#!/usr/bin/env bash
# Time from start to a fully loaded device table, and resident memory, for N
# stored devices: a real headless talu (release build, scripts/run.sh makes
# it) with a database of N rows, generated in bulk, not through talu.
# usage: bench/startup/startup-load.sh N [sqlite|mariadb]
# sqlite (default): the local file, filled with python3. mariadb: the server
# of TALU_TEST_MYSQL_* (eval "$(scripts/mariadb-test-server.sh start)"), or a
# throwaway one started here; filled with the mariadb client.
# TALU_BUILD names the build (default build/release of this tree); with
# TALU_OLD_BUILD as well, the same database is loaded by that build first and
# both figures are printed one under the other.
set -e
N=$1
BACKEND=${2:-sqlite}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
LAST=$(printf "%08d" $((10000000+N-1)))
P= H= DBDIR= OWNSERVER=
cleanup() {
    [ -z "$P" ] || kill -TERM $P 2>/dev/null || true
    wait 2>/dev/null || true
    [ -z "$H" ] || rm -rf "$H"
    P= H=
}
finish() {
    cleanup
    [ -z "$DBDIR" ] || rm -rf "$DBDIR"
    if [ -n "$DBNAME" ]; then sql -e "DROP DATABASE IF EXISTS $DBNAME" || true; fi
    [ -z "$OWNSERVER" ] || "$ROOT/scripts/mariadb-test-server.sh" stop "$OWNSERVER"
}
trap finish EXIT
has_table() {
    if [ "$BACKEND" = mariadb ]; then
        [ "$(sql -N "$DBNAME" -e "SHOW TABLES LIKE 'TALU'" 2>/dev/null)" = TALU ]
    else
        python3 -c "import sqlite3,sys;sqlite3.connect('file:'+sys.argv[1]+'?mode=ro',uri=True).execute('SELECT 1 FROM TALU')" "$1" 2>/dev/null
    fi
}
free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
sql() { mariadb --protocol=TCP -h "$TALU_TEST_MYSQL_HOST" -P "$TALU_TEST_MYSQL_PORT" -u "$TALU_TEST_MYSQL_USER" \
            -p"$TALU_TEST_MYSQL_PASSWORD" "$@"; }

# A fresh home for one run of the build in $1; its settings name the database.
home() {
    H=$(mktemp -d)
    export HOME=$H XDG_CONFIG_HOME=$H/c XDG_DATA_HOME=$H/d XDG_RUNTIME_DIR=$H/r
    mkdir -p $H/r "$H/c/Kestrova GmbH" && chmod 700 $H/r
    unset DISPLAY
    UDP=$(free_port)
    local conf="$H/c/Kestrova GmbH/TALU.conf"
    printf '[Network]\nPort=%X\nAnswerPort=0\nCallBackPort=0\n' $UDP > "$conf"
    if [ "$BACKEND" = mariadb ]; then
        printf '[DataBase]\nMode=SQL\nServer=%s\nPort=%s\nDataBase=%s\nUserName=%s\nPassword=%s\n' \
            "$TALU_TEST_MYSQL_HOST" "$TALU_TEST_MYSQL_PORT" "$DBNAME" "$TALU_TEST_MYSQL_USER" \
            "$TALU_TEST_MYSQL_PASSWORD" >> "$conf"
    else
        mkdir -p "$H/d/Kestrova GmbH/TALU/DB"
        [ ! -f "$DBDIR/TALU.db" ] || cp "$DBDIR/TALU.db" "$H/d/Kestrova GmbH/TALU/DB/TALU.db"
    fi
}

# The table as talu creates it (one start), then N rows in bulk.
generate() {
    home
    "$1/app/talu" --headless > $H/out 2>&1 & P=$!
    local db="$H/d/Kestrova GmbH/TALU/DB/TALU.db"
    until has_table "$db"; do
        kill -0 $P 2>/dev/null || { echo "talu ended:"; cat $H/out; exit 1; }
        sleep 0.2
    done
    sleep 1
    kill -TERM $P; wait $P || true; P=
    if [ "$BACKEND" = mariadb ]; then
        sql "$DBNAME" -e "INSERT INTO TALU (SerialNumber, TargetName, DeviceName, FirmwareVersion, LastNetwork,
            GprsIpAddress, LanIpAddress, LastUpdate, RemotePort, RemotePhrase, VdSGprsPort, VdSLanPort, RemoteProt,
            GsmNumber)
            SELECT 10000000 + seq, 'TX-2000', CONCAT('Anlage ', seq), '5.43', 'LAN',
                CONCAT('10.1.', seq DIV 250 MOD 250, '.', seq MOD 250),
                CONCAT('192.168.', seq DIV 250 MOD 250, '.', seq MOD 250), '2026-12-01 10:00:00', '8000', 'phrase',
                '9002', '9001', 51, '+491701234567'
            FROM seq_0_to_$((N-1))"
        echo "rows $(sql -N "$DBNAME" -e 'SELECT COUNT(*) FROM TALU')"
    else
        python3 - "$db" $N <<'PY'
import sqlite3, sys
db=sqlite3.connect(sys.argv[1]); n=int(sys.argv[2])
cols=[r[1] for r in db.execute("PRAGMA table_info(TALU)")]
rows=[]
for i in range(n):
    d=dict(SerialNumber="%08d"%(10000000+i), TargetName="TX-2000", DeviceName="Anlage %d"%i, FirmwareVersion="5.43",
           LastNetwork="LAN", GprsIpAddress="10.1.%d.%d"%(i//250%250,i%250), LanIpAddress="192.168.%d.%d"%(i//250%250,i%250),
           LastUpdate="2026-12-01 10:00:00", RemotePort="8000", RemotePhrase="phrase", VdSGprsPort="9002", VdSLanPort="9001",
           RemoteProt=51, GsmNumber="+491701234567")
    rows.append([d.get(c) for c in cols])
db.executemany("INSERT INTO TALU (%s) VALUES (%s)"%(",".join(cols),",".join("?"*len(cols))), rows)
db.commit(); print("rows", db.execute("select count(*) from TALU").fetchone()[0])
db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
PY
        cp "$db" "$DBDIR/TALU.db"
    fi
    cleanup
}

# One start of the build in $1, its lines starting with $2.
measure() {
    local B=$1 LABEL=$2
    home
    local T0=$(date +%s.%N)
    "$B/app/talu" --headless > $H/out 2>&1 & P=$!
    until "$B/tools/talu-device/talu-device" query "Query $LAST" --port $UDP --timeout 2000 2>/dev/null \
            | grep -q "TX-2000"; do
        kill -0 $P 2>/dev/null || { echo "${LABEL}talu ended:"; cat $H/out; exit 1; }
        sleep 0.2
    done
    local T1=$(date +%s.%N)
    echo "${LABEL}N=$N $BACKEND: answerable after $(echo "$T1 - $T0" | bc) s"
    sleep 5
    echo "${LABEL}RSS: $(grep VmRSS /proc/$P/status)"
    kill -TERM $P; wait $P && echo "${LABEL}exit=0" || echo "${LABEL}exit=$?"
    P=
    cleanup
}

NEW=${TALU_BUILD:-$ROOT/build/release}
if [ "$BACKEND" = mariadb ]; then
    if [ -z "$TALU_TEST_MYSQL_HOST" ]; then
        eval "$("$ROOT/scripts/mariadb-test-server.sh" start)"
        OWNSERVER=$TALU_TEST_MYSQL_DIR
    fi
    DBNAME=talu_startup_$$
    sql -e "CREATE DATABASE $DBNAME"
else
    DBDIR=$(mktemp -d)
fi
generate "$NEW"
if [ -n "$TALU_OLD_BUILD" ]; then
    measure "$TALU_OLD_BUILD" "old: "
    measure "$NEW" "new: "
else
    measure "$NEW" ""
fi
