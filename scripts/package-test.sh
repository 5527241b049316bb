#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian 12 root (made with
# debootstrap, kept as a base in build/debian12-base and copied for each run),
# runs the installed talu headless there and has it answer a query, then
# purges the package and checks that only the operator's data stays.
#   scripts/package-test.sh [PACKAGE.deb]     default: builds it with scripts/package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" package
package=${1:-$("$root/scripts/package.sh")}
target="$root/build/package-root"
# shellcheck source=scripts/debian-root.sh
source "$root/scripts/debian-root.sh"
fail() { echo "package test: $*" >&2; exit 1; }

mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
    rm -rf "$target"
}
trap cleanup EXIT
fresh_root_with_package "$target" "$package" || fail "installing the package"
for fs in proc dev dev/shm; do
    mount --bind "/$fs" "$target/$fs"
    mounted+=("$target/$fs")
done
in_root() { chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
cp "$root/packaging/check-installed.sh" "$target/tmp/check-installed.sh"

in_root getent passwd talu >/dev/null || fail "no system user talu"
[[ -L "$target/etc/environment.d/60-talu.conf" ]] || fail "no environment file link"

# The installed program, as the system user and as root, from /usr.
in_root su -s /bin/sh talu -c "/tmp/check-installed.sh /usr" || fail "installed talu as talu"
in_root /tmp/check-installed.sh /usr || fail "installed talu as root"
in_root man -w talu talu-device quillon >/dev/null 2>&1 || [[ ! -x "$target/usr/bin/man" ]] || fail "man pages"

# Purge: the package's files go, the operator's data stays.
in_root mkdir -p /var/lib/talu/data
in_root touch /var/lib/talu/data/operator-file
in_root apt-get purge -y -qq talu >/dev/null || fail "purging the package"
for path in /usr/bin/talu /usr/bin/talu-device /usr/libexec/talu /usr/share/talu /etc/talu \
    /etc/environment.d/60-talu.conf /var/lib/talu/environment.d /usr/lib/systemd/system/talu.service; do
    [[ ! -e "$target$path" && ! -L "$target$path" ]] || fail "left after purge: $path"
done
[[ -f "$target/var/lib/talu/data/operator-file" ]] || fail "purge removed the operator's data"
echo "package test: $(basename "$package") installed, answered and purged in a fresh Debian 12 root"
