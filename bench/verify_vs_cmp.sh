#!/usr/bin/env bash
# The read-back check of `brevane-cli write --verify` against cmp of the same file
# read back from the same disk with a cold cache.
#
#   sudo bash bench/verify_vs_cmp.sh        (BENCH_RUNS=3 by default)
#
# Each run writes a 2 GiB ISO (newer layout) to a new image file with --verify and
# times the step "Verifying" from its line to its completion line (this includes
# writing out what was still cached and dropping the cache). Then, on the image the
# run made, with every cache dropped: `cmp ISO COPY` of the ISO against its copy on
# the volume (mounted read-only with ntfs-3g over a loop device), and `cat COPY`
# alone. Needs root (loop devices, drop_caches). Prints each run and the medians.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${BENCH_RUNS:-3}

cmake --preset release >/dev/null
cmake --build --preset release --target brevane-cli >/dev/null
bin="$root/build/release/src/cli/brevane-cli"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/brevane-verify-XXXXXX")
loop=""
cleanup() {
  mountpoint -q "$work/mnt" 2>/dev/null && umount "$work/mnt"
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/mnt"
bash bench/make_release_iso.sh "$work/release.iso" 2037

cold() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}
seconds() {  # runs "$@", prints its wall time
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  python3 -c "print(f'{$end - $start:.3f}')"
}

verify_times=() cmp_times=() cat_times=()
for i in $(seq "$runs"); do
  rm -f "$work/stick.img"
  cold
  "$bin" write --iso "$work/release.iso" --image "$work/stick.img" --yes --verify |
    python3 -u -c 'import sys, time
for line in sys.stdin: print(f"{time.monotonic():.3f} {line}", end="")' >"$work/log"
  verify=$(python3 - "$work/log" <<'PY'
import sys
start = end = None
for line in open(sys.argv[1]):
    stamp, text = line.split(" ", 1)
    if text.startswith("Step 4: Verifying"): start = float(stamp)
    if text.startswith("4. Verifying: Completed"): end = float(stamp)
print(f"{end - start:.3f}")
PY
)
  loop=$(losetup --find --show --read-only -o 1048576 "$work/stick.img")
  ntfs-3g -o ro "$loop" "$work/mnt"
  cold
  cmp_s=$(seconds cmp "$work/release.iso" "$work/mnt/release.iso")
  cold
  cat_s=$(seconds sh -c "cat '$work/mnt/release.iso' >/dev/null")
  umount "$work/mnt"
  losetup -d "$loop"
  loop=""
  echo "run $i: verify ${verify}s  cmp ${cmp_s}s  cat ${cat_s}s"
  verify_times+=("$verify") cmp_times+=("$cmp_s") cat_times+=("$cat_s")
done

python3 - "${verify_times[*]}" "${cmp_times[*]}" "${cat_times[*]}" <<'PY'
import statistics, sys
v, c, k = (statistics.median(map(float, a.split())) for a in sys.argv[1:4])
print(f"median: verify {v:.2f}s  cmp {c:.2f}s  cat {k:.2f}s  verify/cmp {v / c:.2f}  verify/cat {v / k:.2f}")
PY
