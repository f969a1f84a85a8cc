#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks use.
# Idempotent: packages already present are left alone, and nothing is fetched when
# everything is installed.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format clang-tidy libclang-rt-14-dev
  # libraries
  libgtest-dev libgmock-dev libbenchmark-dev
  libiso9660-dev libpugixml-dev zlib1g-dev libminizip-dev libssl-dev libcrypt-dev
  ntfs-3g-dev libblkid-dev libudev-dev libcli11-dev nlohmann-json3-dev
  # the window: Qt 6 (Widgets, Svg, Multimedia, Test), the xcb platform plugin, and
  # an X server, a fixed font and the desktop file checkers for its tests
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev qt6-qpa-plugins xvfb xauth fonts-dejavu-core
  desktop-file-utils appstream
  # the end-to-end test that types into the real window: XTEST and xwininfo
  libxtst6 x11-utils
  # real components the tests and benchmarks drive
  xorriso ntfs-3g syslinux syslinux-common mtools dosfstools fdisk util-linux
  qemu-system-x86 busybox-static cpio zip unzip tar gzip shellcheck hyperfine time
  libxml2-utils openssl python3
  # the Debian package and its checks: the manual pages' compiler, dpkg-shlibdeps
  # and file for cpack's Depends, and the package's linter and pager
  scdoc dpkg-dev file lintian man-db
  # the package's own Depends, which its e2e test checks are installed: the writer
  # runs through pkexec, whose policy daemon is polkitd
  pkexec polkitd
  # the e2e test of the window's write through pkexec: a system bus of its own where
  # none runs (dbus-daemon, its system bus configuration, dbus-send), a user of its
  # own (useradd) whom xhost lets onto the X server
  dbus passwd x11-xserver-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#packages[@]} packages present"
  exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
