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

for program in talu talu-device quillon icacls; do
    [[ -x "$prefix/bin/$program" ]] || fail "bin/$program missing"
done
for file in share/applications/talu.desktop lib/systemd/user/talu.service lib/systemd/system/talu.service \
    etc/talu/icacls.conf; do
    [[ -f "$prefix/$file" ]] || fail "$file missing"
done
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
done

if command -v systemd-analyze >/dev/null; then
    chmod 700 "$runtime"
    out=$(systemd-analyze verify --man=no "$prefix/lib/systemd/system/talu.service" 2>&1) || fail "system unit: $out"
    [[ -z "$out" ]] || fail "system unit: $out"
    out=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user verify --man=no "$prefix/lib/systemd/user/talu.service" 2>&1) ||
        fail "user unit: $out"
    [[ -z "$out" ]] || fail "user unit: $out"
fi
echo "install test: passed"
