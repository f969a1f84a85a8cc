# The whole write job from the command line (detection, capacity check, format,
# boot loader and menu, payload, ISO copy, flush) onto a new image file for a 2 GiB
# ISO in the newer layout, against dd of the same ISO into a plain file on the same disk.
describe="2 GiB ISO: brevane-cli write --image vs dd bs=4M conv=fsync"
setup() {
  bash bench/make_release_iso.sh "$WORK/release.iso" 2137
}
# A new image file each run, as dd gets a new file, and no writeback left over.
prepare="rm -f '$WORK/stick.img' '$WORK/dd.img' && sync"
ours="'$BIN/src/cli/brevane-cli' write --iso '$WORK/release.iso' --image '$WORK/stick.img' --yes --no-verify"
theirs="dd if='$WORK/release.iso' of='$WORK/dd.img' bs=4M conv=fsync status=none"
