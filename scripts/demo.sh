#!/usr/bin/env bash
# The main job, end to end: sets up the machine, builds brevane-cli with the release
# preset (the one program the job needs; no tests or benchmarks), makes a demo
# installation ISO in the newer layout (Debian's current kernel and a tiny
# ramdisk that prints a marker and powers off), writes demo/stick.img from it with
# `brevane-cli write` (a hand-written configuration, entry 2 as the menu's default,
# so the stick installs without a keystroke) and boots that image in qemu on a
# serial console, bounded in time, showing the boot menu and the ramdisk's marker.
#
#   bash scripts/demo.sh          (as root, or with sudo; from anywhere)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
demo="$root/demo"
started=$(date +%s)

bash scripts/setup.sh
cmake --preset release
cmake --build --preset release --target brevane-cli
cli="$root/build/release/src/cli/brevane-cli"

mkdir -p "$demo"
# A configuration in the earlier program's XML layout: qemu's network card has the
# first appliance's MAC address, every other machine gets the catch-all record.
cat >"$demo/appliances.xml" <<'XML'
<config ver="1.0">
	<appliance mac="52:54:00:12:34:56">
		<ipv4>192.168.1.10</ipv4>
		<subnet>255.255.255.0</subnet>
		<default_gw>192.168.1.1</default_gw>
		<interface></interface>
	</appliance>
</config>
XML
rm -f "$demo/stick.img"

echo
echo "== Writing demo/stick.img and booting it in qemu (serial console, at most 120 s)"
python3 tests/e2e/boot_test.py \
  --cli "$cli" --boot-option 2 --write-arg=--config --write-arg="$demo/appliances.xml" \
  --stick "$demo/stick.img" --work "$demo/work" --cache "$demo/cache" --timeout 120

cat <<EOF

== Done in $(($(date +%s) - started)) s
The stick image is $demo/stick.img (the ISO it was made from: $demo/work/image.iso).
Boot it again:    qemu-system-x86_64 -m 512 -nographic -drive file=$demo/stick.img,format=raw
Write a real stick from an ISO (every file on the stick is erased; list the sticks first):
  $cli drives
  sudo $cli write --iso $demo/work/image.iso --device /dev/sdX --config $demo/appliances.xml --boot-option 2
EOF
