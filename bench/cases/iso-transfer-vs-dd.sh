# The ISO transfer stage copying a 2 GiB image onto a formatted image-file target
# (then written through with fsync, as the job's end does), against dd of the same
# image into a plain file on the same disk.
describe="2 GiB ISO onto an image-file stick: IsoCopyWorker vs dd bs=4M conv=fsync"
setup() {
  mkdir -p "$WORK/tree"
  head -c 2147483648 /dev/urandom > "$WORK/tree/payload.bin"
  xorriso -outdev "$WORK/release.iso" -map "$WORK/tree" / -commit >/dev/null 2>&1
  rm -rf "$WORK/tree"
}
# A fresh 3 GiB stick each run (a file whose blocks are already allocated would
# be faster to write than the new file dd gets), and no writeback left over.
prepare="rm -f '$WORK/stick.img' && '$BIN/bench/brevane_bench_format_image' '$WORK/stick.img' 3221225472 >/dev/null && rm -f '$WORK/dd.img' && sync"
ours="'$BIN/bench/brevane_bench_iso_copy' '$WORK/stick.img' '$WORK/release.iso'"
theirs="dd if='$WORK/release.iso' of='$WORK/dd.img' bs=4M conv=fsync status=none"
