# The ISO transfer stage copying a 2 GiB image onto a formatted image-file target,
# against ntfscp into a volume of the same size made by mkntfs with the same
# options; both written through to the disk at the end.
describe="2 GiB ISO onto an image-file stick: IsoCopyWorker vs ntfscp + sync"
setup() {
  mkdir -p "$WORK/tree"
  head -c 2147483648 /dev/urandom > "$WORK/tree/payload.bin"
  xorriso -outdev "$WORK/release.iso" -map "$WORK/tree" / -commit >/dev/null 2>&1
  rm -rf "$WORK/tree"
}
prepare="rm -f '$WORK/stick.img' && '$BIN/bench/brevane_bench_format_image' '$WORK/stick.img' 3221225472 >/dev/null && rm -f '$WORK/volume.img' && truncate -s 3220176896 '$WORK/volume.img' && mkntfs -Q -F -q -s 512 -p 2048 -H 255 -S 63 '$WORK/volume.img' >/dev/null 2>&1 && sync"
ours="'$BIN/bench/brevane_bench_iso_copy' '$WORK/stick.img' '$WORK/release.iso'"
theirs="ntfscp '$WORK/volume.img' '$WORK/release.iso' release.iso && sync '$WORK/volume.img'"
