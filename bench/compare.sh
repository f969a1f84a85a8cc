#!/usr/bin/env bash
# Times whole Brevane commands against standard tools doing the same work.
#
#   bench/compare.sh [CASE...]      (default: every case in bench/cases/)
#
# A case is a file bench/cases/NAME.sh that sets, with $WORK a scratch folder and
# $BIN the release build's folder:
#   describe  one line saying what is compared
#   setup     a function that makes the inputs in $WORK (run once)
#   prepare   a command run before every timed run (e.g. removing the output)
#   ours      our command          theirs   the standard tool's command
# The script prints, per case, the medians, the ratio ours/theirs (below 1 means we
# are faster) and our peak resident memory, all measured in this one run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runs=${BENCH_RUNS:-5}
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
export BIN="$root/build/release"

cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for f in bench/cases/*.sh; do cases+=("$(basename "$f" .sh)"); done
fi

printf '%-22s %12s %12s %8s %12s\n' case ours_s theirs_s ratio peak_MiB
for name in "${cases[@]}"; do
  (
    export WORK
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/brevane-bench-XXXXXX")
    trap 'rm -rf "$WORK"' EXIT
    prepare=true
    # shellcheck source=/dev/null
    source "bench/cases/$name.sh"
    setup
    json="$WORK/hyperfine.json"
    hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare" \
      --export-json "$json" -n ours "$ours" -n theirs "$theirs" >/dev/null
    eval "$prepare"
    /usr/bin/time -f '%M' -o "$WORK/peak" bash -c "$ours" >/dev/null 2>&1
    peak_kb=$(tail -n 1 "$WORK/peak")
    python3 - "$json" "$name" "$peak_kb" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
ours, theirs = results["ours"], results["theirs"]
print(f"{sys.argv[2]:<22} {ours:12.4f} {theirs:12.4f} {ours / theirs:8.2f} {int(sys.argv[3]) / 1024:12.1f}")
PY
  )
done
