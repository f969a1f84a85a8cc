#!/usr/bin/env bash
# The layer check on small source trees: each case writes one file with one include
# and expects the check to pass, or to fail naming that include.
set -euo pipefail
check=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0

# case FILE INCLUDE EXPECT(pass|fail)
case_() {
  local file=$1 include=$2 expect=$3 out status=0
  rm -rf "$root/src"
  mkdir -p "$root/src/$(dirname "$file")"
  printf '#pragma once\n\n#include <string>\n#include "%s"\n' "$include" >"$root/src/$file"
  out=$(bash "$check" "$root/src") || status=$?
  if [ "$expect" = pass ] && [ $status -ne 0 ]; then
    echo "FAIL: $file including $include was refused: $out"
    failures=$((failures + 1))
  elif [ "$expect" = fail ] && { [ $status -ne 1 ] || [[ $out != "$file:4: includes \"$include\""* ]]; }; then
    echo "FAIL: $file including $include was not refused (status $status): $out"
    failures=$((failures + 1))
  fi
}

case_ iso/release_detection.cpp platform/file_system.h pass
case_ writer/bootloader/fat_reader.cpp writer/bootloader/little_endian.h pass
case_ writer/payload_stage.cpp stats/usage_stats.h pass
case_ app/write_job_assembly.cpp platform/linux/linux_targets.h pass
case_ platform/linux/sysfs.cpp platform/drive_list.h pass
case_ cli/main.cpp platform/linux/system_clock.h pass
case_ iso/release_detection.cpp app/app_state.h fail
case_ platform/drive_list.h app/app_state.h fail
case_ writer/bootloader/fat_reader.cpp app/entry.h fail
case_ stats/usage_stats.cpp writer/job_state.h fail
case_ autoconf/config_package.cpp hotfix/hotfix_selection.h fail
case_ app/main_window_model.cpp platform/linux/sysfs.h fail
case_ writer/write_job.cpp platform/linux/ntfs_volume.h fail
case_ base/json.cpp platform/messages.h fail
case_ cli/write_command.cpp ui/main_window.h fail

# The project's own tree passes.
bash "$check" "$(dirname "$0")/../../src" || failures=$((failures + 1))
[ $failures -eq 0 ]
