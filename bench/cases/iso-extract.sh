# Extracting every file of a 1 GiB image into a folder: IsoExtractAll vs xorriso.
describe="1 GiB ISO tree extracted into a folder: IsoExtractAll vs xorriso -extract"
setup() {
  # A diagnostics-like tree: one big file, many middle-sized ones in nested
  # folders, some small ones; 1 GiB in all.
  local tree="$WORK/tree"
  mkdir -p "$tree/big"
  head -c 536870912 /dev/urandom > "$tree/big/image.bin"
  for d in $(seq 1 16); do
    mkdir -p "$tree/d$d/sub"
    for f in $(seq 1 16); do
      head -c 2097152 /dev/urandom > "$tree/d$d/f$f.bin"
    done
    for f in $(seq 1 32); do
      head -c $((f * 1000)) /dev/urandom > "$tree/d$d/sub/s$f.txt"
    done
  done
  xorriso -outdev "$WORK/tree.iso" -map "$tree" / -commit >/dev/null 2>&1
  rm -rf "$tree"
}
# Writeback of the previous run's gigabyte would land on whichever run comes next.
prepare="rm -rf '$WORK/ours' '$WORK/theirs'; sync"
ours="'$BIN/bench/brevane_bench_iso_extract' '$WORK/tree.iso' '$WORK/ours'"
theirs="xorriso -osirrox on -indev '$WORK/tree.iso' -extract / '$WORK/theirs' >/dev/null 2>&1"
