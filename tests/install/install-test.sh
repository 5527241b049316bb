#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what arrives there;
# systemd, where present, must accept the service units without a complaint.
#   install-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/talu install XXXXXX")
runtime=$(mktemp -d)
trap 'rm -rf "$prefix" "$runtime"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Commands on the PATH; the helpers that are no commands and the data apart.
for program in bin/talu bin/talu-device libexec/talu/quillon libexec/talu/icacls; do
    [[ -x "$prefix/$program" ]] || fail "$program missing"
done
for program in quillon icacls; do
    [[ ! -e "$prefix/bin/$program" ]] || fail "bin/$program is on the PATH"
done
for file in share/applications/talu.desktop lib/systemd/user/talu.service lib/systemd/system/talu.service \
    etc/talu/icacls.conf share/talu/Help.zip share/talu/Hilfe.zip share/talu/Update.wav \
    share/man/man1/talu.1.gz share/man/man1/talu-device.1.gz share/man/man8/quillon.8.gz \
    lib/sysusers.d/talu.conf share/doc/talu/copyright share/doc/talu/changelog.gz; do
    [[ -f "$prefix/$file" ]] || fail "$file missing"
done
[[ ! -e "$prefix/bin/Help.zip" ]] || fail "help archives in bin/"
# A sound a player takes: RIFF/WAVE, PCM.
[[ "$(head -c 4 "$prefix/share/talu/Update.wav")" == RIFF ]] || fail "Update.wav is no WAV file"
if [[ -f "$source/shell/views/icons/talu.svg" ]]; then
    [[ -f "$prefix/share/icons/hicolor/scalable/apps/talu.svg" ]] || fail "icon missing"
fi

# The installed files name the installed program, also under a prefix with a blank.
grep -qxF "Exec=\"$prefix/bin/talu\"" "$prefix/share/applications/talu.desktop" || fail "desktop entry Exec"
for unit in user system; do
    file="$prefix/lib/systemd/$unit/talu.service"
    grep -qxF "ExecStart=\"$prefix/bin/talu\" --headless" "$file" || fail "$unit unit ExecStart"
    grep -qxF "Restart=on-failure" "$file" || fail "$unit unit Restart"
    grep -qxF "KillSignal=SIGTERM" "$file" || fail "$unit unit KillSignal"
    grep -qxF "Type=notify" "$file" || fail "$unit unit Type"
    grep -q "^WatchdogSec=" "$file" || fail "$unit unit WatchdogSec"
done

# The installed program runs from its installed paths and finds its data.
"$source/packaging/check-installed.sh" "$prefix" >/dev/null || fail "installed talu"

if command -v systemd-analyze >/dev/null; then
    chmod 700 "$runtime"
    out=$(systemd-analyze verify --man=no "$prefix/lib/systemd/system/talu.service" 2>&1) || fail "system unit: $out"
    [[ -z "$out" ]] || fail "system unit: $out"
    out=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user verify --man=no "$prefix/lib/systemd/user/talu.service" 2>&1) ||
        fail "user unit: $out"
    [[ -z "$out" ]] || fail "user unit: $out"
fi
echo "install test: passed"
