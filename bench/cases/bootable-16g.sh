# Making a 16 GiB image file a bootable stick from an image with its own kernel and
# ramdisk (release detection, format, boot loader, k-dok, r-dok, menu), against the
# distribution's tools doing the like on FAT: mkfs.fat, syslinux --install and mcopy.
describe="16 GiB image made a bootable stick vs mkfs.fat + syslinux --install + mcopy"
setup() {
  mkdir -p "$WORK/tree/system/base"
  head -c 8M /dev/urandom >"$WORK/tree/system/kernel"
  head -c 2M /dev/urandom >"$WORK/tree/system/ramdisk.dok"
  printf 'Halvern R82.10\n' >"$WORK/tree/system/base/VERSION"
  xorriso -outdev "$WORK/image.iso" -map "$WORK/tree" / -commit >/dev/null 2>&1
}
prepare="rm -f '$WORK/stick.img' '$WORK/bare.img'"
ours="'$BIN/tests/e2e/brevane_e2e_make_stick' '$WORK/image.iso' '$WORK/stick.img' 17179869184"
theirs="truncate -s 16G '$WORK/bare.img' && mkfs.fat -F 32 '$WORK/bare.img' >/dev/null && MTOOLS_SKIP_CHECK=1 syslinux --install '$WORK/bare.img' && MTOOLS_SKIP_CHECK=1 mcopy -i '$WORK/bare.img' '$WORK/tree/system/kernel' ::k-dok && MTOOLS_SKIP_CHECK=1 mcopy -i '$WORK/bare.img' '$WORK/tree/system/ramdisk.dok' ::r-dok"
