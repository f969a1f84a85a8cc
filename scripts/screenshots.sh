#!/usr/bin/env bash
# Renders the windows of src/ui to PNG files under build/screenshots/ on an X server
# of its own (xvfb-run), with the Fusion style and the DejaVu Sans font the window
# tests use, so that the pictures are the same on every machine. Look at them.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset debug >/dev/null
cmake --build --preset debug --target brevane_ui_tests
out="$PWD/build/screenshots"
rm -rf "$out"
mkdir -p "$out"
BREVANE_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a \
  build/debug/tests/ui/brevane_ui_tests --gtest_filter='*Screenshots.*'
ls -1 "$out"
