#!/usr/bin/env bash
# Time from start to a fully loaded device table, and resident memory, for N
# stored devices: a real headless talu (release build, scripts/run.sh makes
# it) with an SQLite database of N rows. Needs python3 for filling the database.
# usage: bench/startup/startup-load.sh N
set -e
N=$1
H=$(mktemp -d)
export HOME=$H XDG_CONFIG_HOME=$H/c XDG_DATA_HOME=$H/d XDG_RUNTIME_DIR=$H/r
mkdir -p $H/r && chmod 700 $H/r
unset DISPLAY
B=${TALU_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build/release}
mkdir -p "$H/c/Kestrova GmbH"
printf '[Network]\nPort=BB80\nAnswerPort=BB81\nCallBackPort=BB82\n' > "$H/c/Kestrova GmbH/TALU.conf"   # 48000..
$B/app/talu --headless > $H/out1 2>&1 & P=$!; sleep 2; kill -TERM $P; wait $P
python3 - "$H/d/Kestrova GmbH/TALU/DB/TALU.db" $N <<'PY'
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
PY
LAST=$(printf "%08d" $((10000000+N-1)))
T0=$(date +%s.%N)
$B/app/talu --headless > $H/out2 2>&1 & P=$!
until $B/tools/talu-device/talu-device query "Query $LAST" --port 48000 --timeout 2000 2>/dev/null | grep -q "TX-2000"; do sleep 0.5; done
T1=$(date +%s.%N)
echo "N=$N loaded in $(echo "$T1 - $T0" | bc) s"
sleep 5
echo "RSS: $(grep VmRSS /proc/$P/status)"
kill -TERM $P; wait $P; echo exit=$?
rm -rf $H
