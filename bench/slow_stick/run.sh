#!/usr/bin/env bash
# The write job onto an emulated slow USB stick: a loop device over a file served
# by slow_stick_fs (writes at 10 MiB/s, reads at 30 MiB/s), described as a
# removable USB disk in a fake sysfs tree so that `brevane-cli write --device`
# takes it. For each run it reports the whole job's wall time and the time from
# the ISO step's 100 % line to the end of the process: the final flush that a
# page-cache-filled copy leaves behind.
#
#   bench/slow_stick/run.sh [options] BIN_A [BIN_B]
#
#   BIN_A, BIN_B          paths to brevane-cli built with -DBREVANE_TEST_SWITCHES=ON; with
#                         two, the runs alternate A, B, A, B...
#                         and the B/A ratio of the medians is printed
#   --runs N              runs of each binary (default 2)
#   --stick-size SIZE     the stick's size, as truncate takes it (default 1G)
#   --iso-mib N           the random payload in the test ISO, in MiB (default 256)
#   --write-rate MIB_S    the stick's write rate (default 10)
#   --read-rate MIB_S     the stick's read rate (default 30)
#   --logs DIR            keep every run's timestamped output in DIR
#   --backing-dir DIR     where the stick's sparse file lives (default /dev/shm, so
#                         that the host's own disk adds no flush time of its own)
#
# Root only: it attaches loop devices, mounts FUSE and drops the page cache.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
runs=2
stick_size=1G
iso_mib=256
write_rate=10
read_rate=30
logs=
backing_parent=/dev/shm
bins=()

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit "${1:-2}"
}
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --stick-size) stick_size=$2; shift 2 ;;
    --iso-mib) iso_mib=$2; shift 2 ;;
    --write-rate) write_rate=$2; shift 2 ;;
    --read-rate) read_rate=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    --backing-dir) backing_parent=$2; shift 2 ;;
    -h | --help) usage 0 ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) bins+=("$(realpath "$1")"); shift ;;
  esac
done
((${#bins[@]} >= 1 && ${#bins[@]} <= 2)) || usage
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "--runs takes a positive count" >&2; exit 2; }
for bin in "${bins[@]}"; do
  [[ -x $bin ]] || { echo "$bin is not an executable" >&2; exit 2; }
  # The fake tree that makes the loop device a USB stick is named by --sysfs-root,
  # which only builds configured with -DBREVANE_TEST_SWITCHES=ON have.
  "$bin" drives --sysfs-root /nonexistent >/dev/null 2>&1 || {
    echo "$bin lacks --sysfs-root: build it with -DBREVANE_TEST_SWITCHES=ON (as the debug preset does)" >&2
    exit 2
  }
done
((EUID == 0)) || { echo "run as root: loop devices, FUSE and drop_caches need it" >&2; exit 2; }

need=()
command -v fusermount3 >/dev/null || need+=(fuse3)
pkg-config --exists fuse3 2>/dev/null || need+=(libfuse3-dev pkg-config)
command -v xorriso >/dev/null || need+=(xorriso)
command -v cc >/dev/null || need+=(gcc)
if ((${#need[@]})); then
  apt-get -o DPkg::Lock::Timeout=900 install -y "${need[@]}" >&2
fi

work=
backing=
mnt=
daemon=
loop=
cleanup() {
  local status=$?
  set +e
  [[ -n $loop ]] && losetup -d "$loop"
  if [[ -n $mnt ]] && mountpoint -q "$mnt"; then
    fusermount3 -u "$mnt" || umount -l "$mnt"
  fi
  if [[ -n $daemon ]]; then
    # The unmount ends the daemon; it is only killed when that did not happen.
    for _ in $(seq 50); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
  fi
  [[ -n $backing ]] && rm -rf "$backing"
  [[ -n $work ]] && rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

work=$(mktemp -d "${TMPDIR:-/var/tmp}/slow-stick-XXXXXX")
backing=$(mktemp -d "$backing_parent/slow-stick-XXXXXX")
mnt=$work/mnt
mkdir "$mnt" "$work/sys"
[[ -z $logs ]] || mkdir -p "$logs"

# shellcheck disable=SC2046  # pkg-config's words are meant to split
cc -O2 -Wall -Wextra -Werror "$here/slow_stick_fs.c" -o "$work/slow_stick_fs" $(pkg-config --cflags --libs fuse3)
"$work/slow_stick_fs" --backing="$backing" --write-rate="$write_rate" --read-rate="$read_rate" -f "$mnt" \
  2>"$work/daemon.log" &
daemon=$!
for _ in $(seq 100); do
  mountpoint -q "$mnt" && break
  kill -0 "$daemon" 2>/dev/null || { cat "$work/daemon.log" >&2; exit 1; }
  sleep 0.1
done
mountpoint -q "$mnt" || { echo "the slow stick did not mount" >&2; exit 1; }

echo "making a test ISO with ${iso_mib} MiB of payload" >&2
bash "$here/../make_release_iso.sh" "$work/release.iso" "$iso_mib"

# The fake tree for one loop device, laid out as a USB stick's is: the disk folder
# under its SCSI device, the USB device (idVendor, serial) four levels above that.
describe_loop() {
  local name=$1 sys=$work/sys
  rm -rf "$sys"
  local scsi=$sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0-$name
  local usb=$sys/devices/pci0000:00/0000:00:14.0/usb2/2-1
  local disk=$scsi/block/$name
  mkdir -p "$disk" "$sys/block"
  echo 0781 >"$usb/idVendor"
  echo SLOWSTICK0001 >"$usb/serial"
  echo Slow >"$scsi/vendor"
  echo "Stick ${write_rate}MBps" >"$scsi/model"
  echo 0 >"$scsi/type"
  cp "/sys/block/$name/dev" "$disk/dev"
  cp "/sys/block/$name/size" "$disk/size"
  echo 1 >"$disk/removable"
  ln -s "$scsi" "$disk/device"
  ln -s "$disk" "$sys/block/$name"
}

stat_of() { awk -v k="$1" '$1 == k { print $2 }' "$mnt/stats"; }

# A blank stick on a new loop device, nothing of the last run in any cache.
fresh_stick() {
  if [[ -n $loop ]]; then
    losetup -d "$loop"
    loop=
  fi
  truncate -s 0 "$mnt/stick.img"
  truncate -s "$stick_size" "$mnt/stick.img"
  loop=$(losetup --find --show "$mnt/stick.img")
  describe_loop "${loop#/dev/}"
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

results=$work/results
: >"$results"
one_run() {
  local label=$1 bin=$2 n=$3 out=$work/run.out
  fresh_stick
  local written_before read_before status=0 start end
  written_before=$(stat_of bytes_written)
  read_before=$(stat_of bytes_read)
  start=$EPOCHREALTIME
  "$bin" write --iso "$work/release.iso" --device "$loop" --yes --sysfs-root "$work/sys" 2>"$work/run.err" |
    while IFS= read -r line; do
      printf '%s %s\n' "$EPOCHREALTIME" "$line"
    done >"$out" || status=$?
  end=$EPOCHREALTIME
  local written read
  written=$(($(stat_of bytes_written) - written_before))
  read=$(($(stat_of bytes_read) - read_before))
  [[ -z $logs ]] || { cp "$out" "$logs/$label-$n.out"; cp "$work/run.err" "$logs/$label-$n.err"; }
  if ((status != 0)); then
    echo "$label run $n failed with status $status:" >&2
    cat "$work/run.err" "$out" >&2
    exit 1
  fi
  # The ISO step's 100 % line; the step row names the copy or the extraction.
  local at100
  at100=$(awk '/(Copying|Extracting) ISO file: 100%/ { print $1; exit }' "$out")
  if [[ -z $at100 ]]; then
    echo "$label run $n printed no 100 % line for the ISO step:" >&2
    cat "$out" >&2
    exit 1
  fi
  awk -v l="$label" -v n="$n" -v s="$start" -v e="$end" -v p="$at100" -v w="$written" -v r="$read" 'BEGIN {
    printf "%s run %d: job %.2f s, ISO 100%% to end %.2f s; the stick wrote %.0f MiB, read %.0f MiB\n",
      l, n, e - s, e - p, w / 1048576, r / 1048576 > "/dev/stderr"
    printf "%s %d %.3f %.3f\n", l, n, e - s, e - p
  }' >>"$results"
}

echo "slow stick: ${write_rate} MiB/s write, ${read_rate} MiB/s read, ${stick_size}; ${runs} run(s) each" >&2
labels=(A B)
for ((n = 1; n <= runs; n++)); do
  for i in "${!bins[@]}"; do
    one_run "${labels[$i]}" "${bins[$i]}" "$n"
  done
done

awk -v a="${bins[0]}" -v b="${bins[1]:-}" '
  function median(list, count,   i, j, t) {
    for (i = 2; i <= count; i++)
      for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
    return count % 2 ? list[(count + 1) / 2] : (list[count / 2] + list[count / 2 + 1]) / 2
  }
  { k = ++count[$1]; job[$1, k] = $3; tail[$1, k] = $4 }
  END {
    for (l in count) {
      delete jl; delete tl
      for (k = 1; k <= count[l]; k++) { jl[k] = job[l, k]; tl[k] = tail[l, k] }
      mj[l] = median(jl, count[l]); mt[l] = median(tl, count[l])
    }
    printf "A (%s): median job %.2f s, median ISO 100%% to end %.2f s, %d runs\n", a, mj["A"], mt["A"], count["A"]
    if ("B" in count) {
      printf "B (%s): median job %.2f s, median ISO 100%% to end %.2f s, %d runs\n", b, mj["B"], mt["B"], count["B"]
      printf "B/A: job %.3f, ISO 100%% to end %.3f\n", mj["B"] / mj["A"], (mt["A"] > 0 ? mt["B"] / mt["A"] : 0)
    }
  }' "$results"
