# Copying a 1 GiB host file into the NTFS volume of an image file (libntfs-3g in
# user space, 4 MiB blocks, preallocated), against ntfscp into the same kind of
# volume (2 GiB, made by mkntfs with the same options, at the start of a file).
describe="1 GiB host file into an NTFS volume: NtfsVolume::copyIn vs ntfscp"
setup() {
  head -c 1073741824 /dev/urandom > "$WORK/source.bin"
}
prepare="'$BIN/bench/brevane_bench_format_image' '$WORK/stick.img' 2148532224 >/dev/null && rm -f '$WORK/volume.img' && truncate -s 2G '$WORK/volume.img' && mkntfs -Q -F -q -s 512 -p 2048 -H 255 -S 63 '$WORK/volume.img' >/dev/null 2>&1"
ours="'$BIN/bench/brevane_bench_ntfs_copy_in' '$WORK/stick.img' '$WORK/source.bin' image.iso"
theirs="ntfscp '$WORK/volume.img' '$WORK/source.bin' image.iso"
