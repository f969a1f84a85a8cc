# Copying a 1 GiB file into a folder through HostFileSystem::copyIn, against cp.
describe="1 GiB host file copied into a folder: copyIn vs cp"
setup() {
  head -c 1073741824 /dev/urandom > "$WORK/source.bin"
  mkdir -p "$WORK/out"
}
prepare="rm -f '$WORK/out/copy.bin'"
ours="'$BIN/bench/brevane_bench_copy_in' '$WORK/source.bin' '$WORK/out' copy.bin"
theirs="cp '$WORK/source.bin' '$WORK/out/copy.bin'"
