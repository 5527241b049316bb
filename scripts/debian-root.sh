# Sourced by scripts/package-test.sh and scripts/service-test.sh: a fresh
# Debian 12 root with the package installed. debootstrap makes the base once
# (build/debian12-base); each run works on a copy of it.
#   fresh_root_with_package TARGET PACKAGE.deb
fresh_root_with_package() {
    local target=$1 package=$2
    local base="$root/build/debian12-base"
    local mirror=${TALU_DEBIAN_MIRROR:-http://deb.debian.org/debian}
    if [[ ! -x "$base/usr/bin/apt-get" ]]; then
        rm -rf "$base"
        debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,ca-certificates bookworm "$base" \
            "$mirror" >/dev/null
    fi
    rm -rf "$target"
    cp -a "$base" "$target"
    cp /etc/resolv.conf "$target/etc/resolv.conf"
    cp "$package" "$target/tmp/talu.deb"
    mount --bind /proc "$target/proc"
    mount --bind /dev "$target/dev"
    local status=0
    chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends /tmp/talu.deb" >/dev/null 2>&1 ||
        status=$?
    umount "$target/proc" "$target/dev"
    return "$status"
}
