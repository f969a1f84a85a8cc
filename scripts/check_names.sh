#!/usr/bin/env bash
# Keeps the naming convention: types and free (and static) functions PascalCase,
# our own methods lowerCamelCase; .clang-tidy lists the established names that
# keep their spelling. Reads the compile commands of an already built tree,
# because the window's sources include files the build generates.
# Usage: check_names.sh [BUILD_DIR]; exit 1 with the offending names.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug}
if [[ ! -f $build/compile_commands.json ]]; then
  echo "check_names.sh: $build/compile_commands.json is missing; build the tree first" >&2
  exit 2
fi
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
# Only our sources: the build tree's generated files also live below a src/ folder.
"$tidy" -quiet -p "$build" -j "$(nproc)" "^$PWD/src/" >"$build/check_names.log" 2>&1 || {
  grep -E "error:|warning:" "$build/check_names.log" | sort -u >&2
  exit 1
}
