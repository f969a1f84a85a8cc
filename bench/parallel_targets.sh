#!/usr/bin/env bash
# Several targets at once: the case bench/cases/parallel-targets.sh (four 1 GiB
# image targets in one command against four commands in turn) with hyperfine, then
# the peak resident memory of the four-target command and of one target alone,
# all measured in this one run.
#
#   bench/parallel_targets.sh          (BENCH_RUNS runs of each, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-3}
cmake --preset release >/dev/null
cmake --build --preset release --target brevane-cli >/dev/null
export BIN="$PWD/build/release"
export WORK
WORK=$(mktemp -d "${TMPDIR:-/tmp}/brevane-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=cases/parallel-targets.sh
source bench/cases/parallel-targets.sh
setup

hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare" \
  --export-json "$WORK/hyperfine.json" -n ours "$ours" -n theirs "$theirs" >/dev/null
peak() {
  eval "$prepare"
  /usr/bin/time -o "$WORK/peak" -f '%M' bash -c "$1" >/dev/null 2>&1
  tail -n 1 "$WORK/peak"
}
four=$(peak "$ours")
single=$(peak "$one")
python3 - "$WORK/hyperfine.json" "$four" "$single" <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = results["ours"]["median"], results["theirs"]["median"]
four, single = int(sys.argv[2]) / 1024, int(sys.argv[3]) / 1024
print(f"four at once {ours:.2f} s, four in turn {theirs:.2f} s, ratio {ours / theirs:.2f}")
print(f"runs: at once {[round(t, 2) for t in results['ours']['times']]}, "
      f"in turn {[round(t, 2) for t in results['theirs']['times']]}")
print(f"peak memory: four jobs {four:.1f} MiB, one job alone {single:.1f} MiB, "
      f"each job past the first {(four - single) / 3:.1f} MiB")
PY
