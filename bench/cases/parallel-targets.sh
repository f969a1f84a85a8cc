# Four image targets written by one command, all at once, against the same four
# written by four commands one after the other, for a 1 GiB ISO in the newer
# layout. On this machine's one disk the ratio stays near 1; with sticks on
# separate USB ports the parallel write is what gains.
describe="1 GiB ISO: brevane-cli write with four --image vs four brevane-cli write --image in turn"
setup() {
  mkdir -p "$WORK/tree/system/base"
  head -c 8M /dev/urandom >"$WORK/tree/system/kernel"
  head -c 2M /dev/urandom >"$WORK/tree/system/ramdisk.dok"
  printf 'Halvern R82.10\n' >"$WORK/tree/system/base/VERSION"
  printf 'AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n' >"$WORK/tree/system/base/SETUP"
  head -c 1014M /dev/urandom >"$WORK/tree/payload.bin"
  xorriso -outdev "$WORK/release.iso" -map "$WORK/tree" / -commit >/dev/null 2>&1
  rm -rf "$WORK/tree"
}
prepare="rm -f '$WORK'/stick*.img && sync"
cli="'$BIN/src/cli/brevane-cli' write --iso '$WORK/release.iso' --yes"
ours="$cli --image '$WORK/stick1.img' --image '$WORK/stick2.img' --image '$WORK/stick3.img' --image '$WORK/stick4.img'"
theirs="for n in 1 2 3 4; do $cli --image '$WORK/stick'\$n.img || exit 1; done"
# One target alone, for the memory one job takes (bench/parallel_targets.sh).
one="$cli --image '$WORK/stick1.img'"
