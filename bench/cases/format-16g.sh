# Quick-formatting a 16 GiB image file as a stick (sparse file, MBR, NTFS built
# by mkntfs in a scratch file and copied in), against mkntfs alone on a 16 GiB file.
describe="16 GiB image file formatted as a stick vs mkntfs -Q on a bare 16 GiB file"
setup() { :; }
prepare="rm -f '$WORK/stick.img' '$WORK/bare.img'"
ours="'$BIN/bench/brevane_bench_format_image' '$WORK/stick.img' 17179869184"
theirs="truncate -s 16G '$WORK/bare.img' && mkntfs -Q -F -q -s 512 -p 2048 -H 255 -S 63 -L BENCH '$WORK/bare.img'"
