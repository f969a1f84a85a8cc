# The same copy into an NTFS volume, against cp onto the host's own file system.
describe="1 GiB host file into an NTFS volume: NtfsVolume::copyIn vs cp"
setup() {
  head -c 1073741824 /dev/urandom > "$WORK/source.bin"
  mkdir -p "$WORK/out"
}
prepare="'$BIN/bench/brevane_bench_format_image' '$WORK/stick.img' 2148532224 >/dev/null && rm -f '$WORK/out/image.iso'"
ours="'$BIN/bench/brevane_bench_ntfs_copy_in' '$WORK/stick.img' '$WORK/source.bin' image.iso"
theirs="cp '$WORK/source.bin' '$WORK/out/image.iso'"
