#!/usr/bin/env bash
# An ISO of a release the tool recognises, in the newer layout (copied onto the
# stick as one file), whose payload is one file of random data: the input of the
# benchmarks that write whole sticks.
#
#   bench/make_release_iso.sh OUT.iso PAYLOAD_MIB
set -euo pipefail
(($# == 2)) || { echo "usage: $0 OUT.iso PAYLOAD_MIB" >&2; exit 2; }
out=$1
payload_mib=$2
tree=$(mktemp -d "$(dirname "$out")/release-tree-XXXXXX")
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/system/base"
head -c 8M /dev/urandom >"$tree/system/kernel"
head -c 2M /dev/urandom >"$tree/system/ramdisk.dok"
printf 'Halvern R82.10\n' >"$tree/system/base/VERSION"
printf 'AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n' >"$tree/system/base/SETUP"
head -c "${payload_mib}M" /dev/urandom >"$tree/payload.bin"
xorriso -outdev "$out" -map "$tree" / -commit >/dev/null 2>&1
