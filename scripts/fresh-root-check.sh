#!/usr/bin/env bash
# Checks the Debian package on a fresh Debian 12 root without build tools: the root is made by
# mmdebstrap from Debian's mirror (minbase, plus an X server and a window manager to start the
# program on), the package is installed there with apt-get (with what it depends on, nothing more),
# and the program is started as an ordinary user; its window must come up showing the start page.
# Needs root, mmdebstrap and the Debian mirror; it is run by hand, not by the test command.
#   scripts/fresh-root-check.sh [package.deb]    (without one, scripts/package.sh builds it)
# The root's image is kept in /var/tmp/lanterra-bookworm.tar for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-}
if [[ -z $deb ]]; then
    bash scripts/package.sh
    debs=(build-deb/lanterra_*_amd64.deb)
    deb=${debs[0]}
fi
deb=$(readlink -f "$deb")
image=/var/tmp/lanterra-bookworm.tar
if [[ ! -s $image ]]; then
    mmdebstrap --variant=minbase --include=xvfb,xauth,openbox,xdotool,x11-utils,ca-certificates bookworm \
        "$image" http://deb.debian.org/debian
fi

root=$(mktemp -d /var/tmp/lanterra-root.XXXXXX)
cleanup() {
    for m in dev/shm dev/pts dev sys proc; do
        mountpoint -q "$root/$m" && umount -l "$root/$m"
    done
    rm -rf "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$image"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount -t devpts devpts "$root/dev/pts" -o newinstance,ptmxmode=0666 || true
mount -t tmpfs tmpfs "$root/dev/shm"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/lanterra.deb"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "== installing $(basename "$deb") on a fresh Debian 12 root"
in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends /tmp/lanterra.deb

failed=0
for tool in cc gcc c++ g++ cmake make; do
    if in_root sh -c "command -v $tool" >/dev/null; then
        echo "FAIL: the root has a build tool: $tool"
        failed=1
    fi
done

in_root useradd -m reader
echo "== starting lanterra as user reader"
caption=$(in_root runuser -u reader -- env HOME=/home/reader LANG=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
        openbox >/dev/null 2>&1 &
        wm=$!
        lanterra >/tmp/lanterra.log 2>&1 &
        app=$!
        for _ in $(seq 1 120); do
            name=$(xdotool search --onlyvisible --name "^Lanterra" getwindowname 2>/dev/null | head -1)
            case $name in *はじめに*) break ;; esac
            sleep 0.5
        done
        echo "$name"
        kill $app 2>/dev/null
        wait $app 2>/dev/null
        kill $wm 2>/dev/null
        wait $wm 2>/dev/null')
echo "window: $caption"
echo "standard error of the program:"
sed 's/^/  /' "$root/tmp/lanterra.log" || true
if [[ $caption != "Lanterra(はじめに)" ]]; then
    echo "FAIL: the window did not show the start page (caption '$caption')"
    failed=1
fi
if ((failed == 0)); then
    echo "ok: installed without build tools and started as an ordinary user"
fi
exit $failed
