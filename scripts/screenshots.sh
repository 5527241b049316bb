#!/usr/bin/env bash
# Screenshots for the README: starts Talu with a real window on a virtual
# display (Xvfb), feeds it a few devices with talu-device and saves PNGs into
# docs/: the window in German and in English, the row popup, the grid
# filtered by a search, the status bar with a sender of another key phrase,
# a device's history, the column dialog, the network, database, notification and actions settings in both
# languages, the help window, and the tray (under a window manager with a
# notification area) with a balloon and its menu. Ends Talu with its Quit
# shortcut.
#
# Uses its own HOME and ports, so a running Talu is not disturbed. As root
# it runs in a mount namespace of its own with the installed program in
# /opt/talu and the home /home/operator, so the pictures show the paths an
# operator sees, not those of the build machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" screenshots

build="${TALU_BUILD_DIR:-$root/build/release}"
if [[ -z "${TALU_BUILD_DIR:-}" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTALU_BUILD_TESTS=OFF -DTALU_BUILD_BENCH=OFF >/dev/null
    # All of it: as root the pictures are taken from the installed program.
    cmake --build "$build"
fi
talu="$build/app/talu"
device="$build/tools/talu-device/talu-device"
out="$root/docs"
mkdir -p "$out"

neutral=
if [[ $(id -u) -eq 0 && -z "${TALU_SCREENSHOT_NAMESPACE:-}" ]] && command -v unshare >/dev/null; then
    TALU_SCREENSHOT_NAMESPACE=1 TALU_BUILD_DIR="$build" exec unshare --mount --propagation private "$0" "$@"
fi
if [[ -n "${TALU_SCREENSHOT_NAMESPACE:-}" ]]; then
    mount -t tmpfs -o mode=0755 tmpfs /home
    mount -t tmpfs -o mode=0755 tmpfs /opt
    cmake --install "$build" --prefix /opt/talu >/dev/null
    talu=/opt/talu/bin/talu
    device=/opt/talu/bin/talu-device
    neutral=/home/operator
fi

work=$(mktemp -d)
xvfb_pid=""
talu_pid=""
echo_pid=""
wm_pid=""
cleanup() {
    [[ -n "$talu_pid" ]] && kill "$talu_pid" 2>/dev/null || true
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n "$echo_pid" ]] && kill "$echo_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [[ -n "$neutral" ]]; then
    export HOME=$neutral XDG_CONFIG_HOME=$neutral/.config XDG_DATA_HOME=$neutral/.local/share XDG_RUNTIME_DIR="$work/run"
else
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
fi
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kestrova GmbH" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# The help window's browser does not run its sandbox as root.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1

# Below the range the system hands out for outgoing connections (32768 up).
port=$((20000 + RANDOM % 12000))
hex() { printf '%X' "$1"; }

# The public address lookup of the network settings asks a local echo page.
echo_port=$((port + 5))
printf 'HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>Current IP Address: 203.0.113.10</body></html>' >"$work/echo.http"
socat "TCP-LISTEN:$echo_port,bind=127.0.0.1,reuseaddr,fork" "SYSTEM:cat '$work/echo.http'" &
echo_pid=$!
cat > "$XDG_CONFIG_HOME/Kestrova GmbH/TALU.conf" <<CONF
[Main]
Caption=Talu Leitstelle
ShowInTray=True

[Network]
PublicIPAddress=203.0.113.10
LocalIPAddress=127.0.0.1
PublicIPLookup1=http://127.0.0.1:$echo_port/
PublicIPLookup2=http://127.0.0.1:$echo_port/ia_dt.php
Port=$(hex "$port")
AnswerPort=$(hex $((port + 1)))
CallBackPort=$(hex $((port + 2)))

[MirrorServer]
LocalPort=$(hex $((port + 3)))
RemotePort=$(hex $((port + 4)))

[Notifications]
PushOverID=u7kq3c9x2mfa8wz4ne6tb5hr1gjdy0
NotifyOnOverdueDevices=True
NotifyOnMirrorServerProblems=True

[PushOver]
ApiUrl=http://127.0.0.1:1

[Actions]
ExportCSV=True
UpdateBat=True

[DataBase]
Mode=Access
FileName=$XDG_DATA_HOME/talu-screenshots.db

[Grid]
SortOrder=LastUpdate desc
CONF

# A month of history for one device, as a running Talu would have written it
# (the table is the one Talu makes): reports per day, an overdue spell, an
# address and a network change.
history_sql="CREATE TABLE IF NOT EXISTS TALU_History (Id INTEGER PRIMARY KEY AUTOINCREMENT, SerialNumber TEXT NOT NULL, ChangedAt DATETIME NOT NULL, Kind TEXT NOT NULL, OldValue TEXT, NewValue TEXT);"
for day in $(seq 29 -1 1); do
    [[ $day -ge 11 && $day -le 13 ]] && continue
    history_sql+="INSERT INTO TALU_History (SerialNumber, ChangedAt, Kind, OldValue, NewValue) VALUES ('10473521', '$(date -d "-$day days" '+%Y-%m-%d') 23:50:00', 'Contacts', '', '$((90 + (day * 37) % 60))');"
done
history_sql+="INSERT INTO TALU_History (SerialNumber, ChangedAt, Kind, OldValue, NewValue) VALUES ('10473521', '$(date -d '-10 days' '+%Y-%m-%d') 08:12:40', 'Recovered', '$(date -d '-14 days' '+%Y-%m-%d') 17:03:11', '$(date -d '-10 days' '+%Y-%m-%d') 08:12:40');"
history_sql+="INSERT INTO TALU_History (SerialNumber, ChangedAt, Kind, OldValue, NewValue) VALUES ('10473521', '$(date -d '-10 days' '+%Y-%m-%d') 08:12:40', 'Address', '10.20.4.17', '10.20.9.201');"
history_sql+="INSERT INTO TALU_History (SerialNumber, ChangedAt, Kind, OldValue, NewValue) VALUES ('10473521', '$(date -d '-21 days' '+%Y-%m-%d') 14:40:02', 'Network', 'LAN', 'GPRS');"
sqlite3 "$XDG_DATA_HOME/talu-screenshots.db" "$history_sql"

# A free display number.
display=99
while [[ -e "/tmp/.X11-unix/X$display" || -e "/tmp/.X$display-lock" ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do [[ -S "/tmp/.X11-unix/X$display" ]] && break; sleep 0.1; done

"$talu" >"$work/talu.out" 2>"$work/talu.err" &
talu_pid=$!
for _ in $(seq 100); do grep -q "Data folder" "$work/talu.out" 2>/dev/null && break; sleep 0.2; done

send() {
    "$device" report --port "$port" --udp --timeout 3000 "$@" >/dev/null 2>&1 || true
    sleep 0.3
}
send --serial 10473521 --name "Hauptwache Nord" --network GPRS --target "TX-2000"
send --serial 10473522 --name "Umspannwerk Ost" --network LAN --target "TX-2000 Compact"
send --serial 20881004 --name "Klinikum Süd, Haus C" --network GPRS --target "TX-3100" --firmware 6.02
send --serial 20881017 --name "Wasserwerk & Pumpstation" --network LAN --target "TX-3100" --firmware 6.02
send --serial 31220045 --name "Feuerwache 4" --network GPRS --target "TX-2000" --gsm "+4915112345678"

window=""
for _ in $(seq 50); do
    window=$(xdotool search --onlyvisible --name "^Talu Leitstelle" 2>/dev/null | head -1 || true)
    [[ -n "$window" ]] && break
    sleep 0.2
done
[[ -n "$window" ]] || { echo "The main window did not appear." >&2; cat "$work/talu.err" >&2; exit 1; }
xdotool windowsize "$window" 1240 330
xdotool windowmove "$window" 20 20
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 1

shot() { import -window "$1" "$out/$2"; echo "saved docs/$2"; }

# Opens a dialog by its menu shortcut, saves it and closes it with Escape.
dialog_shot() {
    local keys=$1 title=$2 file=$3 dialog=""
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers "$keys"
    for _ in $(seq 50); do
        dialog=$(xdotool search --onlyvisible --name "^$title" 2>/dev/null | head -1 || true)
        [[ -n "$dialog" ]] && break
        sleep 0.2
    done
    [[ -n "$dialog" ]] || { echo "The dialog \"$title\" did not appear." >&2; exit 1; }
    sleep 1.5  # the network settings look up the public address meanwhile
    shot "$dialog" "$file"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key Escape
    for _ in $(seq 25); do
        xdotool search --onlyvisible --name "^$title" >/dev/null 2>&1 || break
        sleep 0.2
    done
}
shot "$window" window-de.png

xdotool key --clearmodifiers ctrl+2
sleep 0.8
shot "$window" window-en.png

# The row popup of the third row, captured with the window around it.
xdotool key --clearmodifiers ctrl+1
sleep 0.5
xdotool mousemove --window "$window" 260 95 click 3
sleep 0.8
import -window root -crop 1240x330+20+20 +repage "$out/popup.png"
echo "saved docs/popup.png"
xdotool key Escape
sleep 0.5

dialog_shot ctrl+l "Sichtbare Tabellenspalten" columns-dialog.png
dialog_shot ctrl+n "Netzwerk-Einstellungen" settings-network-de.png
dialog_shot ctrl+b "Datenbank-Einstellungen" settings-database-de.png
dialog_shot ctrl+m "Einstellungen für Benachrichtigungen" settings-notifications-de.png
dialog_shot ctrl+k "Aktionen bei Aktualisierung" settings-actions-de.png

xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+2
sleep 0.5
dialog_shot ctrl+n "Network settings" settings-network-en.png
dialog_shot ctrl+b "Database settings" settings-database-en.png
dialog_shot ctrl+m "Notification settings" settings-notifications-en.png
dialog_shot ctrl+k "Actions on updating" settings-actions-en.png

# The grid filtered by a search (Ctrl+F), in English.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+2
sleep 0.5
xdotool key --clearmodifiers ctrl+f
xdotool type --delay 60 "wache"
sleep 0.8
shot "$window" filtered-en.png

# A device's history: the one row of its search, then Enter.
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 60 "10473521"
sleep 0.5
xdotool mousemove --window "$window" 260 75 click 1
sleep 0.3
xdotool key Return
history=""
for _ in $(seq 50); do
    history=$(xdotool search --onlyvisible --name "^History of" 2>/dev/null | head -1 || true)
    [[ -n "$history" ]] && break
    sleep 0.2
done
[[ -n "$history" ]] || { echo "The history dialog did not appear." >&2; exit 1; }
sleep 1
shot "$history" history-en.png
xdotool windowfocus --sync "$history" 2>/dev/null || true
xdotool key Escape
sleep 0.3
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+f Escape
sleep 0.3

# A sender with another key phrase: its reports cannot be read, and the
# status bar says why, beside the counts and the ports.
# The window sits at the bottom of the screen meanwhile, so the tooltip with
# the whole message (the panel is too narrow for it) opens above the bar.
"$device" report --port "$port" --udp --timeout 1000 --phrase "another phrase" --serial 40000001 >/dev/null 2>&1 || true
eval "$(xdotool getdisplaygeometry --shell)"
xdotool windowmove "$window" 20 $((HEIGHT - 330))
sleep 1.5
xdotool mousemove --window "$window" 1000 320
sleep 1.5
import -window root -crop 1240x80+20+$((HEIGHT - 80)) +repage "$out/status-bar-en.png"
echo "saved docs/status-bar-en.png"
xdotool mousemove 0 0
xdotool windowmove "$window" 20 20
sleep 0.5

# The tray. Xvfb alone has no notification area: a window manager with one
# (fluxbox, its toolbar holding only the task list and the tray, no
# wallpaper) takes over the running window, which then goes to the tray when
# minimised. A report there shows a balloon; a right click on the icon opens
# its menu, whose Show brings the window back.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+2
sleep 0.5
mkdir -p "$HOME/.fluxbox"
cat > "$HOME/.fluxbox/init" <<INIT
session.configVersion: 13
session.screen0.workspaces: 1
session.screen0.toolbar.visible: true
session.screen0.toolbar.tools: iconbar, systemtray
session.screen0.toolbar.placement: BottomCenter
session.screen0.toolbar.widthPercent: 100
session.styleFile: /usr/share/fluxbox/styles/Squared_for_Debian
session.styleOverlay: $HOME/.fluxbox/overlay
INIT
echo "background: none" >"$HOME/.fluxbox/overlay"
for file in keys menu apps windowmenu; do : >"$HOME/.fluxbox/$file"; done
fluxbox >/dev/null 2>&1 &
wm_pid=$!
sleep 2
xdotool windowminimize "$window"
icon=""
for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Talu Leitstelle" >/dev/null 2>&1 || {
        # The icon: the program's only small window.
        for id in $(xdotool search --onlyvisible --pid "$talu_pid" 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id")"
            if [[ $WIDTH -le 32 && $HEIGHT -le 32 ]]; then icon="$X $Y $WIDTH $HEIGHT"; break; fi
        done
    }
    [[ -n "$icon" ]] && break
    sleep 0.2
done
[[ -n "$icon" ]] || { echo "The window did not go to the tray." >&2; exit 1; }
read -r icon_x icon_y icon_w icon_h <<<"$icon"
icon_x=$((icon_x + icon_w / 2)) icon_y=$((icon_y + icon_h / 2))
eval "$(xdotool getdisplaygeometry --shell)"
corner="560x210+$((WIDTH - 560))+$((HEIGHT - 210))"
send --serial 10473522 --name "Umspannwerk Ost" --network LAN --target "TX-2000 Compact"
sleep 1.5
import -window root -crop "$corner" +repage "$out/tray-balloon-en.png"
echo "saved docs/tray-balloon-en.png"
sleep 5  # the balloon fades
xdotool mousemove "$icon_x" "$icon_y" click 3
sleep 1
import -window root -crop "$corner" +repage "$out/tray-menu-en.png"
echo "saved docs/tray-menu-en.png"
xdotool key Down Return
for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^Talu Leitstelle" >/dev/null 2>&1 && break
    sleep 0.2
done
xdotool search --onlyvisible --name "^Talu Leitstelle" >/dev/null 2>&1 || { echo "Show in the tray menu did not bring the window back." >&2; exit 1; }
sleep 0.5
# Without the window manager again, as the other pictures were taken.
kill "$wm_pid"
wait "$wm_pid" 2>/dev/null || true
wm_pid=""
sleep 0.5

# The help window with the page of the actions dialog, in German: it shows
# the folders of this installation.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+1
sleep 0.5
xdotool key --clearmodifiers ctrl+k
actions=""
for _ in $(seq 50); do
    actions=$(xdotool search --onlyvisible --name "^Aktionen bei Aktualisierung" 2>/dev/null | head -1 || true)
    [[ -n "$actions" ]] && break
    sleep 0.2
done
[[ -n "$actions" ]] || { echo "The actions dialog did not appear." >&2; exit 1; }
# Its Help button, bottom left.
eval "$(xdotool getwindowgeometry --shell "$actions")"
xdotool mousemove --window "$actions" 50 $((HEIGHT - 19)) click 1
help=""
for _ in $(seq 50); do
    help=$(xdotool search --onlyvisible --name "^TALU Hilfesystem" 2>/dev/null | head -1 || true)
    [[ -n "$help" ]] && break
    sleep 0.2
done
[[ -n "$help" ]] || { echo "The help window did not appear." >&2; exit 1; }
xdotool windowsize "$help" 670 670
sleep 4  # the browser lays out the page
shot "$help" help-window.png
xdotool windowfocus --sync "$actions" 2>/dev/null || true
xdotool key Escape
sleep 0.5

# Quit by the menu's shortcut; Talu shuts down by itself.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 50); do kill -0 "$talu_pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$talu_pid" 2>/dev/null; then
    echo "Talu did not end after Ctrl+Q." >&2
    exit 1
fi
wait "$talu_pid" && echo "Talu ended cleanly." || { echo "Talu ended with $?" >&2; exit 1; }
talu_pid=""
