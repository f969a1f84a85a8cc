#!/usr/bin/env bash
# Refuses an include that climbs a layer. Each folder of src/ is one library that
# may use only the folders below it:
#   base < platform < iso, autoconf, hotfix < stats < writer < app < cli, ui
# Folders on one level do not use each other. platform/linux implements the
# platform seams and may be used only by the programs (cli, ui) and by the write
# job's assembly in app; everything else reaches the platform through its seams.
# The link order catches most upward uses; a header-only one only this check does.
# Usage: check_layers.sh [SRC_DIR]; exit 1 with one line per offending include.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
src=${src%/}

rank() {
  case $1 in
    base) echo 0 ;;
    platform) echo 1 ;;
    platform/linux) echo 1 ;;
    iso | autoconf | hotfix) echo 2 ;;
    stats) echo 3 ;;
    writer) echo 4 ;;
    app) echo 5 ;;
    cli | ui) echo 6 ;;
    *) echo "" ;;
  esac
}

module_of() {  # a path below src/ or an include path
  case $1 in
    platform/linux/*) echo platform/linux ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

# The one file of app that composes a job from the Linux parts.
assembly_files=" app/write_job_assembly.cpp "

status=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  from=$(module_of "$rel")
  from_rank=$(rank "$from")
  [ -n "$from_rank" ] || continue
  while IFS=: read -r line include; do
    to=$(module_of "$include")
    [ -n "$to" ] || continue
    to_rank=$(rank "$to")
    [ -n "$to_rank" ] || continue
    [ "$to" = "$from" ] && continue
    why=""
    if [ "$to" = platform/linux ]; then
      case $from in
        cli | ui) ;;
        *) [[ $assembly_files == *" $rel "* ]] || why="only the programs and the job assembly use platform/linux" ;;
      esac
    elif [ "$from" = platform/linux ] && [ "$to" = platform ]; then
      :
    elif [ "$to_rank" -gt "$from_rank" ]; then
      why="$to is a higher layer than $from"
    elif [ "$to_rank" -eq "$from_rank" ]; then
      why="$from and $to are on one level and do not use each other"
    fi
    if [ -n "$why" ]; then
      echo "$rel:$line: includes \"$include\": $why"
      status=1
    fi
  done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/) {
                 s = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", s); sub(/"$/, "", s); print FNR ":" s
               }' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
exit $status
