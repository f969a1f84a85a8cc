#!/usr/bin/env bash
# The write job onto an emulated slow USB stick: a loop device over a file served
# by slow_stick_fs (writes at 10 MiB/s, reads at 30 MiB/s), described as a
# removable USB disk in a fake sysfs tree so that `brevane-cli write --device`
# takes it. For each run it reports the whole job's wall time and the time from
# the ISO step's 100 % line to the end of the process: the final flush that a
# page-cache-filled copy leaves behind. The runs write without the read-back
# (--no-verify) unless --verify is given.
#
#   bench/slow_stick/run.sh [options] BIN_A [BIN_B]
#   bench/slow_stick/run.sh --figures [options] BIN
#
#   BIN_A, BIN_B          paths to brevane-cli built with -DBREVANE_TEST_SWITCHES=ON; with
#                         two, the runs alternate A, B, A, B...
#                         and the B/A ratio of the medians is printed
#   --figures             instead of comparing binaries, measure BIN against dd on
#                         the same stick, --runs times each, and print a Markdown
#                         table: the job without the read-back against `dd bs=4M
#                         oflag=direct conv=fsync` of the ISO; the read-back step
#                         against `dd iflag=direct` reading as many bytes from the
#                         stick; four sticks written by one command against one; the
#                         time from the copy's 100 % to the end with and without
#                         the read-back. Each stick has a medium of its own.
#   --verify              A/B runs read back too (the command's default)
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
figures=0
ab_verify=--no-verify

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
    --figures) figures=1; shift ;;
    --verify) ab_verify=; shift ;;
    -h | --help) usage 0 ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) bins+=("$(realpath "$1")"); shift ;;
  esac
done
((${#bins[@]} >= 1 && ${#bins[@]} <= 2 - figures)) || usage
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
mnts=()
daemons=()
loops=()
cleanup() {
  local status=$?
  set +e
  local loop mnt daemon
  for loop in "${loops[@]}"; do [[ -n $loop ]] && losetup -d "$loop"; done
  for mnt in "${mnts[@]}"; do
    if mountpoint -q "$mnt"; then
      fusermount3 -u "$mnt" || umount -l "$mnt"
    fi
  done
  for daemon in "${daemons[@]}"; do
    # The unmount ends the daemon; it is only killed when that did not happen.
    for _ in $(seq 50); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
  done
  [[ -n $backing ]] && rm -rf "$backing"
  [[ -n $work ]] && rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

work=$(mktemp -d "${TMPDIR:-/var/tmp}/slow-stick-XXXXXX")
backing=$(mktemp -d "$backing_parent/slow-stick-XXXXXX")
mkdir "$work/sys"
[[ -z $logs ]] || mkdir -p "$logs"

# shellcheck disable=SC2046  # pkg-config's words are meant to split
cc -O2 -Wall -Wextra -Werror "$here/slow_stick_fs.c" -o "$work/slow_stick_fs" $(pkg-config --cflags --libs fuse3)

# Stick i: a daemon of its own, so that each stick has its own medium, as sticks on
# separate ports do.
mount_stick() {
  local i=$1 mnt=$work/mnt$1
  mkdir "$mnt" "$backing/$i"
  "$work/slow_stick_fs" --backing="$backing/$i" --write-rate="$write_rate" --read-rate="$read_rate" -f "$mnt" \
    2>"$work/daemon$i.log" &
  daemons[i]=$!
  mnts[i]=$mnt
  for _ in $(seq 100); do
    mountpoint -q "$mnt" && break
    kill -0 "${daemons[i]}" 2>/dev/null || { cat "$work/daemon$i.log" >&2; exit 1; }
    sleep 0.1
  done
  mountpoint -q "$mnt" || { echo "slow stick $i did not mount" >&2; exit 1; }
}
sticks=1
((figures)) && sticks=4
for ((i = 0; i < sticks; i++)); do mount_stick "$i"; done

echo "making a test ISO with ${iso_mib} MiB of payload" >&2
bash "$here/../make_release_iso.sh" "$work/release.iso" "$iso_mib"

# The fake tree for the loop devices, each laid out as a USB stick's is: the disk
# folder under its SCSI device, the USB device (idVendor, serial) four levels
# above that, each stick on a port of its own.
describe_loops() {
  local sys=$work/sys i
  rm -rf "$sys"
  mkdir -p "$sys/block"
  for i in "${!loops[@]}"; do
    local name=${loops[i]#/dev/} port=$((i + 1)) host=$((i + 6))
    local usb=$sys/devices/pci0000:00/0000:00:14.0/usb2/2-$port
    local scsi=$usb/2-$port:1.0/host$host/target$host:0:0/$host:0:0:0-$name
    local disk=$scsi/block/$name
    mkdir -p "$disk"
    echo 0781 >"$usb/idVendor"
    printf 'SLOWSTICK%04d\n' "$port" >"$usb/serial"
    echo Slow >"$scsi/vendor"
    echo "Stick ${write_rate}MBps" >"$scsi/model"
    echo 0 >"$scsi/type"
    cp "/sys/block/$name/dev" "$disk/dev"
    cp "/sys/block/$name/size" "$disk/size"
    echo 1 >"$disk/removable"
    ln -s "$scsi" "$disk/device"
    ln -s "$disk" "$sys/block/$name"
  done
}

stat_of() { awk -v k="$2" '$1 == k { print $2 }' "${mnts[$1]}/stats"; }

# The first `count` sticks blank, each on a new loop device, nothing of the last
# run in any cache.
fresh_sticks() {
  local count=$1 i
  for ((i = 0; i < count; i++)); do
    if [[ -n ${loops[i]:-} ]]; then
      losetup -d "${loops[i]}"
      loops[i]=
    fi
    truncate -s 0 "${mnts[i]}/stick.img"
    truncate -s "$stick_size" "${mnts[i]}/stick.img"
    loops[i]=$(losetup --find --show "${mnts[i]}/stick.img")
  done
  describe_loops
  sync
  echo 3 >/proc/sys/vm/drop_caches
}

results=$work/results
: >"$results"
one_run() {
  local label=$1 bin=$2 n=$3 out=$work/run.out
  fresh_sticks 1
  local written_before read_before status=0 start end
  written_before=$(stat_of 0 bytes_written)
  read_before=$(stat_of 0 bytes_read)
  start=$EPOCHREALTIME
  # shellcheck disable=SC2086  # an empty choice is no argument
  "$bin" write --iso "$work/release.iso" --device "${loops[0]}" --yes $ab_verify --sysfs-root "$work/sys" \
    2>"$work/run.err" |
    while IFS= read -r line; do
      printf '%s %s\n' "$EPOCHREALTIME" "$line"
    done >"$out" || status=$?
  end=$EPOCHREALTIME
  local written read
  written=$(($(stat_of 0 bytes_written) - written_before))
  read=$(($(stat_of 0 bytes_read) - read_before))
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

# One command with every line of its output timestamped into $1.
timed() {
  local out=$1 status=0
  shift
  "$@" 2>"$work/cmd.err" | while IFS= read -r line; do
    printf '%s %s\n' "$EPOCHREALTIME" "$line"
  done >"$out" || status=$?
  if ((status != 0)); then
    echo "$* failed with status $status:" >&2
    cat "$work/cmd.err" "$out" >&2
    exit 1
  fi
}
# The time of the first line of $1 that matches the regular expression $2.
when() {
  local at
  at=$(awk -v re="$2" '$0 ~ re { print $1; exit }' "$1")
  [[ -n $at ]] || { echo "no line matches /$2/ in:" >&2; cat "$1" >&2; exit 1; }
  echo "$at"
}
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
keep_log() { [[ -z $logs ]] || cp "$1" "$logs/$2"; }

if ((figures)); then
  bin=${bins[0]}
  iso=$work/release.iso
  iso_bytes=$(stat -c %s "$iso")
  write_job() { timed "$1" "$bin" write --iso "$iso" --yes --sysfs-root "$work/sys" "${@:2}"; }
  echo "slow sticks: ${write_rate} MiB/s write, ${read_rate} MiB/s read, ${stick_size}; ISO ${iso_bytes} bytes;" \
    "${runs} run(s) of each; load: $(uptime)" >&2
  : >"$results"
  for ((n = 1; n <= runs; n++)); do
    # The job without the read-back, and the bytes it writes.
    fresh_sticks 1
    before=$(stat_of 0 bytes_written)
    start=$EPOCHREALTIME
    write_job "$work/plain.out" --device "${loops[0]}" --no-verify
    end=$EPOCHREALTIME
    job_plain=$(seconds "$start" "$end")
    job_bytes=$(($(stat_of 0 bytes_written) - before))
    tail_plain=$(seconds "$(when "$work/plain.out" 'ISO file: 100%')" "$end")
    keep_log "$work/plain.out" "plain-$n.out"

    # dd of the ISO onto the same blank stick.
    fresh_sticks 1
    start=$EPOCHREALTIME
    dd if="$iso" of="${loops[0]}" bs=4M oflag=direct conv=fsync status=none
    dd_write=$(seconds "$start" "$EPOCHREALTIME")

    # The job with the read-back, as the command runs by default.
    fresh_sticks 1
    before=$(stat_of 0 bytes_read)
    start=$EPOCHREALTIME
    write_job "$work/verify.out" --device "${loops[0]}"
    end=$EPOCHREALTIME
    job_verify=$(seconds "$start" "$end")
    verify_bytes=$(($(stat_of 0 bytes_read) - before))
    verify_step=$(seconds "$(when "$work/verify.out" 'Step [0-9]+: Verifying$')" \
      "$(when "$work/verify.out" 'Verifying: Completed')")
    tail_verify=$(seconds "$(when "$work/verify.out" 'ISO file: 100%')" "$end")
    keep_log "$work/verify.out" "verify-$n.out"

    # dd reading as many bytes back from the stick the job just wrote.
    sync
    echo 3 >/proc/sys/vm/drop_caches
    start=$EPOCHREALTIME
    dd if="${loops[0]}" of=/dev/null bs=4M iflag=direct,count_bytes count="$verify_bytes" status=none
    dd_read=$(seconds "$start" "$EPOCHREALTIME")

    # Four sticks, each with its own medium, in one command.
    fresh_sticks 4
    start=$EPOCHREALTIME
    write_job "$work/four.out" --device "${loops[0]}" --device "${loops[1]}" --device "${loops[2]}" \
      --device "${loops[3]}" --no-verify
    job_four=$(seconds "$start" "$EPOCHREALTIME")
    keep_log "$work/four.out" "four-$n.out"

    echo "run $n: job ${job_plain} s (${job_bytes} bytes written), dd ${dd_write} s; job with read-back" \
      "${job_verify} s, its step ${verify_step} s (${verify_bytes} bytes read), dd read ${dd_read} s; four sticks" \
      "${job_four} s; 100 % to end ${tail_plain} s without, ${tail_verify} s with the read-back" >&2
    echo "$job_plain $dd_write $job_bytes $verify_step $dd_read $verify_bytes $job_four $tail_plain $tail_verify" \
      "$job_verify" >>"$results"
  done
  awk -v iso="$iso_bytes" -v load="$(uptime | sed 's/.*load average: //')" '
    function median(c,   i, j, t, n) {
      n = count
      for (i = 1; i <= n; i++) v[i] = col[c, i]
      for (i = 2; i <= n; i++)
        for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { ++count; for (c = 1; c <= NF; c++) col[c, count] = $c }
    END {
      for (c = 1; c <= 10; c++) m[c] = median(c)
      printf "| figure | ours (s) | against (s) | ratio | goal |\n|---|---|---|---|---|\n"
      printf "| job without read-back vs dd of the ISO (%.0f MiB written vs %.0f MiB) | %.2f | %.2f | %.3f | <= 1.05 |\n",
        m[3] / 1048576, iso / 1048576, m[1], m[2], m[1] / m[2]
      printf "| read-back step vs dd iflag=direct of as many bytes (%.0f MiB) | %.2f | %.2f | %.3f | <= 1.05 |\n",
        m[6] / 1048576, m[4], m[5], m[4] / m[5]
      printf "| four sticks in one command vs one | %.2f | %.2f | %.3f | <= 1.15 |\n", m[7], m[1], m[7] / m[1]
      printf "| copy 100 %% to job end, without / with read-back | %.2f | %.2f | — | — |\n", m[8], m[9]
      printf "| whole job with read-back | %.2f | — | — | — |\n", m[10]
      printf "\n%d run(s), medians; load average at the end: %s\n", count, load
    }' "$results"
  exit 0
fi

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
