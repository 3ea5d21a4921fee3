#!/usr/bin/env bash
# The Windows build with the site's 32-bit automaton libraries, under Wine.
# This machine's kernel runs no 32-bit code, so the run happens in a QEMU
# guest (Debian's kernel, TCG) whose root is a Debian system with Wine's
# 32-bit half (wine32), shared read-only; the trees come in at their own
# paths, and a work folder is shared writable. Wine's prefix is made in the
# guest once per machine (about two minutes under emulation) and cached.
# Usage: host32.sh WINDOWS-BUILD-DIR LINUX-BUILD-DIR (with cvd-sim built)
#        host32.sh --prefix-only   (makes the cached prefix, if there is none)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
prefix_only=
if [ "${1:-}" = --prefix-only ]; then
  prefix_only=1
else
  windows_build=$(cd "$1" && pwd)
  linux_build=$(cd "$2" && pwd)
fi
# shellcheck source=scripts/lib/packages.sh
. "$repo/scripts/lib/packages.sh"
# shellcheck source=scripts/lib/chroot.sh
. "$repo/scripts/lib/chroot.sh"
# shellcheck source=scripts/lib/guest.sh
. "$repo/scripts/lib/guest.sh"
# shellcheck source=scripts/lib/windows.sh
. "$repo/scripts/lib/windows.sh"

ensure_packages "${DRIVER_TEST_PACKAGES[@]}"
root_tarball=$(wine32_root_tarball)
# Keyed by its root and its recipe: the functions that make a prefix, and
# where the guest leads its COM ports.
recipe=$( { declare -f wine_prefix_make wine_prefix_use wine_ports_set; grep '^port_dir=' "$here/guest32.sh"; } |
  sha256sum | cut -c1-8)
prefix_cache=$CHROOT_CACHE/wine32-prefix-$(basename "$root_tarball" .tar)-$recipe.tar.zst
[ -z "$prefix_only" ] || [ ! -f "$prefix_cache" ] || exit 0
kernel=$(guest_kernel)

work=$(mktemp -d /var/tmp/cvd-host32.XXXXXX)
root=$work/root
share=$work/share
qemu_pid=
# Each step of the cleanup runs whatever the one before it found: the bind
# mounts go before the tree, and the tree (a whole Debian root, about 1 GB)
# is never left in /var/tmp.
cleanup() {
  guest_stop "$qemu_pid"
  local tree
  for tree in ${linux_build:+"$linux_build"} "$repo"; do
    if mountpoint -q "$root$tree"; then umount "$root$tree" || umount -l "$root$tree" || true; fi
  done
  rm -rf --one-file-system "$work" || true
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The work folder appears in the guest at its own path too.
mkdir -p "$root" "$share" "$root$share"
tar -xf "$root_tarball" -C "$root"
for tree in "$repo" ${linux_build:+"$linux_build"}; do
  mkdir -p "$root$tree"
  mountpoint -q "$root$tree" || mount --bind -o ro "$tree" "$root$tree"
done
if [ -z "$prefix_only" ]; then
  # The Windows build's programs and libraries, copied as they are now: Wine
  # runs no code from the root's share (not mapped executable there), and the
  # next stages of a CI run rebuild the Windows tree while the guest runs.
  mkdir -p "$share/bin"
  (cd "$windows_build/bin" && cp -r ./*.dll ./*.exe platforms styles "$share/bin/")
  printf 'REPO=%s\nSIM=%s\n' "$repo" "$linux_build/bin/cvd-sim" >"$share/env"
else
  printf 'REPO=%s\n' "$repo" >"$share/env"
fi
guest_initramfs "$kernel" "$work"

# boot: runs guest32.sh in the guest, its lines shown as they come.
# qemu64 with the SSE levels Debian's Wine takes: this QEMU's "max" model
# faults in Wine's 64-bit system calls under Debian 12's kernel. Two vCPUs:
# Wine runs a server and a process or two beside the program.
boot() {
  local started=$SECONDS
  : >"$work/console"
  timeout 1500 qemu-system-x86_64 -accel tcg -cpu qemu64,+ssse3,+sse4.1,+sse4.2,+popcnt,+cx16,+lahf-lm -smp 2 -m 2048 \
    -nodefaults -display none -no-reboot -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.gz" \
    -append "quiet panic=-1 rdinit=/init cvd_guest=$here/guest32.sh cvd_work=$share cvd_keep=$repo${linux_build:+,$linux_build}" \
    -fsdev local,id=host,path="$root",readonly=on,security_model=none,multidevs=remap \
    -device virtio-9p-pci,fsdev=host,mount_tag=host \
    -fsdev local,id=work,path="$share",security_model=none,multidevs=remap \
    -device virtio-9p-pci,fsdev=work,mount_tag=work \
    -device virtio-serial-pci -chardev file,id=console,path="$work/console" -device virtconsole,chardev=console \
    -serial null &
  qemu_pid=$!
  tail -n +1 -f --pid="$qemu_pid" "$work/console" | grep --line-buffered -v -e '^\[ ' -e fixme || true
  wait "$qemu_pid" || true
  qemu_pid=
  echo "(the guest ran for $((SECONDS - started)) s)"
}

if [ -f "$prefix_cache" ]; then
  tar -C "$share" --zstd -xf "$prefix_cache"
else
  echo "Making a Wine prefix in the guest (once per machine, some minutes under emulation) ..."
  boot
  # A guest stopped at its time-out leaves a prefix half made: only one
  # whose making ended well is kept.
  if ! grep -q '^RESULT 0 failures' "$work/console" || [ ! -f "$share/prefix/system.reg" ]; then
    echo "The guest made no whole Wine prefix." >&2
    exit 1
  fi
  tar -C "$share" --zstd -cf "$prefix_cache.part" prefix && mv "$prefix_cache.part" "$prefix_cache"
fi
[ -z "$prefix_only" ] || exit 0
boot
grep -q '^RESULT 0 failures' "$work/console"
