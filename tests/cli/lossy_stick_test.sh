#!/usr/bin/env bash
# brevane-cli write onto a counterfeit stick: a disk image file on a FUSE file
# system (bench/slow_stick/slow_stick_fs.c) that takes every write once 24 MiB
# were written and keeps none of it. Without flags the write reads the stick back and fails,
# telling the operator not to use it; with --no-verify it does not look and
# "succeeds", which is why the read-back is the default.
#
#   lossy_stick_test.sh BREVANE_CLI SLOW_STICK_FS_C MAKE_RELEASE_ISO
#
# Exits 77 (skipped) where FUSE cannot be built or mounted.
set -euo pipefail
cli=$1
daemon_source=$2
make_iso=$3

skip() {
  echo "skipped: $*"
  exit 77
}
command -v fusermount3 >/dev/null || skip "no fusermount3"
command -v xorriso >/dev/null || skip "no xorriso"
pkg-config --exists fuse3 2>/dev/null || skip "no fuse3 development files"
[[ -e /dev/fuse ]] || skip "no /dev/fuse"

work=$(mktemp -d "${TMPDIR:-/tmp}/lossy-stick-XXXXXX")
daemon=
cleanup() {
  set +e
  if mountpoint -q "$work/mnt"; then fusermount3 -u "$work/mnt" || umount -l "$work/mnt"; fi
  [[ -n $daemon ]] && wait "$daemon" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/mnt" "$work/backing" "$work/home"

# shellcheck disable=SC2046  # pkg-config's words are meant to split
cc -O2 -Wall -Wextra -Werror "$daemon_source" -o "$work/slow_stick_fs" $(pkg-config --cflags --libs fuse3) ||
  skip "slow_stick_fs does not build"
# The write of a 24 MiB payload puts about 49 MiB on the stick, the first 14 MiB
# before the ISO copy: the stick gives out at 24 MiB, in the middle of the copy.
"$work/slow_stick_fs" --backing="$work/backing" --write-rate=4000 --read-rate=4000 --lose-after=$((24 << 20)) \
  -f "$work/mnt" 2>"$work/daemon.log" &
daemon=$!
for _ in $(seq 100); do
  mountpoint -q "$work/mnt" && break
  kill -0 "$daemon" 2>/dev/null || skip "FUSE does not mount here: $(cat "$work/daemon.log")"
  sleep 0.1
done
mountpoint -q "$work/mnt" || skip "FUSE did not mount"

bash "$make_iso" "$work/release.iso" 24
stick=$work/mnt/stick.img
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The write with its arguments; its status, standard output and error in $status, $out.
write() {
  truncate -s 0 "$stick"
  status=0
  out=$(HOME=$work/home XDG_CONFIG_HOME=$work/home "$cli" write --iso "$work/release.iso" --image "$stick" --yes \
    "$@" 2>&1) || status=$?
}

write
[[ $status == 1 ]] || fail "the default write of a lossy stick ended with $status, not 1"
grep -q "Verifying" <<<"$out" || fail "the default write showed no Verifying step"
grep -q "Verification failed: " <<<"$out" || fail "the default write did not say the verification failed"
grep -q "Do not use it" <<<"$out" || fail "the default write did not tell the operator to keep away from the stick"
grep -q "Process has completed successfully" <<<"$out" && fail "the failed write was announced as a success"
[[ $failures == 0 ]] || printf '%s\n' "$out"

write --no-verify
[[ $status == 0 ]] || fail "--no-verify ended with $status: it must not look at the medium"
grep -q "Verifying" <<<"$out" && fail "--no-verify showed a Verifying step"
[[ $failures == 0 ]] || { printf '%s\n' "$out"; exit 1; }
echo "ok"
