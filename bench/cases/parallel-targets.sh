# Four image targets written by one command, all at once, against the same four
# written by four commands one after the other, for a 1 GiB ISO in the newer
# layout. On this machine's one disk the ratio stays near 1; with sticks on
# separate USB ports the parallel write is what gains.
describe="1 GiB ISO: brevane-cli write with four --image vs four brevane-cli write --image in turn"
setup() {
  bash bench/make_release_iso.sh "$WORK/release.iso" 1014
}
prepare="rm -f '$WORK'/stick*.img && sync"
cli="'$BIN/src/cli/brevane-cli' write --iso '$WORK/release.iso' --yes --no-verify"
ours="$cli --image '$WORK/stick1.img' --image '$WORK/stick2.img' --image '$WORK/stick3.img' --image '$WORK/stick4.img'"
theirs="for n in 1 2 3 4; do $cli --image '$WORK/stick'\$n.img || exit 1; done"
# One target alone, for the memory one job takes (bench/parallel_targets.sh).
one="$cli --image '$WORK/stick1.img'"
